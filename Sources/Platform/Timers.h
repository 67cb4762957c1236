#pragma once

#include <functional>
#include <memory>

/// A scheduled main-thread timer; destroying the handle invalidates it.
class Timer {
public:
    virtual ~Timer() = default;
    /// Stops the timer for good: its handler never runs again.
    virtual void invalidate() = 0;
    /// True until the timer is invalidated or, for a one-shot timer, has fired.
    virtual bool isValid() const = 0;
    /// The interval in seconds the timer was scheduled with.
    virtual double interval() const = 0;
    /// True for a repeating timer.
    virtual bool repeats() const = 0;
};

/// How closely a timer must keep to its interval.
enum class TimerAccuracy {
    coarse,  ///< may be delayed a little to save wake-ups (the 10 s and 30 s ticks)
    precise, ///< fires as close to the interval as the system allows (the countdown and the stop timer)
};

/// Main-thread timers and the main queue.
class Timers {
public:
    virtual ~Timers() = default;
    /// Schedules a handler on the main thread after `seconds`, once or repeating until invalidated.
    virtual std::unique_ptr<Timer> schedule(double seconds, bool repeats, TimerAccuracy accuracy,
                                            std::function<void()> handler) = 0;
    /// Queues work to run on the main thread after the current handler has returned.
    virtual void post(std::function<void()> work) = 0;
};
