#include "QtTimers.h"

#include "ModalHold.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// What the QTimer's slot and the handle share; the slot keeps a reference while the handler runs, so a handler
// that destroys its own handle never pulls its state out from under itself.
struct TimerState {
    explicit TimerState(ModalHold& hold) : ticks(hold) {}
    std::function<void()> handler;
    // A tick that falls inside a modal dialog waits for it, and one waiting tick stands for all of them.
    ModalHold::Source ticks;
    double interval = 0;
    bool repeats = false;
    bool valid = true;
    // A QTimer waits at most INT_MAX ms (about 24.8 days); longer intervals are waited out in pieces.
    qint64 intervalMilliseconds = 0;
    qint64 stillToWait = 0;
};

class QtTimer final : public Timer {
public:
    QtTimer(QTimer* timer, std::shared_ptr<TimerState> state) : timer_(timer), state_(std::move(state)) {}
    ~QtTimer() override {
        invalidate();
        if (timer_)
            // The handle may be destroyed from inside the timer's own timeout; deleting the emitter there is unsafe.
            timer_->deleteLater();
    }
    void invalidate() override {
        state_->valid = false;
        state_->ticks.drop();
        if (timer_)
            timer_->stop();
    }
    bool isValid() const override { return state_->valid; }
    double interval() const override { return state_->interval; }
    bool repeats() const override { return state_->repeats; }

private:
    QPointer<QTimer> timer_;
    std::shared_ptr<TimerState> state_;
};

qint64 toMilliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    const double milliseconds = std::round(seconds * 1000.0);
    // Far beyond any session; keeps the arithmetic below in range.
    constexpr double ceiling = 1e15;
    return milliseconds >= ceiling ? static_cast<qint64>(ceiling) : static_cast<qint64>(milliseconds);
}

} // namespace

QtTimers::QtTimers(int longestWait, ModalHold& hold)
    : owner_(std::make_unique<QObject>()), longestWait_(std::max(1, longestWait)), hold_(hold) {}

QtTimers::~QtTimers() = default;

std::unique_ptr<Timer> QtTimers::schedule(double seconds, bool repeats, TimerAccuracy accuracy,
                                          std::function<void()> handler) {
    auto state = std::make_shared<TimerState>(hold_);
    state->handler = std::move(handler);
    state->interval = seconds;
    state->repeats = repeats;

    state->intervalMilliseconds = toMilliseconds(seconds);
    const qint64 longestWait = longestWait_;

    auto* timer = new QTimer(owner_.get());
    timer->setTimerType(accuracy == TimerAccuracy::precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    const bool inPieces = state->intervalMilliseconds > longestWait;
    timer->setSingleShot(!repeats || inPieces);
    timer->setInterval(static_cast<int>(std::min(state->intervalMilliseconds, longestWait)));
    state->stillToWait = state->intervalMilliseconds - timer->interval();
    QObject::connect(timer, &QTimer::timeout, timer, [state, timer, longestWait] {
        if (!state->valid)
            return;
        if (state->stillToWait > 0) {
            const qint64 piece = std::min(state->stillToWait, longestWait);
            state->stillToWait -= piece;
            timer->start(static_cast<int>(piece));
            return;
        }
        if (state->repeats && state->intervalMilliseconds > longestWait) {
            state->stillToWait = state->intervalMilliseconds - longestWait;
            timer->start(static_cast<int>(longestWait));
        }
        // The state, not the QTimer: a tick kept through a dialog may be delivered after the handle has gone.
        state->ticks.deliver([weak = std::weak_ptr<TimerState>(state)] {
            const std::shared_ptr<TimerState> alive = weak.lock();
            if (!alive || !alive->valid)
                return;
            // A one-shot timer has fired once its tick is delivered, not when it was kept.
            if (!alive->repeats)
                alive->valid = false;
            // A copy, so that the handler's captures outlive anything the handler itself tears down.
            const std::function<void()> handler = alive->handler;
            if (handler)
                handler();
        });
    });
    timer->start();
    return std::make_unique<QtTimer>(timer, std::move(state));
}

void QtTimers::post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        owner_.get(),
        [work = std::move(work), &hold = hold_] {
            // Queued work reached from inside a dialog's event loop waits for the dialog as well.
            if (work)
                hold.deliver(work);
        },
        Qt::QueuedConnection);
}
