#pragma once

#include <QStringList>

#include <sys/types.h>

/// A command run as the terminal's foreground job: this process waits for it, and the terminal's interrupt goes
/// to the command, not to us.
class ForegroundCommand {
public:
    /// Finds `command`'s program on PATH and runs it; pid() is 0 when it could not be run, and error() says why.
    /// Returns once the program has replaced the child, so that the process already carries the program's name.
    explicit ForegroundCommand(const QStringList& command);
    /// A command not waited for is ended and collected.
    ~ForegroundCommand();
    ForegroundCommand(const ForegroundCommand&) = delete;
    ForegroundCommand& operator=(const ForegroundCommand&) = delete;

    /// The command's process id, or 0 when it could not be run.
    pid_t pid() const { return pid_; }
    /// Why it could not be run (an errno value: ENOENT, EACCES, EISDIR, ...), 0 when it runs.
    int error() const { return error_; }
    /// The status a shell gives for a command that could not be run: 127 when not found, 126 when found but not
    /// runnable; 0 when it runs.
    int exitStatus() const;
    /// True once the command has ended, without collecting it.
    bool hasEnded() const;
    /// Waits for the command to end and gives its exit status: its own, 128 + signal number when a signal ended
    /// it, 127 or 126 when it could not be run (exitStatus()).
    int wait();

private:
    pid_t pid_ = 0;
    int error_ = 0;
    bool collected_ = false;
};
