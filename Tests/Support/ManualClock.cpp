/*
 * Implements the manual clock: timers made by scheduleAt sit in timers_ as shared states until
 * advance or a jump of the clock fires them, and every tick, posted piece of work and change
 * announcement is handed to the modal hold, which is built to push what it passes on into queue_
 * for runQueued to drain. advance walks time forward in steps to whichever comes first, the
 * earliest pending timer or the earliest delayed work, moving both the wall time and awake_. Jumps
 * of the clock move only the wall time, so work from postAfter waits on elapsed time alone.
 */
#include "ManualClock.h"

#include "QtClock.h"
#include "ZoneScope.h"

#include <algorithm>
#include <cmath>

// Shared by the clock's list and the Timer handed out; sequence orders timers due at the same
// instant by when they were scheduled.
struct ManualClock::TimerState {
    explicit TimerState(ModalHold& hold) : ticks(hold) {}
    QDateTime due;
    // Out of the running for due times once it has fired; it has fired once its tick is delivered.
    bool pending = true;
    bool valid = true;
    qint64 sequence = 0;
    std::function<void()> handler;
    ModalHold::Source ticks;
};

namespace {

// Destroying the timer invalidates it, so dropping the returned pointer cancels it; the clock
// prunes invalid states on its next pass.
class ManualTimer final : public Timer {
public:
    explicit ManualTimer(std::shared_ptr<ManualClock::TimerState> state) : state_(std::move(state)) {}
    ~ManualTimer() override { invalidate(); }
    void invalidate() override {
        state_->valid = false;
        state_->ticks.drop();
    }
    bool isValid() const override { return state_->valid; }
    QDateTime fireDate() const override { return state_->due; }

private:
    std::shared_ptr<ManualClock::TimerState> state_;
};

// Rounds to the nearest millisecond: 0.0004 s gives 0, so such a delay is due at once.
qint64 toMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

} // namespace

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

ManualClock::~ManualClock() = default;

std::pair<int, int> ManualClock::hourAndMinute(const QDateTime& instant) const {
    const QTime time = instant.toLocalTime().time();
    return {time.hour(), time.minute()};
}

QDateTime ManualClock::todayAt(int hour, int minute) const {
    return QtClock::localDayAt(now_.toLocalTime().date(), hour, minute);
}

QDateTime ManualClock::nextLocalMinute(const QDateTime& after, int hour, int minute) const {
    return QtClock::nextStartOfLocalMinute(after, hour, minute);
}

std::optional<QDateTime> ManualClock::nextLocalTimeJump(const QDateTime& after, const QDateTime& until) const {
    return QtClock::nextOffsetChange(after, until);
}

std::unique_ptr<Timer> ManualClock::scheduleAt(const QDateTime& instant, std::function<void()> handler) {
    auto state = std::make_shared<TimerState>(hold_);
    state->due = instant;
    state->sequence = sequence_++;
    state->handler = std::move(handler);
    timers_.push_back(state);
    return std::make_unique<ManualTimer>(state);
}

// Wrapped so that when runQueued reaches it the work goes through the hold again, and waits while
// a modal dialog holds the queue.
void ManualClock::post(std::function<void()> work) {
    queue_.push_back([this, work = std::move(work)] { hold_.deliver(work); });
}

void ManualClock::observeTimeChanges(std::function<void()> handler) {
    timeObservers_.push_back(std::move(handler));
}

// The clock never moves backward: a timer already overdue fires at the current time.
bool ManualClock::fireNext(const QDateTime& until) {
    std::erase_if(timers_, [](const std::shared_ptr<TimerState>& timer) { return !timer->valid; });
    std::shared_ptr<TimerState> next;
    for (const auto& timer : timers_) {
        if (!timer->pending || timer->due > until)
            continue;
        if (!next || timer->due < next->due || (timer->due == next->due && timer->sequence < next->sequence))
            next = timer;
    }
    if (!next)
        return false;
    now_ = std::max(now_, next->due);
    // Cleared before delivery so a tick held by a modal dialog is not picked again on the next
    // pass.
    next->pending = false;
    // A weak reference, so a timer destroyed or invalidated while its tick waits does nothing when
    // the tick finally runs.
    next->ticks.deliver([weak = std::weak_ptr<TimerState>(next)] {
        const std::shared_ptr<TimerState> timer = weak.lock();
        if (!timer || !timer->valid)
            return;
        // Set invalid before the handler runs, so the timer is spent even if the handler reads it
        // or schedules another.
        timer->valid = false;
        const std::function<void()> handler = timer->handler;
        handler();
    });
    runQueued();
    if (afterEachDelivery)
        afterEachDelivery();
    return true;
}

