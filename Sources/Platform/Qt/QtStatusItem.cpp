#include "QtStatusItem.h"

#include "QtDBusMenuAdaptor.h"
#include "QtDBusMenuExporter.h"
#include "QtImageIconEngine.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Rendered large and scaled down by the tray, so that high-density panels stay sharp.
constexpr int imageHeight = 48;

// Qt's window for an XEmbed tray; it has no public handle.
bool isEmbeddedTrayWindow(const QObject* object) {
    return object->isWidgetType() && qstrcmp(object->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

QColor panelTextColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The title with every digit as wide as the widest: the image, and so the tray window, keeps its width while the
// time left counts down. A new width costs the tray a new layout and the window a new backing store; only a change
// in the number of characters (1h10m to 1h9m) brings one.
QString titleSlot(const QString& title, const QFontMetrics& metrics) {
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    QString slot = title;
    for (QChar& character : slot) {
        if (character.isDigit())
            character = widest;
    }
    return slot;
}

// How long the tray window stands still before the panel beneath it is read.
constexpr int panelSettleMs = 300;

// What text needs to stay legible; the title is drawn in the same colour as the template symbol.
constexpr double legibleContrast = 4.5;

} // namespace

QColor QtStatusItem::systemOrange() {
    return QColor(255, 149, 0);
}

QString QtStatusItem::symbolResource(const QString& symbolName) {
    static const QStringList known{QStringLiteral("cup.and.saucer"), QStringLiteral("cup.and.saucer.fill"),
                                   QStringLiteral("cup.and.heat.waves.fill")};
    if (!known.contains(symbolName))
        return {};
    return QStringLiteral(":/icons/%1.svg").arg(symbolName);
}

QString QtStatusItem::symbolicIconName(const QString& symbolName) {
    if (symbolResource(symbolName).isEmpty())
        return {};
    return QStringLiteral("com.quenmoor.CorvaneWebsite.%1-symbolic").arg(symbolName);
}

QColor QtStatusItem::templateColor(const std::optional<QColor>& panelBackground, const QColor& paletteText) {
    // Equally far from black and white: 4.6:1 against either.
    if (!panelBackground)
        return QColor(0x76, 0x76, 0x76);
    if (contrast(paletteText, *panelBackground) >= legibleContrast)
        return paletteText;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrast(black, *panelBackground) >= contrast(white, *panelBackground) ? black : white;
}

QImage QtStatusItem::renderImage(const QString& symbolName, const QColor& symbolColor, const QString& title,
                                 const QColor& titleColor, int height) {
    const QString resource = symbolResource(symbolName);
    QSvgRenderer renderer;
    const bool hasSymbol = !resource.isEmpty() && renderer.load(resource);
    if (!hasSymbol && title.isEmpty())
        return {};

    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * 0.62))));
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int symbolWidth = hasSymbol ? height : 0;
    const int gap = hasSymbol && !title.isEmpty() ? height / 8 : 0;
    const int titleWidth = title.isEmpty() ? 0 : metrics.horizontalAdvance(titleSlot(title, metrics)) + height / 12;

    QImage image(symbolWidth + gap + titleWidth, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasSymbol) {
        // The symbol is drawn in black, then recoloured whole: one colour, the shape's own coverage as alpha.
        QImage symbol(height, height, QImage::Format_ARGB32_Premultiplied);
        symbol.fill(Qt::transparent);
        {
            QPainter symbolPainter(&symbol);
            symbolPainter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&symbolPainter, QRectF(0, 0, height, height));
            symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            symbolPainter.fillRect(symbol.rect(), symbolColor);
        }
        painter.drawImage(0, 0, symbol);
    }
    if (!title.isEmpty()) {
        painter.setFont(font);
        painter.setPen(titleColor);
        painter.drawText(QRect(symbolWidth + gap, 0, titleWidth, height), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    return image;
}

QtStatusItem::QtStatusItem() : tray_(new QtTrayIcon(this)), statusNotifierHost_(tray_->onStatusNotifierHost()) {
    // The tray is given its menu once; from then on the menu changes in place, because a StatusNotifierItem host
    // reads it over D-Bus at any time and must never meet a menu that was freed. The same menu serves every icon
    // the tray icon makes as the panel comes and goes.
    tray_->setContextMenu(menu_.menu());
    // The same menu at a fixed place under the application's name, for a panel of its own, which finds it there
    // whether or not a tray runs.
    auto* panelMenu = new QtDBusMenuExporter(menu_.menu(), this);
    new QtDBusMenuAdaptor(panelMenu);
    QDBusConnection::sessionBus().registerObject(QtPanelHosts::panelMenuPath, panelMenu,
                                                 QDBusConnection::ExportAdaptors);
    // An XEmbed tray icon's menu opens on the secondary click; the primary click opens it too, as a panel menu does.
    // (A StatusNotifier host shows the exported menu itself on any click.)
    connect(tray_, &QtTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_.menu()->popup(QCursor::pos());
    });
    // An icon of the other kind wants the other form of the image (a themed symbolic icon for a StatusNotifier
    // host).
    connect(tray_, &QtTrayIcon::recreated, this, [this] {
        statusNotifierHost_ = tray_->onStatusNotifierHost();
        shownKey_.clear();
        refreshIcon();
    });
    if (qApp)
        qApp->installEventFilter(this);
    panelRead_.setSingleShot(true);
    panelRead_.setInterval(panelSettleMs);
    connect(&panelRead_, &QTimer::timeout, this, [this] {
        backgroundStale_ = false;
        if (panelWindow_)
            readPanelBackground(panelWindow_);
    });
}

