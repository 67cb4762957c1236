#pragma once

#include "Clock.h"
#include "ModalHold.h"
#include "Timers.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

/// A clock that only moves when told, and the main-thread timers and queue that run on it. As the real timers do,
/// its ticks and queued work wait while a modal dialog holds `modalHold()`.
class ManualClock final : public Clock, public Timers {
public:
    /// Starts at the given instant (by default 2026-03-02 10:00:00 UTC).
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override {
        ++nowReads;
        return now_;
    }
    std::pair<int, int> hourAndMinute(const QDateTime& instant) const override;
    QDateTime todayAt(int hour, int minute) const override;
    std::unique_ptr<Timer> schedule(double seconds, bool repeats, TimerAccuracy accuracy,
                                    std::function<void()> handler) override;
    void post(std::function<void()> work) override;

    /// Moves the clock forward, firing every due timer in the order of its due time, and then runs queued work.
    void advance(double seconds);
    /// Sets the clock without firing anything.
    void setNow(const QDateTime& instant) { now_ = instant; }
    /// Runs the queued main-queue work.
    void runQueued();
    /// How many timers are still valid.
    int validTimerCount() const;
    /// How many pieces of work wait in the main queue.
    int queuedCount() const { return static_cast<int>(queue_.size()); }
    /// What modal dialogs of the fake platform hold open; its kept calls go to this clock's main queue.
    ModalHold& modalHold() { return hold_; }

    struct TimerState;

    /// How often the time was read through `now()`.
    mutable int nowReads = 0;

private:
    QDateTime now_;
    std::vector<std::shared_ptr<TimerState>> timers_;
    std::vector<std::function<void()>> queue_;
    qint64 sequence_ = 0;
    ModalHold hold_{[this](std::function<void()> work) { queue_.push_back(std::move(work)); }};
};
