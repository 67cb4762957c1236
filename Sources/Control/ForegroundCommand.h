#pragma once

#include <QStringList>

#include <sys/types.h>

/// A command run as the terminal's foreground job: this process waits for it, and the terminal's interrupt goes
/// to the command, not to us.
class ForegroundCommand {
public:
    /// Finds `command`'s program on PATH and runs it; pid() is 0 when it could not be run. Returns once the program
    /// has replaced the child, so that the process already carries the program's name.
    explicit ForegroundCommand(const QStringList& command);
    /// A command not waited for is ended and collected.
    ~ForegroundCommand();
    ForegroundCommand(const ForegroundCommand&) = delete;
    ForegroundCommand& operator=(const ForegroundCommand&) = delete;

    /// The command's process id, or 0 when it could not be run.
    pid_t pid() const { return pid_; }
    /// Waits for the command to end and gives its exit status: its own, 128 + signal number when a signal ended
    /// it, 127 when it could not be run.
    int wait();

private:
    pid_t pid_ = 0;
    bool collected_ = false;
};
