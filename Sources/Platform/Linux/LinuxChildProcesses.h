#pragma once

#include "ChildProcesses.h"

/// Child processes started directly with posix_spawn (never through a shell), waited for in the calling thread.
class LinuxChildProcesses final : public ChildProcesses {
public:
    /// Runs the program with the arguments; standard output goes to /dev/null, standard error is captured whole
    /// through a pipe or inherited. A child ended by signal n reports 128 + n.
    Result<ProcessOutcome> run(const QString& program, const QStringList& arguments, ErrorOutput errorOutput) override;
};
