#include "AppDelegate.h"
#include "ClearOnLostDisplay.h"
#include "PreferencesWindowController.h"
#include "StandalonePowerController.h"

#include "ModalHold.h"
#include "QtMemoryRelease.h"

#include "ApplicationIdentity.h"
#include "BusLossWatch.h"
#include "ControlService.h"
#include "LinuxPlatform.h"
#include "ServiceEntry.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include "DBusTypes.h"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPixmapCache>
#include <QTextStream>

namespace {

// None: while Qt's pixmap cache holds anything it wakes every 30 seconds to trim itself, and a tray whose icon shows
// the minutes left fills it again at every repaint. What it would keep (the icons' scaled images, the style's
// pieces of the menus and the settings window) is quickly drawn again.
constexpr int pixmapCacheKilobytes = 0;

} // namespace

// The front (CorvaneWebsite) loads this module and calls this only to run the tray; every command line that does not
// start the tray is carried out by the front without the toolkit's graphical libraries.
// The entry point the front looks up in this module by name.
extern "C" __attribute__((visibility("default"))) int corvaneTrayMain(int argc, char** argv);

extern "C" __attribute__((visibility("default"))) int corvaneTrayMain(int argc, char** argv) {
    registerDBusTypes();
    QApplication application(argc, argv);
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quenmoor.CorvaneWebsite"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.quenmoor.CorvaneWebsite.svg")));
    // A tray that runs all day has no use for Qt's 10 MB default, nor for the wake-ups that come with it.
    QPixmapCache::setCacheLimit(pixmapCacheKilobytes);
    QtMemoryRelease memoryRelease;

    LinuxPlatform real;
    Platform& platform = real.platform();
    AppDelegate delegate(platform);
    delegate.setPreferencesWindowFactory([&platform](std::function<void()> onSave) {
        return std::make_shared<PreferencesWindowController>(platform, std::move(onSave));
    });

    // Calls from outside reach the delegate through the main queue, after the handler that runs now; while a dialog
    // of ours is open they are refused rather than kept for after it.
    ControlService controlService(
        delegate, platform.texts,
        [&application](std::function<void()> work) {
            QMetaObject::invokeMethod(&application, std::move(work), Qt::QueuedConnection);
        },
        [] { return ModalHold::shared().isHolding(); });
    SingleInstance instance;
    if (const std::optional<int> handedOver = becomeSingleInstance(instance, controlService, platform.texts))
        return *handedOver;
    // Only the instance that stays can own the flag.
    const ClearOnLostDisplay clearOnLostDisplay(StandalonePowerController::defaultLeaseURL());

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&delegate] { delegate.applicationWillTerminate(); });

    // Cut off its session bus, the instance can no longer be reached nor told apart from a new one, which its lock
    // file would keep out: it ends, giving back on the way out what it holds, as at any quit.
    bool busLost = false;
    const BusLossWatch busLoss(QDBusConnection::sessionBus(), [&delegate, &platform, &busLost] {
        busLost = true;
        QTextStream(stderr) << "CorvaneWebsite: " << platform.texts.text(QStringLiteral("control.error.busLost"))
                            << Qt::endl;
        delegate.quit();
    });

    const TerminationSignals terminationSignals([&delegate] { delegate.quit(); });

    // The launch sequence runs once the event loop is up, as the toolkit's "did finish launching" does.
    QMetaObject::invokeMethod(
        &application, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    // What the launch allocated and dropped again goes back to the system once the tray is up.
    QMetaObject::invokeMethod(
        &application, [&memoryRelease] { memoryRelease.releaseSoon(); }, Qt::QueuedConnection);

    application.exec();
    return busLost ? 1 : 0;
}
