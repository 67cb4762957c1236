#include "ForegroundCommand.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The statuses a shell (and env, and systemd-run) gives for a command it cannot run: not found, and found but not
// runnable.
constexpr int cannotRunStatus = 127;
constexpr int notRunnableStatus = 126;

// What execve would say of a path, told before trying, so that a folder or a file without execute permission on
// PATH is named as such rather than as missing.
int runnable(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    return 0;
}

// The program as execvp finds it: a name with a slash is a path; otherwise the first runnable file of that name in
// a PATH folder, and when there is none, why the first one found is not runnable (or ENOENT).
QByteArray resolve(const QString& name, int& error) {
    const QByteArray local = name.toLocal8Bit();
    if (name.contains(QLatin1Char('/'))) {
        error = runnable(local);
        return local;
    }
    error = ENOENT;
    QByteArray firstFound;
    const QByteArray path = qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : QByteArray("/usr/bin:/bin");
    for (QByteArray folder : path.split(':')) {
        if (folder.isEmpty())
            folder = ".";
        const QByteArray candidate = folder + '/' + local;
        const int why = runnable(candidate);
        if (why == 0) {
            error = 0;
            return candidate;
        }
        if (why != ENOENT && why != ENOTDIR && firstFound.isEmpty()) {
            firstFound = candidate;
            error = why;
        }
    }
    return firstFound;
}

int waitFor(pid_t pid) {
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return cannotRunStatus;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return cannotRunStatus;
}

} // namespace

ForegroundCommand::ForegroundCommand(const QStringList& command) {
    if (command.isEmpty() || command.first().isEmpty()) {
        error_ = ENOENT;
        return;
    }
    // Everything is prepared before the fork: between fork and exec only async-signal-safe calls may run.
    const QByteArray path = resolve(command.first(), error_);
    if (error_ != 0)
        return;
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Closed by a successful exec; the child writes its errno into it when the exec fails.
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        error_ = errno;
        return;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error_ = errno;
        ::close(execPipe[0]);
        ::close(execPipe[1]);
        return;
    }
    if (child == 0) {
        ::close(execPipe[0]);
        ::execve(path.constData(), argv.data(), environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(execPipe[1], &error, sizeof error);
        ::_exit(cannotRunStatus);
    }
    ::close(execPipe[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(execPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    if (got > 0) {
        // The program was there a moment ago but the kernel would not run it (no longer there, not a format it
        // knows, in use for writing, ...).
        error_ = error != 0 ? error : ENOEXEC;
        waitFor(child);
        return;
    }
    pid_ = child;
}

int ForegroundCommand::exitStatus() const {
    if (error_ == 0)
        return 0;
    return error_ == ENOENT || error_ == ENOTDIR ? cannotRunStatus : notRunnableStatus;
}

bool ForegroundCommand::hasEnded() const {
    if (pid_ <= 0 || collected_)
        return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

ForegroundCommand::~ForegroundCommand() {
    if (pid_ > 0 && !collected_) {
        ::kill(pid_, SIGTERM);
        waitFor(pid_);
    }
}

int ForegroundCommand::wait() {
    if (pid_ <= 0)
        return exitStatus();
    // Like a shell waiting for a foreground job: the terminal's interrupt and quit are for the command.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    ::sigaction(SIGINT, &ignore, &oldInterrupt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    const int status = waitFor(pid_);
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    collected_ = true;
    return status;
}
