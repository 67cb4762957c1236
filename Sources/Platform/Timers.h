#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

/// A scheduled main-thread timer; destroying the handle invalidates it.
class Timer {
public:
    virtual ~Timer() = default;
    /// Stops the timer for good: its handler never runs.
    virtual void invalidate() = 0;
    /// True until the timer is invalidated or has fired.
    virtual bool isValid() const = 0;
    /// The instant on the wall clock the timer fires at.
    virtual QDateTime fireDate() const = 0;
};

/// Main-thread timers on the wall clock, and the main queue.
class Timers {
public:
    virtual ~Timers() = default;
    /// Calls `handler` once on the main thread when the wall clock reaches `instant`, however it gets there: time
    /// passing, the clock being set, the machine waking; at once when `instant` has passed.
    virtual std::unique_ptr<Timer> scheduleAt(const QDateTime& instant, std::function<void()> handler) = 0;
    /// Queues work to run on the main thread after the current handler has returned.
    virtual void post(std::function<void()> work) = 0;
};
