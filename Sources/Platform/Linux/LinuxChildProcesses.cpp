#include "LinuxChildProcesses.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

Error launchError(int code, const QString& program) {
    return Error{QStringLiteral("posix"), code,
                 QStringLiteral("Could not run “%1”: %2").arg(program, QString::fromLocal8Bit(std::strerror(code)))};
}

// Owns one end of a pipe so that every way out of run() closes it.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// posix_spawn's attribute and file-action objects must be destroyed on every path too.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    bool initialised = false;
    ~SpawnActions() {
        if (initialised)
            posix_spawn_file_actions_destroy(&actions);
    }
};

} // namespace

Result<ProcessOutcome> LinuxChildProcesses::run(const QString& program, const QStringList& arguments,
                                                ErrorOutput errorOutput) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    encoded.push_back(path);
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const bool capture = errorOutput == ErrorOutput::capture;
    Descriptor readEnd;
    Descriptor writeEnd;
    if (capture) {
        int fds[2];
        // Close-on-exec keeps the pipe out of every other child this process starts meanwhile; the dup2 below
        // gives the child its own copy without the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return launchError(errno, program);
        readEnd.fd = fds[0];
        writeEnd.fd = fds[1];
    }

    SpawnActions spawn;
    if (int code = posix_spawn_file_actions_init(&spawn.actions); code != 0)
        return launchError(code, program);
    spawn.initialised = true;
    if (int code = posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0); code != 0)
        return launchError(code, program);
    if (capture) {
        if (int code = posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, STDERR_FILENO); code != 0)
            return launchError(code, program);
    }

    pid_t pid = -1;
    if (int code = ::posix_spawn(&pid, path.constData(), &spawn.actions, nullptr, argv.data(), environ); code != 0)
        return launchError(code, program);

    ProcessOutcome outcome;
    if (capture) {
        // Our copy of the write end must go, or the read below would never see the end of the stream.
        writeEnd.reset();
        // Reading until end of stream while the child runs keeps a chatty child from filling the pipe and
        // blocking.
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(readEnd.fd, buffer, sizeof buffer);
            if (count > 0) {
                outcome.errorOutput.append(buffer, static_cast<qsizetype>(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            break;
        }
        readEnd.reset();
    }

    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return launchError(errno, program);

    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.exitStatus = 128 + WTERMSIG(status);
    else
        outcome.exitStatus = 1;
    return outcome;
}
