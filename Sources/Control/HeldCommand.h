#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

/// A command started but held before it runs its program, so that it can be handed to the running instance by
/// process id before it can end. The terminal's interrupt goes to the command; this process waits for it.
class HeldCommand {
public:
    /// Finds `command`'s program on PATH and forks a child that waits for release(); pid() is 0 on failure.
    explicit HeldCommand(const QStringList& command);
    /// A child never released is ended and collected.
    ~HeldCommand();
    HeldCommand(const HeldCommand&) = delete;
    HeldCommand& operator=(const HeldCommand&) = delete;

    /// The child's process id, or 0 when the program was not found or could not be started.
    pid_t pid() const { return pid_; }
    /// Lets the child run its program.
    void release();
    /// Waits for the child to end and gives its exit status: its own, 128 + signal number when a signal ended it,
    /// 127 when its program could not be run.
    int wait();

private:
    pid_t pid_ = 0;
    int releaseFd_ = -1;
    bool collected_ = false;
};
