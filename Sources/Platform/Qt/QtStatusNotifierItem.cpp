/*
 * Publishes one status item on the session D-Bus as a StatusNotifierItem. The constructor exports
 * the item's adaptor and a menu exporter at fixed object paths, claims a service name unique
 * within the process, and asks the watcher to register it, retrying a few times on failure. The
 * setters store the icon, tooltip and label and raise signals, which the adaptor relays as the
 * D-Bus change signals. Hosts then read the current values back through the adaptor's properties,
 * which draw on the item.
 */
#include "QtStatusNotifierItem.h"

#include "QtDBusMenuAdaptor.h"
#include "QtDBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QtEndian>

namespace {

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The sizes panels ask for most; a host scales the nearest.
constexpr int imageSizes[] = {16, 22, 32, 48};

// Packs each pixel's 32-bit ARGB value big-endian, so the bytes arrive in alpha, red, green, blue
// order whatever the machine's byte order.
StatusNotifierImage imageOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierImage converted;
    converted.width = image.width();
    converted.height = image.height();
    // The cast makes the product wide before it is multiplied; for example, a 48×48 image takes
    // 48·48·4 = 9216 bytes.
    converted.pixels.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(converted.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return converted;
}

// Numbers the items made in this process, so that each gets its own service name. It is never
// decreased, so a name is never handed out twice.
int instanceCount = 0;

} // namespace

// A structure of width, height and pixel bytes, in that order; the matching reader below must use
// the same order.
static QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

// Icon name, images, title, then text; the reader below takes them in the same order.
static QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.images << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.images >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

QtStatusNotifierItem::QtStatusNotifierItem(QMenu* menu, QObject* parent) : QObject(parent) {
    // The function-local static registers the types once per process, however many items are made,
    // and does so before any object is exported that marshals them.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierImage>();
        qDBusRegisterMetaType<QList<StatusNotifierImage>>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;

    // For example, the first item in process 4242 is named org.kde.StatusNotifierItem-4242-1.
    serviceName_ =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++instanceCount);
    new QtStatusNotifierItemAdaptor(this);
    menu_ = new QtDBusMenuExporter(menu, this);
    new QtDBusMenuAdaptor(menu_);

    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
    bus.registerObject(menuPath, menu_, QDBusConnection::ExportAdaptors);
    bus.registerService(serviceName_);
    // The name is claimed before the watcher is told, so the watcher can reach it.
    registerWithWatcher();
}

QtStatusNotifierItem::~QtStatusNotifierItem() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(menuPath);
    bus.unregisterObject(itemPath);
    bus.unregisterService(serviceName_);
}

void QtStatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // Without waiting: the answer comes to the event loop.
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The watcher is deleted later, not at once, because it is still emitting this signal.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        // A watcher that has just taken its name may not serve its object yet; it is asked again a few times, a
        // second apart. A watcher that is gone ends the item anyway.
        constexpr int mostAttempts = 5;
        // Only failures are counted: a success stops the retries, and the fifth failed call stops
        // them as well, so at most five calls go out.
        if (!pending->isError() || ++failedRegistrations_ >= mostAttempts)
            return;
        // The timer is bound to this item, so a retry is dropped if the item has been destroyed.
        QTimer::singleShot(1000, this, [this] { registerWithWatcher(); });
    });
}

void QtStatusNotifierItem::setIcon(const QIcon& icon) {
    // For an icon that does not come from the theme the name is empty, and a host falls back to
    // the images.
    iconName_ = icon.name();
    images_.clear();
    // Sizes whose pixmap is null are skipped, so an icon with nothing to draw sends an empty list.
    // Unlike the other setters, this one signals even when nothing has changed.
    for (const int size : imageSizes) {
        const QImage image = icon.pixmap(size, size).toImage();
        if (!image.isNull())
            images_.append(imageOf(image));
    }
    emit iconChanged();
}

void QtStatusNotifierItem::setToolTip(const QString& toolTip) {
    if (toolTip == toolTip_)
        return;
    toolTip_ = toolTip;
    emit toolTipChanged();
}

void QtStatusNotifierItem::setLabel(const QString& label) {
    if (label == label_)
        return;
    label_ = label;
    emit labelChanged();
}

// The label with every digit turned into '0' (for example, 1h9m becomes 0h0m), sent along as the
// label's guide.
QString QtStatusNotifierItem::labelGuide() const {
    QString guide = label_;
    for (QChar& character : guide) {
        if (character.isDigit())
            character = QLatin1Char('0');
    }
    return guide;
}

QtStatusNotifierItemAdaptor::QtStatusNotifierItemAdaptor(QtStatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    // The item's signals are connected by hand below, under the names they carry on D-Bus.
    setAutoRelaySignals(false);
    connect(item, &QtStatusNotifierItem::iconChanged, this, &QtStatusNotifierItemAdaptor::NewIcon);
    connect(item, &QtStatusNotifierItem::toolTipChanged, this, &QtStatusNotifierItemAdaptor::NewToolTip);
    connect(item, &QtStatusNotifierItem::labelChanged, this,
            [this] { emit XAyatanaNewLabel(item_->label(), item_->labelGuide()); });
}

QString QtStatusNotifierItemAdaptor::id() const {
    return QCoreApplication::applicationName();
}

QString QtStatusNotifierItemAdaptor::title() const {
    return QGuiApplication::applicationDisplayName();
}

QDBusObjectPath QtStatusNotifierItemAdaptor::menu() const {
    return QDBusObjectPath(menuPath);
}

// Only the title is filled in; the icon name, images and text go out empty.
StatusNotifierToolTip QtStatusNotifierItemAdaptor::toolTip() const {
    StatusNotifierToolTip toolTip;
    toolTip.title = item_->toolTip();
    return toolTip;
}

// The item is a menu (ItemIsMenu), and there is nothing to activate. Plasma 5.27 sends a left click as Activate all
// the same and shows the exported menu only when the call fails, so the call fails; GNOME's AppIndicator extension,
// Xfce's panel and waybar show the menu whatever the answer.
void QtStatusNotifierItemAdaptor::Activate(int, int) {
    // Only a call that arrives over D-Bus gets the error; a direct call returns quietly.
    if (item_->calledFromDBus())
        item_->sendErrorReply(QDBusError::NotSupported, QStringLiteral("The item is a menu: show its menu."));
}

// These requests are accepted and answered successfully, with no effect.
void QtStatusNotifierItemAdaptor::SecondaryActivate(int, int) {}

void QtStatusNotifierItemAdaptor::ContextMenu(int, int) {}

void QtStatusNotifierItemAdaptor::Scroll(int, const QString&) {}