QtStatusItem::~QtStatusItem() {
    if (qApp)
        qApp->removeEventFilter(this);
    QDBusConnection::sessionBus().unregisterObject(QtPanelHosts::panelMenuPath);
    // The icon goes first, so that nothing of the tray reads the menu while it is deleted.
    delete tray_;
    tray_ = nullptr;
}

bool QtStatusItem::hasButton() const {
    return true;
}

QMenu* QtStatusItem::menu() const {
    return menu_.menu();
}

bool QtStatusItem::setImage(const std::optional<StatusImage>& image) {
    const bool known = !image || !symbolResource(image->symbolName).isEmpty();
    image_ = known ? image : std::nullopt;
    refreshIcon();
    return known;
}

void QtStatusItem::setImagePosition(ImagePosition position) {
    position_ = position;
    refreshIcon();
    refreshToolTip();
}

void QtStatusItem::setTitle(const QString& title) {
    title_ = title;
    refreshIcon();
    refreshToolTip();
}

void QtStatusItem::setToolTip(const QString& toolTip) {
    toolTip_ = toolTip;
    refreshToolTip();
}

void QtStatusItem::setMenu(const StatusMenu& menu) {
    menu_.update(menu.items);
}

bool QtStatusItem::hasFirstMenuItem() const {
    return !menu_.menu()->actions().isEmpty();
}

void QtStatusItem::setFirstMenuItemTitle(const QString& title) {
    if (!hasFirstMenuItem())
        return;
    QAction* first = menu_.menu()->actions().constFirst();
    // A lone '&' in the title must not turn into a mnemonic.
    const QString text = QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (first->text() != text)
        first->setText(text);
}

void QtStatusItem::setActionHandler(ActionHandler handler) {
    // A choice made while a dialog is open waits for it; Quit does not, since it only asks every event loop to end
    // and the termination runs after the dialog's handler has returned.
    menu_.setActionHandler([this, handler = std::move(handler)](MenuAction chosen, const QVariant& represented) {
        if (chosen == MenuAction::quit) {
            if (handler)
                handler(chosen, represented);
            return;
        }
        menuActions_.deliver([handler, chosen, represented] {
            if (handler)
                handler(chosen, represented);
        });
    });
}

