#include "AppDelegate.h"
#include "ClearOnLostDisplay.h"
#include "Platform.h"
#include "PreferencesWindowController.h"
#include "StandalonePowerController.h"
#include "StandaloneWatchdogService.h"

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
#include "QtStatusBar.h"
#include "QtTextCatalog.h"
#include "QtTimers.h"

#include "ControlCommandLine.h"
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
#include "LinuxWorkspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMetaObject>
#include <QPixmapCache>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Enough for the menus, the icons and the settings window's controls.
constexpr int pixmapCacheKilobytes = 2048;

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

void nameApplication() {
    // The settings file and the data directory (where the lease lives) are both derived from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("quenmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneWebsite"));
}

// The watchdog is built and installed beside the application; the configured install location is the fallback
// for a copy of the application that was moved away from it.
QString watchdogPath() {
    const QString sibling = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("CorvaneWatchdog"));
    if (QFileInfo(sibling).isExecutable())
        return sibling;
    return QStringLiteral(CORVANE_WATCHDOG_INSTALLED_PATH);
}

LinuxServiceManagement makeServiceManagement() {
    return LinuxServiceManagement(watchdogPath(), StandalonePowerController::defaultLeaseURL(),
                                  QCoreApplication::applicationFilePath());
}

bool graphicalSessionAvailable() {
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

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

int unregisterWatchdog(int argc, char** argv) {
    // D-Bus needs an application object, but nothing graphical may start here.
    registerDBusTypes();
    QCoreApplication application(argc, argv);
    nameApplication();
    LinuxServiceManagement services = makeServiceManagement();
    // Failures are dropped on purpose: this mode runs from scripts and uninstallers and always succeeds.
    (void)StandaloneWatchdogService(services).unregisterIfNeeded();
    return 0;
}

// Commands for the running instance, usage and version: no display, no tray.
int commandLine(int argc, char** argv, const ControlCommand& command) {
    // As for the application: the bus's value types before the first connection, or Qt D-Bus may warn on stderr.
    registerDBusTypes();
    QCoreApplication application(argc, argv);
    nameApplication();
    QtTextCatalog texts;
    EmbeddedBundleInfo bundle;
    return runCommandLine(command, texts,
                          bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
}

} // namespace

int main(int argc, char** argv) {
    const ControlCommand command = parseCommandLine(argumentList(argc, argv));
    if (command.kind == ControlCommand::Kind::unregisterWatchdog)
        return unregisterWatchdog(argc, argv);
    if (command.kind != ControlCommand::Kind::launch)
        return commandLine(argc, argv, command);

    if (!graphicalSessionAvailable()) {
        std::fprintf(stderr, "CorvaneWebsite needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "to try it without one, run it under Xvfb: xvfb-run -a CorvaneWebsite\n");
        return 1;
    }

    registerDBusTypes();
    QApplication application(argc, argv);
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quenmoor.CorvaneWebsite"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.quenmoor.CorvaneWebsite.svg")));
    // The style caches a pixmap of the tray menu's background at every opening, and the icons their scaled images;
    // the cache only stops growing at its limit. A tray that runs all day has no use for Qt's 10 MB default.
    QPixmapCache::setCacheLimit(pixmapCacheKilobytes);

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

    Platform platform{settings,   timers,    clock,    assertions,     powerSources, thermal,       processes,
                      files,      workspace, services, bundle,         texts,        statusBar,     alerts,
                      aboutPanel, updates,   control,  processMonitor, systemSleep,  notifications, audio};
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

    application.exec();
    return 0;
}
