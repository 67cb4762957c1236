// Sessions bound to the life of another process, and catching up after the machine woke from suspend.

#include "AppDelegate.h"

Status AppDelegate::startSleepPreventionWhileProcess(qint64 pid) {
    // The watch is made first: a process that cannot be watched leaves the running session as it is.
    const std::weak_ptr<int> alive = lifetime_;
    Result<std::unique_ptr<ProcessWatch>> watch = platform_.processMonitor.watchProcess(pid, [this, alive] {
        if (!alive.expired())
            stop();
    });
    if (!watch)
        return Error{watch.error().domain, watch.error().code,
                     platform_.texts.format(QStringLiteral("error.process"), QString::number(pid))};

    QString name = platform_.processMonitor.processName(pid);
    if (name.isEmpty())
        name = QString::number(pid);
    beginSession(SessionOrigin::manual, std::nullopt, Requester::outside, std::move(watch.value()), name, pid);
    if (assertionIDs.isEmpty())
        return Error{QStringLiteral("Corvane.PowerAssertion"), 0,
                     platform_.texts.format(QStringLiteral("error.assertion"), applicationName())};
    return {};
}

void AppDelegate::observeSessionState(std::function<void()> observer) {
    sessionStateObserver_ = std::move(observer);
}

void AppDelegate::systemDidWake() {
    // The timers count time awake only. The lease first, aged by the suspend: the safety tick refreshes it (or
    // ends closed-lid mode when a safety rule now applies); then a timed session whose end passed during the
    // suspend ends now; then the automation looks at the applications and the schedule as they are now.
    standaloneSafetyTick();
    countdownTick();
    automationTick();
}
