#include "HeldCommand.h"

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

} // namespace

HeldCommand::HeldCommand(const QStringList& command) {
    if (command.isEmpty())
        return;
    // Resolved before the fork: between fork and exec only async-signal-safe calls may run.
    const QString program =
        command.first().contains(QLatin1Char('/')) ? command.first() : QStandardPaths::findExecutable(command.first());
    if (program.isEmpty())
        return;
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> storage;
    storage.reserve(static_cast<std::size_t>(command.size()));
    for (const QString& argument : command)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    if (child == 0) {
        ::close(pipeFds[1]);
        char go = 0;
        ssize_t got = 0;
        do {
            got = ::read(pipeFds[0], &go, 1);
        } while (got < 0 && errno == EINTR);
        // The parent went away or gave up: the command never runs.
        if (got != 1)
            ::_exit(cannotRunStatus);
        ::execve(path.constData(), argv.data(), environ);
        ::_exit(cannotRunStatus);
    }
    ::close(pipeFds[0]);
    pid_ = child;
    releaseFd_ = pipeFds[1];
}

HeldCommand::~HeldCommand() {
    if (releaseFd_ >= 0)
        ::close(releaseFd_); // an unreleased child reads end of file and exits without running anything
    if (pid_ > 0 && !collected_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void HeldCommand::release() {
    if (releaseFd_ < 0)
        return;
    const char go = 1;
    [[maybe_unused]] const ssize_t written = ::write(releaseFd_, &go, 1);
    ::close(releaseFd_);
    releaseFd_ = -1;
}

int HeldCommand::wait() {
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
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    collected_ = true;
    if (done < 0)
        return cannotRunStatus;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return cannotRunStatus;
}
