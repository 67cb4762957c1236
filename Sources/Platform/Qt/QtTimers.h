#pragma once

#include "ModalHold.h"
#include "Timers.h"

#include <QObject>

#include <climits>
#include <functional>
#include <memory>

/// Main-thread timers on QTimer and the main queue on queued invocations.
class QtTimers final : public Timers {
public:
    /// `longestWait` is the longest single wait of a QTimer in milliseconds; longer intervals are split into
    /// waits of at most that length (tests pass a small value). Ticks and queued work that fall inside a modal
    /// dialog wait for `hold`.
    explicit QtTimers(int longestWait = INT_MAX, ModalHold& hold = ModalHold::shared());
    /// Deletes every timer it made; handles outliving the service stay safe to invalidate.
    ~QtTimers() override;
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;

    /// Schedules a QTimer (coarse or precise) that calls `handler` on the main thread.
    std::unique_ptr<Timer> schedule(double seconds, bool repeats, TimerAccuracy accuracy,
                                    std::function<void()> handler) override;
    /// Queues `work` behind the events already waiting in the main loop.
    void post(std::function<void()> work) override;

private:
    // Parent of every QTimer, so that timers whose deferred deletion never ran go with the service.
    std::unique_ptr<QObject> owner_;
    int longestWait_;
    ModalHold& hold_;
};
