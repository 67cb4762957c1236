#pragma once

#include "ModalHold.h"
#include "Timers.h"

#include <QObject>

#include <functional>
#include <memory>

/// Main-thread timers on the wall clock and the main queue on queued invocations. Each timer is a Linux timerfd on
/// CLOCK_REALTIME armed for its absolute instant, so that it fires when the clock reaches that instant whether time
/// passed, the clock was set or the machine slept, and never early.
class QtTimers final : public Timers {
public:
    /// Ticks and queued work that fall inside a modal dialog wait for `hold`.
    explicit QtTimers(ModalHold& hold = ModalHold::shared());
    /// Deletes every timer it made; handles outliving the service stay safe to invalidate.
    ~QtTimers() override;
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;

    /// Arms a timerfd for `instant` and calls `handler` on the main thread when it expires.
    std::unique_ptr<Timer> scheduleAt(const QDateTime& instant, std::function<void()> handler) override;
    /// Queues `work` behind the events already waiting in the main loop.
    void post(std::function<void()> work) override;

private:
    // Parent of every notifier, so that notifiers whose deferred deletion never ran go with the service.
    std::unique_ptr<QObject> owner_;
    ModalHold& hold_;
};
