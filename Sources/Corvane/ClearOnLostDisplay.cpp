#include "ClearOnLostDisplay.h"

#include "SleepFlagCommand.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Plain storage: the handler runs while the process is being torn down and must not depend on objects that may
// already be gone.
char armedLease[PATH_MAX] = {};
std::atomic<bool> armed{false};

// Runs the clear command with standard output discarded and waits for it; true when it exited with status 0.
bool runClearCommand() {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* const arguments[] = {
        const_cast<char*>(SleepFlagCommand::executable), const_cast<char*>(SleepFlagCommand::nonInteractive),
        const_cast<char*>(SleepFlagCommand::helper), const_cast<char*>(SleepFlagCommand::clearArgument), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, SleepFlagCommand::executable, &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void clearOnExit() {
    if (!armed.exchange(false))
        return;
    // Only a regular file is a lease; anything else, or nothing, means there is no flag of ours to give back.
    struct stat judged {};
    if (::lstat(armedLease, &judged) != 0 || !S_ISREG(judged.st_mode))
        return;
    // A failed command keeps the lease, so that the watchdog and the next launch still clear the flag.
    if (!runClearCommand())
        return;
    struct stat current {};
    if (::lstat(armedLease, &current) == 0 && current.st_dev == judged.st_dev && current.st_ino == judged.st_ino)
        ::unlink(armedLease);
}

} // namespace

ClearOnLostDisplay::ClearOnLostDisplay(const QString& leasePath) {
    const QByteArray path = QFile::encodeName(leasePath);
    if (path.isEmpty() || path.size() >= PATH_MAX)
        return;
    std::memcpy(armedLease, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    // Registered once, after the toolkit and the delegate exist, so that it runs before their static parts are
    // torn down.
    static const bool registered = std::atexit(clearOnExit) == 0;
    armed = registered;
}

ClearOnLostDisplay::~ClearOnLostDisplay() {
    armed = false;
}