void ManualClock::postAfter(double seconds, std::function<void()> work) {
    delayed_.push_back({awake_ + toMilliseconds(seconds), std::move(work)});
}

// Example: a timer due in 3 s and delayed work in 2 s, advance(5): the clock moves 2 s and runs
// the work, then 1 s and fires the timer, then the last 2 s; a timer wins a tie with delayed work.
void ManualClock::advance(double seconds) {
    qint64 left = toMilliseconds(seconds);
    const auto move = [this, &left](qint64 milliseconds) {
        now_ = now_.addMSecs(milliseconds);
        awake_ += milliseconds;
        left -= milliseconds;
    };
    for (;;) {
        std::erase_if(timers_, [](const std::shared_ptr<TimerState>& timer) { return !timer->valid; });
        std::optional<qint64> timerIn;
        for (const auto& timer : timers_) {
            const qint64 in = std::max<qint64>(0, now_.msecsTo(timer->due));
            // Timers whose tick is already delivered are skipped, so a held tick does not stall
            // the loop at zero.
            if (timer->pending && (!timerIn || in < *timerIn))
                timerIn = in;
        }
        const auto delayed = std::min_element(delayed_.begin(), delayed_.end(),
                                              [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
        const std::optional<qint64> delayedIn = delayed == delayed_.end()
                                                    ? std::nullopt
                                                    : std::optional<qint64>(std::max<qint64>(0, delayed->due - awake_));
        if (timerIn && *timerIn <= left && (!delayedIn || *timerIn <= *delayedIn)) {
            move(*timerIn);
            fireNext(now_);
        } else if (delayedIn && *delayedIn <= left) {
            move(*delayedIn);
            // Moved out before the erase, which invalidates the iterator.
            const std::function<void()> work = std::move(delayed->work);
            delayed_.erase(delayed);
            hold_.deliver(work);
            runQueued();
            if (afterEachDelivery)
                afterEachDelivery();
        } else {
            break;
        }
    }
    move(left);
    runQueued();
}

// Goes through its own hold source, so an announcement waits while a modal dialog is open.
void ManualClock::tellObservers() {
    changes_.deliver([this] {
        // A copy: an observer may add another.
        const std::vector<std::function<void()>> observers = timeObservers_;
        for (const auto& observer : observers)
            observer();
    });
    runQueued();
    if (afterEachDelivery)
        afterEachDelivery();
}

// awake_ is left alone, so a jump never brings postAfter work forward; the loop fires every timer
// the new time made due.
void ManualClock::jumpTo(const QDateTime& instant) {
    now_ = instant;
    if (!timersFirst)
        tellObservers();
    while (fireNext(now_)) {
    }
    if (timersFirst)
        tellObservers();
}

void ManualClock::stepClock(double seconds) {
    jumpTo(now_.addMSecs(toMilliseconds(seconds)));
}

void ManualClock::suspend(double seconds) {
    jumpTo(now_.addMSecs(toMilliseconds(seconds)));
}

void ManualClock::changeZone(const QByteArray& zone) {
    ZoneScope::switchTo(zone);
    tellObservers();
}

void ManualClock::runQueued() {
    // The front is removed before it runs, so work it posts is appended and run in the same drain.
    while (!queue_.empty()) {
        std::function<void()> work = std::move(queue_.front());
        queue_.erase(queue_.begin());
        work();
    }
}

// Invalid states stay in timers_ until the next prune, hence a count of valid ones instead of the
// size.
int ManualClock::validTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const std::shared_ptr<TimerState>& timer) { return timer->valid; }));
}
