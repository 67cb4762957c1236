#include "ManualClock.h"

#include <algorithm>
#include <cmath>

struct ManualClock::TimerState {
    explicit TimerState(ModalHold& hold) : ticks(hold) {}
    QDateTime due;
    double interval = 0;
    bool repeats = false;
    bool valid = true;
    qint64 sequence = 0;
    std::function<void()> handler;
    ModalHold::Source ticks;
};

namespace {

class ManualTimer final : public Timer {
public:
    explicit ManualTimer(std::shared_ptr<ManualClock::TimerState> state) : state_(std::move(state)) {}
    ~ManualTimer() override { invalidate(); }
    void invalidate() override {
        state_->valid = false;
        state_->ticks.drop();
    }
    bool isValid() const override { return state_->valid; }
    double interval() const override { return state_->interval; }
    bool repeats() const override { return state_->repeats; }

private:
    std::shared_ptr<ManualClock::TimerState> state_;
};

qint64 toMilliseconds(double seconds) {
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

} // namespace

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

ManualClock::~ManualClock() = default;

std::pair<int, int> ManualClock::hourAndMinute(const QDateTime& instant) const {
    const QTime time = instant.toLocalTime().time();
    return {time.hour(), time.minute()};
}

QDateTime ManualClock::todayAt(int hour, int minute) const {
    const QDate today = now_.toLocalTime().date();
    QDateTime result(today, QTime(hour, minute), Qt::LocalTime);
    return result;
}

std::unique_ptr<Timer> ManualClock::schedule(double seconds, bool repeats, TimerAccuracy,
                                             std::function<void()> handler) {
    auto state = std::make_shared<TimerState>(hold_);
    state->interval = seconds;
    state->repeats = repeats;
    state->due = now_.addMSecs(toMilliseconds(seconds));
    state->sequence = sequence_++;
    state->handler = std::move(handler);
    timers_.push_back(state);
    return std::make_unique<ManualTimer>(state);
}

void ManualClock::post(std::function<void()> work) {
    queue_.push_back([this, work = std::move(work)] { hold_.deliver(work); });
}

void ManualClock::advance(double seconds) {
    const QDateTime target = now_.addMSecs(toMilliseconds(seconds));
    for (;;) {
        std::erase_if(timers_, [](const std::shared_ptr<TimerState>& timer) { return !timer->valid; });
        std::shared_ptr<TimerState> next;
        for (const auto& timer : timers_) {
            if (!timer->due.isValid() || timer->due > target)
                continue;
            if (!next || timer->due < next->due || (timer->due == next->due && timer->sequence < next->sequence))
                next = timer;
        }
        if (!next)
            break;
        now_ = std::max(now_, next->due);
        if (next->repeats) {
            // A zero interval would fire forever; such timers advance by a millisecond.
            next->due = next->due.addMSecs(std::max<qint64>(1, toMilliseconds(next->interval)));
            next->sequence = sequence_++;
        } else {
            // Out of the running for due times; it has fired once its tick is delivered.
            next->due = QDateTime();
        }
        next->ticks.deliver([weak = std::weak_ptr<TimerState>(next)] {
            const std::shared_ptr<TimerState> timer = weak.lock();
            if (!timer || !timer->valid)
                return;
            if (!timer->repeats)
                timer->valid = false;
            const std::function<void()> handler = timer->handler;
            handler();
        });
        runQueued();
    }
    now_ = target;
    runQueued();
}

void ManualClock::runQueued() {
    while (!queue_.empty()) {
        std::function<void()> work = std::move(queue_.front());
        queue_.erase(queue_.begin());
        work();
    }
}

int ManualClock::validTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const std::shared_ptr<TimerState>& timer) { return timer->valid; }));
}
