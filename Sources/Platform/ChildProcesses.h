#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Where a child's standard error goes.
enum class ErrorOutput {
    capture, ///< read in full by the caller after the child exits
    inherit, ///< the caller's own standard error
};

/// How a child process ended.
struct ProcessOutcome {
    /// The exit status (a child killed by a signal reports 128 + the signal number).
    int exitStatus = 0;
    /// The captured standard error; empty unless ErrorOutput::capture was asked for.
    QByteArray errorOutput;
};

/// Runs child processes and waits for them.
class ChildProcesses {
public:
    virtual ~ChildProcesses() = default;
    /// Runs `program` with `arguments` (standard output to the null device, standard input and environment
    /// inherited) and blocks until it exits; fails only when it cannot be launched.
    virtual Result<ProcessOutcome> run(const QString& program, const QStringList& arguments,
                                       ErrorOutput errorOutput) = 0;
};
