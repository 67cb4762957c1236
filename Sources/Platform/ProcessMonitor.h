#pragma once

#include "Error.h"

#include <QString>

#include <functional>
#include <memory>

/// A process being watched; destroying it stops the watch, and its handler never runs afterwards.
class ProcessWatch {
public:
    virtual ~ProcessWatch() = default;
};

/// Other processes of the user: telling when one ends, and its name.
class ProcessMonitor {
public:
    virtual ~ProcessMonitor() = default;
    /// Watches the process `pid`; calls `ended` once on the main thread after it has ended. An error when there is no
    /// such process to watch: none has the id, it is a thread's, or the process has ended already (a zombie).
    virtual Result<std::unique_ptr<ProcessWatch>> watchProcess(qint64 pid, std::function<void()> ended) = 0;
    /// The process's short name as the system gives it, empty when it cannot be read.
    virtual QString processName(qint64 pid) const = 0;
};
