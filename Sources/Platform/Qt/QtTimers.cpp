#include "QtTimers.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <climits>
#include <cmath>

namespace {

// What the QTimer's slot and the handle share; the slot keeps a reference while the handler runs, so a handler
// that destroys its own handle never pulls its state out from under itself.
struct TimerState {
    std::function<void()> handler;
    double interval = 0;
    bool repeats = false;
    bool valid = true;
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

int toMilliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    const double milliseconds = std::round(seconds * 1000.0);
    return milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

} // namespace

QtTimers::QtTimers() : owner_(std::make_unique<QObject>()) {}

QtTimers::~QtTimers() = default;

std::unique_ptr<Timer> QtTimers::schedule(double seconds, bool repeats, TimerAccuracy accuracy,
                                          std::function<void()> handler) {
    auto state = std::make_shared<TimerState>();
    state->handler = std::move(handler);
    state->interval = seconds;
    state->repeats = repeats;

    auto* timer = new QTimer(owner_.get());
    timer->setTimerType(accuracy == TimerAccuracy::precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(toMilliseconds(seconds));
    QObject::connect(timer, &QTimer::timeout, timer, [state] {
        if (!state->valid)
            return;
        if (!state->repeats)
            state->valid = false;
        // A copy, so that the handler's captures outlive anything the handler itself tears down.
        const std::function<void()> handler = state->handler;
        if (handler)
            handler();
    });
    timer->start();
    return std::make_unique<QtTimer>(timer, std::move(state));
}

void QtTimers::post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        owner_.get(),
        [work = std::move(work)] {
            if (work)
                work();
        },
        Qt::QueuedConnection);
}
