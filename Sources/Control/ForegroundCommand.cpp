#include "ForegroundCommand.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The status a shell gives for a command it cannot run.
constexpr int cannotRunStatus = 127;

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
    if (command.isEmpty())
        return;
    // Everything is prepared before the fork: between fork and exec only async-signal-safe calls may run.
    const QString program =
        command.first().contains(QLatin1Char('/')) ? command.first() : QStandardPaths::findExecutable(command.first());
    if (program.isEmpty())
        return;
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> storage;
    for (const QString& argument : command)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Closed by a successful exec; the child writes its errno into it when the exec fails.
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child < 0) {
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
        waitFor(child);
        return;
    }
    pid_ = child;
}

ForegroundCommand::~ForegroundCommand() {
    if (pid_ > 0 && !collected_) {
        ::kill(pid_, SIGTERM);
        waitFor(pid_);
    }
}

int ForegroundCommand::wait() {
    if (pid_ <= 0)
        return cannotRunStatus;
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
