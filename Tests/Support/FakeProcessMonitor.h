#pragma once

#include "ProcessMonitor.h"

#include <QHash>

#include <map>
#include <memory>

/// Scripted processes by id; end() plays a process ending and runs the handlers of its live watches.
class FakeProcessMonitor final : public ProcessMonitor {
public:
    Result<std::unique_ptr<ProcessWatch>> watchProcess(qint64 pid, std::function<void()> ended) override {
        if (!names.contains(pid))
            return Error{QStringLiteral("posix"), 3, QStringLiteral("No such process")};
        auto watch = std::make_unique<Watch>(*this, pid);
        handlers_[watch.get()] = {pid, std::move(ended)};
        return std::unique_ptr<ProcessWatch>(std::move(watch));
    }
    QString processName(qint64 pid) const override { return names.value(pid); }

    /// The process ends: it is gone, and every watch on it that is still alive is told.
    void end(qint64 pid) {
        names.remove(pid);
        std::vector<std::function<void()>> due;
        for (const auto& [watch, entry] : handlers_) {
            if (entry.first == pid)
                due.push_back(entry.second);
        }
        for (const auto& handler : due)
            handler();
    }
    /// How many watches are alive.
    int liveWatches() const { return static_cast<int>(handlers_.size()); }

    /// The running processes and their names.
    QHash<qint64, QString> names;

private:
    struct Watch final : ProcessWatch {
        Watch(FakeProcessMonitor& monitor, qint64 watched) : owner(monitor), pid(watched) {}
        ~Watch() override { owner.handlers_.erase(this); }
        FakeProcessMonitor& owner;
        qint64 pid;
    };
    std::map<const ProcessWatch*, std::pair<qint64, std::function<void()>>> handlers_;
};
