// Sessions bound to the life of another process, and catching up when the clock jumped: the machine woke from
// suspend, the clock was set or the time zone changed.

#include "AppDelegate.h"

Status AppDelegate::startSleepPreventionWhileProcess(qint64 pid) {
    // The watch is made first: a process that cannot be watched leaves the running session as it is.
    const std::weak_ptr<int> alive = lifetime_;
    Result<std::unique_ptr<ProcessWatch>> watch = platform_.processMonitor.watchProcess(pid, [this, alive] {
        if (!alive.expired())
            asOneHandler([this] { sessionEndedByItself(); });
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

void AppDelegate::timeDidChange() {
    // The lease first: the watchdog judges its age on the wall clock, so a clock set forward (or a suspend) makes
    // it look stale until it is refreshed; the safety tick refreshes it (or ends closed-lid mode when a safety rule
    // now applies) and counts its next 10 seconds from now. Then a timed session whose end has passed ends, or shows
    // the time left as it is now; then the automation looks at the schedule in the local time of now.
    standaloneSafetyTick();
    countdownTick();
    automationTick();
}
