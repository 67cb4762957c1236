#pragma once

#include "ProcessMonitor.h"

#include <QString>

/// Watches processes through pidfds: the kernel makes a process's pidfd readable when it ends, so nothing polls.
class LinuxProcessMonitor final : public ProcessMonitor {
public:
    /// Reads process names below `procRoot`.
    explicit LinuxProcessMonitor(QString procRoot = QStringLiteral("/proc"));
    /// Opens a pidfd for `pid` and calls `ended` from the event loop once it becomes readable; no such process when
    /// `pid` is a zombie or the id of a thread that does not lead its process.
    Result<std::unique_ptr<ProcessWatch>> watchProcess(qint64 pid, std::function<void()> ended) override;
    /// The first line of the process's "comm" file.
    QString processName(qint64 pid) const override;

private:
    /// True when /proc shows `pid` as a process (its thread group's leader) that has not ended.
    bool isLiveProcess(qint64 pid) const;

    QString procRoot_;
};