void QtStatusItem::setMenuVisibilityHandler(MenuVisibilityHandler handler) {
    QMenu* menu = menu_.menu();
    disconnect(menu, &QMenu::aboutToShow, this, nullptr);
    disconnect(menu, &QMenu::aboutToHide, this, nullptr);
    if (!handler)
        return;
    connect(menu, &QMenu::aboutToShow, this, [handler] { handler(true); });
    connect(menu, &QMenu::aboutToHide, this, [handler] { handler(false); });
}

bool QtStatusItem::hasPanelHost() const {
    return panelHosts_.present();
}

void QtStatusItem::setPanelHostHandler(PanelHostHandler handler) {
    disconnect(&panelHosts_, &QtPanelHosts::presenceChanged, this, nullptr);
    if (handler)
        connect(&panelHosts_, &QtPanelHosts::presenceChanged, this, [handler](bool present) { handler(present); });
}

void QtStatusItem::setPanelBackground(const std::optional<QColor>& background) {
    panelBackground_ = background;
    refreshIcon();
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // A new panel colour scheme arrives as a new application palette; the template image follows it.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        backgroundStale_ = true;
        refreshIcon();
    }
    const QEvent::Type type = event->type();
    const bool placed = type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize;
    if ((placed || type == QEvent::Paint) && isEmbeddedTrayWindow(watched)) {
        auto* window = static_cast<QWidget*>(watched);
        // The tray window appears whenever a tray host does, possibly long after the icon was set.
        if (type == QEvent::Show)
            fitEmbeddedTrayWindow(window);
        // The panel is read once the tray has put the window in its place and it is painted there. A tray lays its
        // icons out anew after one of them changes width, and repaints its own background after that: a reading
        // taken in between sees what was there before (often the black beside a shrinking panel) and would decide
        // the colour for the rest of the run. So every move or resize puts the reading off until the window has
        // stood still for a moment.
        backgroundStale_ = backgroundStale_ || placed;
        if (backgroundStale_) {
            panelWindow_ = window;
            panelRead_.start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtStatusItem::refreshIcon() {
    const QString shownTitle = position_ == ImagePosition::imageLeading ? title_.trimmed() : QString();
    // A StatusNotifier host fits the image into a square: there the symbol stands alone, and the title goes to the
    // label beside it (where the host shows one), the tooltip and the menu's first line.
    const QString title = statusNotifierHost_ ? QString() : shownTitle;
    tray_->setLabel(statusNotifierHost_ ? shownTitle : QString());
    const QString symbol = image_ ? image_->symbolName : QString();
    const QColor textColor = templateColor(panelBackground_, panelTextColor());
    const bool isTemplate = image_ && !image_->paletteColor;
    const QColor symbolColor = isTemplate ? textColor : systemOrange();
    // A StatusNotifierItem host recolours a symbolic theme icon to suit its panel, which it knows and we do not;
    // the image is still sent along for hosts that only show images.
    const QString iconName = statusNotifierHost_ && isTemplate ? symbolicIconName(symbol) : QString();
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5")
            .arg(symbol, symbolColor.name(QColor::HexArgb), textColor.name(QColor::HexArgb), title, iconName);
    if (key == shownKey_)
        return;
    shownKey_ = key;
    // A new image of the same size leaves the panel beneath it as it was, so it is not read again: each reading
    // costs several round trips to the X server. A new width moves the window, and that starts a reading.
    shownImage_ = renderImage(symbol, symbolColor, title, textColor, imageHeight);
    tray_->setIcon(iconFor(key, iconName, title.isEmpty()));
    ++iconUpdates_;
    if (!tray_->isVisible())
        tray_->show();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (isEmbeddedTrayWindow(window))
            fitEmbeddedTrayWindow(window);
    }
}

QIcon QtStatusItem::iconFor(const QString& key, const QString& iconName, bool reusable) {
    // A themed icon keeps scaled copies of itself in Qt's global pixmap cache, where they stay until the cache is
    // full. The few images without a title come back at every start and stop: each keeps its one QIcon, so its
    // copies are found again instead of piling up. Our own images are never cached (see QtImageIconEngine).
    if (reusable) {
        if (const auto known = reusableIcons_.constFind(key); known != reusableIcons_.constEnd())
            return *known;
    }
    QIcon icon;
    const QIcon themed = iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
    if (!themed.isNull() && !themed.availableSizes().isEmpty()) {
        icon = themed;
    } else if (shownImage_.isNull()) {
        // Nothing to show still keeps the item's place in the panel.
        QImage blank(imageHeight, imageHeight, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        icon = QIcon(new QtImageIconEngine(blank));
    } else {
        icon = QIcon(new QtImageIconEngine(shownImage_));
    }
    if (reusable) {
        // A handful of symbols in a handful of colours; a long run of palette changes must not grow it for ever.
        constexpr qsizetype mostKept = 16;
        if (reusableIcons_.size() >= mostKept)
            reusableIcons_.clear();
        reusableIcons_.insert(key, icon);
    }
    return icon;
}

void QtStatusItem::fitEmbeddedTrayWindow(QWidget* window) const {
    // An XEmbed tray gives the icon window the size the window asks for, and Qt asks for a square, which would
    // shrink an image with a title beside the cup into illegibility. Asking for the image's proportions keeps
    // the cup at full height; a StatusNotifierItem host has no such window and scales the image itself.
    constexpr int smallest = 22;
    int width = smallest;
    if (!shownImage_.isNull() && shownImage_.width() > shownImage_.height()) {
        const int height = std::max(smallest, window->height());
        width = static_cast<int>(std::lround(double(height) * shownImage_.width() / shownImage_.height()));
    }
    if (window->minimumWidth() == width)
        return;
    window->setMinimumSize(width, smallest);
    window->resize(std::max(width, smallest), std::max(window->height(), smallest));
}

void QtStatusItem::readPanelBackground(QWidget* window) {
    // What the screen shows in the icon's top row is the panel: the image's top rows are empty, and the tray shows
    // the panel through them (Qt paints the panel's own background there, or the tray composites the icon over
    // it). A read that yields nothing leaves the background unknown.
    //
    // The row is named in the tray window's own coordinates, and the X server finds where that is on the screen.
    // Qt's idea of where an embedded tray window is (its position, mapToGlobal, QSystemTrayIcon::geometry()) counts
    // the window's offset within the tray's own window twice: whenever the tray has laid its icons out anew (as
    // after this one changed width) it points beside the panel, often off the screen, and the black read there
    // would make the icon white on a light panel for the rest of the run.
    ++panelReads_;
    std::optional<QColor> background;
    QScreen* screen = window->screen();
    if (screen && window->width() > 0) {
        const QImage row = screen->grabWindow(window->winId(), 0, 0, window->width(), 1).toImage();
        if (!row.isNull() && row.width() > 0) {
            double red = 0, green = 0, blue = 0;
            for (int x = 0; x < row.width(); ++x) {
                const QColor pixel = row.pixelColor(x, 0);
                red += double(pixel.redF());
                green += double(pixel.greenF());
                blue += double(pixel.blueF());
            }
            background =
                QColor::fromRgbF(float(red / row.width()), float(green / row.width()), float(blue / row.width()));
        }
    }
    if (background == panelBackground_)
        return;
    // A tray that paints its own background late (or a panel that changed meanwhile) may have shown something else
    // beneath the icon at this reading: the panel is read once more after the icon is redrawn for it, and a reading
    // that changes nothing ends the round.
    backgroundStale_ = true;
    panelRead_.start();
    setPanelBackground(background);
}

void QtStatusItem::refreshToolTip() {
    const QString title = position_ == ImagePosition::imageLeading ? title_.trimmed() : QString();
    const QString toolTip = title.isEmpty() ? toolTip_ : QStringLiteral("%1 (%2)").arg(toolTip_, title);
    if (toolTip == shownToolTip_)
        return;
    shownToolTip_ = toolTip;
    tray_->setToolTip(toolTip);
}
