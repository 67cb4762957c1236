#include "QtTimers.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// What the notifier's slot and the handle share; the slot keeps a reference while the handler runs, so a handler
// that destroys its own handle never pulls its state out from under itself.
struct TimerState {
    explicit TimerState(ModalHold& hold) : ticks(hold) {}
    std::function<void()> handler;
    // A tick that falls inside a modal dialog waits for it.
    ModalHold::Source ticks;
    QDateTime fireDate;
    bool valid = true;
};

class QtTimer final : public Timer {
public:
    QtTimer(int descriptor, QObject* waker, std::shared_ptr<TimerState> state)
        : descriptor_(descriptor), waker_(waker), state_(std::move(state)) {}
    ~QtTimer() override {
        invalidate();
        // The handle may be destroyed from inside the notifier's own signal; deleting the emitter there is unsafe.
        if (waker_)
            waker_->deleteLater();
        // The notifier no longer watches the descriptor (invalidate disabled it), so it can be closed now.
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    void invalidate() override {
        state_->valid = false;
        state_->ticks.drop();
        if (auto* notifier = qobject_cast<QSocketNotifier*>(waker_.data()))
            notifier->setEnabled(false);
        else if (auto* timer = qobject_cast<QTimer*>(waker_.data()))
            timer->stop();
    }
    bool isValid() const override { return state_->valid; }
    QDateTime fireDate() const override { return state_->fireDate; }

private:
    int descriptor_;
    QPointer<QObject> waker_;
    std::shared_ptr<TimerState> state_;
};

// Hands the expiry to the application: through the modal hold, once.
void deliver(const std::shared_ptr<TimerState>& state) {
    // The state, not the notifier: a tick kept through a dialog may be delivered after the handle has gone.
    state->ticks.deliver([weak = std::weak_ptr<TimerState>(state)] {
        const std::shared_ptr<TimerState> alive = weak.lock();
        if (!alive || !alive->valid)
            return;
        alive->valid = false;
        // A copy, so that the handler's captures outlive anything the handler itself tears down.
        const std::function<void()> handler = alive->handler;
        if (handler)
            handler();
    });
}

// An absolute time the kernel arms (a zero value would disarm the timer: the earliest instant stands in for it).
itimerspec expiryAt(const QDateTime& instant) {
    const qint64 milliseconds = std::max<qint64>(instant.toMSecsSinceEpoch(), 1);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    expiry.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
    return expiry;
}

// Without a timerfd (the process is out of descriptors) a QTimer waits instead, counting the time awake: it looks
// at the wall clock when it fires and waits again for the rest, so that it is never early, only late after a set of
// the clock or a suspend.
QTimer* fallbackTimer(QObject* owner, const std::shared_ptr<TimerState>& state) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const auto wait = [timer, state] {
        const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(state->fireDate);
        if (left <= 0)
            return false;
        timer->start(static_cast<int>(std::min<qint64>(left, INT_MAX)));
        return true;
    };
    QObject::connect(timer, &QTimer::timeout, timer, [state, wait] {
        if (state->valid && !wait())
            deliver(state);
    });
    if (!wait())
        timer->start(0);
    return timer;
}

} // namespace

QtTimers::QtTimers(ModalHold& hold) : owner_(std::make_unique<QObject>()), hold_(hold) {}

QtTimers::~QtTimers() = default;

std::unique_ptr<Timer> QtTimers::scheduleAt(const QDateTime& instant, std::function<void()> handler) {
    auto state = std::make_shared<TimerState>(hold_);
    state->handler = std::move(handler);
    state->fireDate = instant;

    const int descriptor = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        return std::make_unique<QtTimer>(-1, fallbackTimer(owner_.get(), state), std::move(state));
    const itimerspec expiry = expiryAt(instant);
    ::timerfd_settime(descriptor, TFD_TIMER_ABSTIME, &expiry, nullptr);
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, owner_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, descriptor, state] {
        std::uint64_t expirations = 0;
        if (::read(descriptor, &expirations, sizeof expirations) != sizeof expirations)
            return;
        notifier->setEnabled(false);
        if (state->valid)
            deliver(state);
    });
    return std::make_unique<QtTimer>(descriptor, notifier, std::move(state));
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
