#include "QtPanelHosts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Qt's X11 plugin tracks the tray manager's selection and window for its own tray icon; asking it starts that.
bool embeddedTrayRuns() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    return onX11() && native && screen && native->nativeResourceForScreen("traywindow", screen);
}

bool nameOwned(const QDBusConnection& bus, const QString& name) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

} // namespace

QtPanelHosts::QtPanelHosts(QObject* parent) : QObject(parent) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(this);
        watcher->setConnection(bus);
        watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher->addWatchedService(watcherService);
        watcher->addWatchedService(panelService);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &QtPanelHosts::recheck);
    }
    if (onX11()) {
        // The X11 plugin's own signal, the one Qt's tray icon follows: a tray manager took the selection, or its
        // window was destroyed.
        if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface())
            connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(recheck()));
    }
    present_ = nameOwned(bus, watcherService) || nameOwned(bus, panelService) || embeddedTrayRuns();
}

void QtPanelHosts::recheck() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool present = nameOwned(bus, watcherService) || nameOwned(bus, panelService) || embeddedTrayRuns();
    if (present == present_)
        return;
    present_ = present;
    emit presenceChanged(present);
}
