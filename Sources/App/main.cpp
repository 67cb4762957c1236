// CorvaneWebsite: a front that needs only Qt Core and D-Bus. It carries out the command line's requests to the
// running instance and hands a second launch over to it; only to run the tray does it load the tray application,
// with Qt Gui, Widgets and the platform plugin.
#include "ApplicationIdentity.h"

#include "ControlCommandLine.h"
#include "ControlEntry.h"
#include "ExitStatus.h"
#include "InstanceProbe.h"
#include "SingleInstance.h"

#include "DBusTypes.h"
#include "EmbeddedBundleInfo.h"
#include "QtTextCatalog.h"
#include "StandaloneWatchdogService.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

bool graphicalSessionAvailable() {
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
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

// Commands for the running instance, usage and version, and the hand-over of a second launch (no command): no
// display, no tray.
int commandLine(int argc, char** argv, const std::optional<ControlCommand>& command) {
    // As for the application: the bus's value types before the first connection, or Qt D-Bus may warn on stderr.
    registerDBusTypes();
    QCoreApplication application(argc, argv);
    nameApplication();
    QtTextCatalog texts;
    if (!command)
        return handOverLaunch(texts);
    EmbeddedBundleInfo bundle;
    return runCommandLine(*command, texts,
                          bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
}

// Every running instance holds its lock file (but one whose lock folder could not be written, which the tray's own
// claim of the bus name still finds): without the file, the first launch of a session does not ask the bus.
bool instanceMayBeRunning() {
    return QFileInfo::exists(SingleInstance::lockFilePath(SingleInstance::defaultLockDirectory()));
}

// The tray module beside the program as it is laid out in the build tree and when installed, else at its
// configured install location (for a copy of the program moved away from it).
std::string trayModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = program.parent_path() / CORVANE_TRAY_MODULE_RELATIVE_PATH;
        if (std::filesystem::exists(beside, error))
            return beside.string();
    }
    return CORVANE_TRAY_MODULE_INSTALLED_PATH;
}

int runTray(int argc, char** argv) {
    const std::string path = trayModulePath();
    // Never unloaded: the tray runs until the process ends. Functions are bound on first call, as for a program.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    using TrayMain = int (*)(int, char**);
    const auto trayMain = module ? reinterpret_cast<TrayMain>(::dlsym(module, "corvaneTrayMain")) : nullptr;
    if (!trayMain) {
        std::fprintf(stderr, "CorvaneWebsite: the tray application cannot be loaded: %s\n", ::dlerror());
        return 1;
    }
    return trayMain(argc, argv);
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
        // A status of its own, by which a command line that had the session bus start this program tells the cause.
        return ExitStatus::noGraphicalSession;
    }
    // A second launch asks the running instance to show its settings window. Should an instance appear between
    // this look and the tray's own claim of the name, the tray hands over itself.
    if (instanceMayBeRunning() && runningInstanceOnSessionBus())
        return commandLine(argc, argv, std::nullopt);
    return runTray(argc, argv);
}
