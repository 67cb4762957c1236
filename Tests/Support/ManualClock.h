#pragma once

#include "Clock.h"
#include "ModalHold.h"
#include "TimeChanges.h"
#include "Timers.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

/// A wall clock that only moves when told, and the main-thread timers, queue and announcements of changes that run
/// on it. As the real ones do, its ticks, changes and queued work wait while a modal dialog holds `modalHold()`. The
/// time zone is the process's (TZ), which `changeZone` switches; the calendar is the real one.
class ManualClock final : public Clock, public Timers, public TimeChanges {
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
    QDateTime nextLocalMinute(const QDateTime& after, int hour, int minute) const override;
    std::optional<QDateTime> nextLocalTimeJump(const QDateTime& after, const QDateTime& until) const override;
    std::unique_ptr<Timer> scheduleAt(const QDateTime& instant, std::function<void()> handler) override;
    void post(std::function<void()> work) override;
    void observeTimeChanges(std::function<void()> handler) override;
    /// Runs `work` on the main thread once `seconds` of time have passed, however the clock is set meanwhile: an
    /// answer on its way over the bus, say.
    void postAfter(double seconds, std::function<void()> work);

    /// Lets time pass: every timer that falls due fires in the order of its due time, each followed by the queued
    /// work.
    void advance(double seconds);
    /// Sets the clock without firing anything or telling anyone.
    void setNow(const QDateTime& instant) { now_ = instant; }
    /// Sets the clock `seconds` forward (or back, when negative), as a user or time synchronisation does: the change
    /// is told to the observers, and the timers it made due fire, in the order `timersFirst` says.
    void stepClock(double seconds);
    /// The machine sleeps for `seconds`: nothing fires meanwhile; at the resume the clock has moved on, which is
    /// told and fires as a set of the clock does. (logind's own word of the resume is the system-sleep fake's.)
    void suspend(double seconds);
    /// Switches the time zone, as a change of the system's zone does, and tells the observers.
    void changeZone(const QByteArray& zone);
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
    /// After a jump of the clock, whether the timers it made due fire before the change is told (the system makes
    /// no promise of either order).
    bool timersFirst = false;
    /// Runs after each timer's tick and each announced change, once the work they queued has run: where a test sees
    /// what each handler left.
    std::function<void()> afterEachDelivery;

private:
    // Fires the timers due by `until` in the order of their due time (the clock moving to each), each followed by
    // the queued work; true when one fired.
    bool fireNext(const QDateTime& until);
    void jumpTo(const QDateTime& instant);
    void tellObservers();

    QDateTime now_;
    // The time that has passed since the clock was made, in milliseconds, which sets of the clock do not move.
    qint64 awake_ = 0;
    struct Delayed {
        qint64 due;
        std::function<void()> work;
    };
    std::vector<Delayed> delayed_;
    std::vector<std::shared_ptr<TimerState>> timers_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::function<void()>> timeObservers_;
    qint64 sequence_ = 0;
    ModalHold hold_{[this](std::function<void()> work) { queue_.push_back(std::move(work)); }};
    ModalHold::Source changes_{hold_};
};
