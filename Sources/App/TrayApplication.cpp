#include "AppDelegate.h"
#include "ClearOnLostDisplay.h"
#include "Platform.h"
#include "PreferencesWindowController.h"
#include "StandalonePowerController.h"

#include "EmbeddedBundleInfo.h"
#include "ModalHold.h"
#ifdef CORVANE_UPDATE_FEED
#include "FeedUpdateFramework.h"
#else
#include "NoUpdateFramework.h"
#endif
#include "QtAboutPanel.h"
#include "QtAlerts.h"
#include "QtApplicationControl.h"
#include "QtClock.h"
#include "QtMemoryRelease.h"
#include "QtStatusBar.h"
#include "QtTextCatalog.h"
#include "QtTimers.h"

#include "ApplicationIdentity.h"
#include "BusLossWatch.h"
#include "ControlEntry.h"
#include "ControlService.h"
#include "SingleInstance.h"

#include "DBusTypes.h"
#include "LinuxChildProcesses.h"
#include "LinuxFileSystem.h"
#include "LinuxNotifications.h"
#include "LinuxPowerAssertions.h"
#include "LinuxPowerSources.h"
#include "LinuxProcessMonitor.h"
#include "LinuxPulseAudio.h"
#include "LinuxServiceManagement.h"
#include "LinuxSettingsStore.h"
#include "LinuxSystemSleep.h"
#include "LinuxThermalMonitor.h"
#include "LinuxTimeChanges.h"
#include "LinuxWindowBounds.h"
#include "LinuxWorkspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPixmapCache>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// None: while Qt's pixmap cache holds anything it wakes every 30 seconds to trim itself, and a tray whose icon shows
// the minutes left fills it again at every repaint. What it would keep (the icons' scaled images, the style's
// pieces of the menus and the settings window) is quickly drawn again.
constexpr int pixmapCacheKilobytes = 0;

// Termination signals are turned into an ordinary quit on the main thread through a pipe, so that the session is
// stopped (and the sleep flag given back) by the usual termination path rather than in a signal handler.
int signalPipe[2] = {-1, -1};

void forwardSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installSignalForwarding() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

} // namespace

// The front (CorvaneWebsite) loads this module and calls this only to run the tray; every command line that does not
// start the tray is carried out by the front without the toolkit's graphical libraries.
extern "C" __attribute__((visibility("default"))) int corvaneTrayMain(int argc, char** argv) {
    registerDBusTypes();
    QApplication application(argc, argv);
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quenmoor.CorvaneWebsite"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.quenmoor.CorvaneWebsite.svg")));
    // A tray that runs all day has no use for Qt's 10 MB default, nor for the wake-ups that come with it.
    QPixmapCache::setCacheLimit(pixmapCacheKilobytes);
    QtMemoryRelease memoryRelease;

    EmbeddedBundleInfo bundle;
    const QString displayName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (!displayName.isEmpty())
        QGuiApplication::setApplicationDisplayName(displayName);

    LinuxSettingsStore settings(LinuxSettingsStore::defaultFilePath());
    QtTimers timers;
    QtClock clock;
    LinuxPowerAssertions assertions;
    LinuxPowerSources powerSources;
    LinuxThermalMonitor thermal;
    LinuxChildProcesses processes;
    LinuxFileSystem files;
    LinuxWorkspace workspace;
    LinuxServiceManagement services = makeServiceManagement();
    QtTextCatalog texts;
    QtStatusBar statusBar;
    QtAlerts alerts;
    QtAboutPanel aboutPanel;
#ifdef CORVANE_UPDATE_FEED
    FeedUpdateFramework updates(bundle, texts);
#else
    NoUpdateFramework updates;
#endif
    QtApplicationControl control;
    LinuxProcessMonitor processMonitor;
    LinuxSystemSleep systemSleep;
    LinuxNotifications notifications;
    LinuxPulseAudio audio;
    LinuxTimeChanges timeChanges;
    LinuxWindowBounds windowBounds;

    Platform platform{settings,    timers,        clock,      assertions,  powerSources, thermal,
                      processes,   files,         workspace,  services,    bundle,       texts,
                      statusBar,   alerts,        aboutPanel, updates,     control,      processMonitor,
                      systemSleep, notifications, audio,      timeChanges, windowBounds};
    AppDelegate delegate(platform);
    delegate.setPreferencesWindowFactory([&platform](std::function<void()> onSave) {
        return std::make_shared<PreferencesWindowController>(platform, std::move(onSave));
    });

    // Calls from outside reach the delegate through the main queue, after the handler that runs now; while a dialog
    // of ours is open they are refused rather than kept for after it.
    ControlService controlService(
        delegate, texts,
        [&application](std::function<void()> work) {
            QMetaObject::invokeMethod(&application, std::move(work), Qt::QueuedConnection);
        },
        [] { return ModalHold::shared().isHolding(); });
    SingleInstance instance;
    if (const std::optional<int> handedOver = becomeSingleInstance(instance, controlService, texts))
        return *handedOver;
    // Only the instance that stays can own the flag.
    const ClearOnLostDisplay clearOnLostDisplay(StandalonePowerController::defaultLeaseURL());

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&delegate] { delegate.applicationWillTerminate(); });

    // Cut off its session bus, the instance can no longer be reached nor told apart from a new one, which its lock
    // file would keep out: it ends, giving back on the way out what it holds, as at any quit.
    bool busLost = false;
    const BusLossWatch busLoss(QDBusConnection::sessionBus(), [&delegate, &texts, &busLost] {
        busLost = true;
        QTextStream(stderr) << "CorvaneWebsite: " << texts.text(QStringLiteral("control.error.busLost")) << Qt::endl;
        delegate.quit();
    });

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (installSignalForwarding()) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &application, [&delegate] {
            char buffer[64];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            delegate.quit();
        });
    }

    // The launch sequence runs once the event loop is up, as the toolkit's "did finish launching" does.
    QMetaObject::invokeMethod(
        &application, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    // What the launch allocated and dropped again goes back to the system once the tray is up.
    QMetaObject::invokeMethod(
        &application, [&memoryRelease] { memoryRelease.releaseSoon(); }, Qt::QueuedConnection);

    application.exec();
    return busLost ? 1 : 0;
}
