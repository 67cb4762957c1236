// CorvaneWatchdog: run again and again by a systemd user timer while the application has it registered. Each run
// gives sleep back when the application has stopped refreshing its lease for more than 90 seconds. Plain C++ and
// POSIX on purpose: it must keep working when the application (or its libraries) are what broke.

#include "SleepFlagClear.h"
#include "WatchdogLease.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDirectory() {
    if (std::string home = environmentValue("HOME"); !home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// The timer runs the agent without arguments; someone who runs it by hand to ask what it is gets an answer instead
// of a run that may clear the flag.
constexpr const char* usage =
    "Usage: CorvaneWatchdog\n"
    "\n"
    "Run every 30 seconds by the systemd user timer com.quenmoor.CorvaneWebsite.watchdog.timer while closed-lid\n"
    "mode of CorvaneWebsite may hold the machine-wide sleep-disable flag; it is not meant to be run by hand.\n"
    "Each run looks at the application's lease (CORVANE_WEBSITE_LEASE_PATH, by default\n"
    "$XDG_DATA_HOME/quenmoor/CorvaneWebsite/closed-lid.lease): once it is older than 90 seconds, the agent gives\n"
    "normal sleep back and removes the lease. See CorvaneWatchdog(1).\n"
    "\n"
    "  --help, -h   print this help\n"
    "  --version    print the version\n";

// Exit status of an answer to --help or --version, or nothing to do the agent's run.
std::optional<int> answerQuestion(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("CorvaneWatchdog %s\n", CORVANE_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

int failLaunch(int code) {
    std::fprintf(stderr, "Standalone edition watchdog failed: %s\n", std::strerror(code));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = answerQuestion(argc, argv))
        return *answered;
    // The environment only chooses where the lease is; the command is fixed.
    const std::string lease = WatchdogLease::resolvePath(environmentValue(WatchdogLease::pathVariable),
                                                         environmentValue("XDG_DATA_HOME"), homeDirectory());

    // A missing lease and an unreadable date both mean there is nothing to judge.
    struct stat judged {};
    if (::lstat(lease.c_str(), &judged) != 0)
        return 0;
    // The application writes its lease as a regular file; anything else there (a directory, a socket, a link) was
    // put there by someone else, and clearing the flag on its account could undo a flag somebody else set.
    if (!S_ISREG(judged.st_mode)) {
        std::fprintf(stderr, "Standalone edition watchdog: %s is not a regular file and is left alone.\n",
                     lease.c_str());
        return 1;
    }
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || !WatchdogLease::isStale(judged.st_mtim, now))
        return 0;

    int launchError = 0;
    const int exitStatus = SleepFlagClear::run(launchError);
    if (exitStatus < 0)
        return failLaunch(launchError);
    if (exitStatus != 0) {
        // The lease stays, so that the next run tries again.
        std::fprintf(stderr, "Standalone edition watchdog could not restore sleep (exit %d).\n", exitStatus);
        return 1;
    }
    // Sleep is back. The lease is removed only if it is still the one judged stale: while the command ran, a
    // recovering application may have written a fresh one (a new file) or refreshed it (a newer date), and that
    // lease is its own. A lease that cannot be removed only makes the next run clear the flag once more.
    struct stat current {};
    if (::lstat(lease.c_str(), &current) == 0 && WatchdogLease::isSameLease(judged, current))
        ::unlink(lease.c_str());
    return 0;
}
