/*
 * Keeps one tray icon alive across desktop changes by rebuilding it whenever the session bus's
 * StatusNotifierWatcher changes owner. Each rebuild drops the current icon, then makes either a
 * StatusNotifierItem (watcher present) or a QSystemTrayIcon (no watcher). The new icon is filled
 * from the stored menu, image, tooltip, label and visibility. The setters update these stored
 * values and forward them to whichever icon exists, so a later rebuild carries them over.
 */
#include "QtTrayIcon.h"

#include "QtStatusNotifierItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Only X11 and Wayland platforms look for a watcher; every other platform always gets the embedded
// icon.
bool platformHasStatusNotifiers() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

bool watcherRuns() {
    if (!platformHasStatusNotifiers())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(watcherService).value();
}

} // namespace

QtTrayIcon::QtTrayIcon(QObject* parent) : QObject(parent) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without this watcher, as on an unconnected bus or another platform, the icon is made once
    // and never rebuilt.
    if (bus.isConnected() && platformHasStatusNotifiers()) {
        watcher_ = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // A watcher that appears, is replaced (a panel restarted) or goes away: the icon is made anew for what
        // runs now.
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { recreate(); });
    }
    recreate();
}

QtTrayIcon::~QtTrayIcon() {
    dropIcon();
}

void QtTrayIcon::recreate() {
    // The old icon goes first, so the old and the new kind are never published at the same time.
    dropIcon();
    statusNotifier_ = watcherRuns();
    if (statusNotifier_)
        makeStatusNotifierItem();
    else
        makeEmbeddedIcon();
    // Rebuilds are counted so the constructor's build (generation 1) stays silent; a watcher
    // appearing later makes generation 2 and emits recreated.
    ++generation_;
    if (generation_ > 1)
        emit recreated();
}

void QtTrayIcon::dropIcon() {
    notifierItem_.reset();
    delete embedded_;
    embedded_ = nullptr;
}

void QtTrayIcon::makeStatusNotifierItem() {
    // Published when first shown, as Qt's own tray icon does it.
    if (!visible_)
        return;
    // A hidden icon returns early above, so nothing reaches the bus before show().
    notifierItem_ = std::make_unique<QtStatusNotifierItem>(menu_);
    notifierItem_->setIcon(icon_);
    notifierItem_->setToolTip(toolTip_);
    notifierItem_->setLabel(label_);
}

void QtTrayIcon::makeEmbeddedIcon() {
    // Made only while no watcher runs, so that Qt's once-per-process choice, taken at its first tray icon, falls
    // on the embedded kind.
    embedded_ = new QSystemTrayIcon(this);
    connect(embedded_, &QSystemTrayIcon::activated, this, &QtTrayIcon::activated);
    if (menu_)
        embedded_->setContextMenu(menu_);
    embedded_->setIcon(icon_);
    embedded_->setToolTip(toolTip_);
    if (visible_)
        embedded_->show();
}

// The item takes its menu when it is built, so a new menu means building the item again; the
// embedded icon just swaps its menu.
void QtTrayIcon::setContextMenu(QMenu* menu) {
    menu_ = menu;
    if (embedded_)
        embedded_->setContextMenu(menu);
    if (notifierItem_) {
        notifierItem_.reset();
        makeStatusNotifierItem();
    }
}

void QtTrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    if (embedded_)
        embedded_->setIcon(icon);
    if (notifierItem_)
        notifierItem_->setIcon(icon);
}

void QtTrayIcon::setToolTip(const QString& toolTip) {
    toolTip_ = toolTip;
    if (embedded_)
        embedded_->setToolTip(toolTip);
    if (notifierItem_)
        notifierItem_->setToolTip(toolTip);
}

// Only the StatusNotifierItem shows a label, so the embedded icon is never told.
void QtTrayIcon::setLabel(const QString& label) {
    label_ = label;
    if (notifierItem_)
        notifierItem_->setLabel(label);
}

void QtTrayIcon::show() {
    if (visible_)
        return;
    visible_ = true;
    // On a status notifier host the item was skipped while hidden; it is built and published now.
    if (embedded_)
        embedded_->show();
    else if (statusNotifier_)
        makeStatusNotifierItem();
}

QRect QtTrayIcon::geometry() const {
    // A StatusNotifier host does not tell where the icon is, so the rect stays empty there.
    return embedded_ ? embedded_->geometry() : QRect();
}
