/*
 * Simulates the application's session logic on two clocks, the wall clock and the time awake, so a
 * test can compare its timeline with the real application's. Each public event method changes the
 * state and, for changes the automation hears, runs evaluateAutomation; it then calls record.
 * record appends to the timeline only when observed() differs from the last entry. pass drives the
 * ticks in order of due time. Only startSession and stopSession change held_ and lease_, and
 * startSession always ends the previous session first.
 */
#include "ReferenceModel.h"

#include "SleepSettings.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 second = 1000;

// Rounds to the nearest millisecond, so 0.1234 s gives 123 and 2.5 s gives 2500.
qint64 milliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

} // namespace

QString ObservedSession::toText() const {
    if (!active)
        return closedLid ? QStringLiteral("no session, closed-lid flag set") : QStringLiteral("no session");
    // For an active session the words are its origin, its end in UTC ISO form or open-ended, the
    // held types joined by commas, and closed-lid when set.
    QStringList words{origin == SessionOrigin::automation ? QStringLiteral("automation") : QStringLiteral("manual")};
    words.append(end ? QStringLiteral("until ") +
                           QDateTime::fromMSecsSinceEpoch(*end, Qt::UTC).toString(Qt::ISODateWithMs)
                     : QStringLiteral("open-ended"));
    words.append(QStringLiteral("holding ") + held.join(QLatin1Char(',')));
    if (closedLid)
        words.append(QStringLiteral("closed-lid"));
    return words.join(QLatin1Char(' '));
}

ReferenceModel::ReferenceModel(const SequenceWorld& world)
    : world_(world), wall_(world.start.toMSecsSinceEpoch()), nextSafety_(10 * second), nextAutomation_(30 * second) {}

void ReferenceModel::launch() {
    evaluateAutomation();
    record();
}

void ReferenceModel::pass(double seconds) {
    // Ticks are scheduled on the awake clock, so the target is measured there; inside the loop the
    // wall clock moves by the same amounts.
    const qint64 target = awake_ + milliseconds(seconds);
    for (;;) {
        // The stop timer fires when the wall clock reaches the end, the others at their ticks.
        std::optional<qint64> stopAt;
        if (end_)
            stopAt = awake_ + std::max<qint64>(0, *end_ - wall_);
        qint64 next = std::min(nextSafety_, nextAutomation_);
        if (nextCountdown_)
            next = std::min(next, *nextCountdown_);
        if (stopAt)
            next = std::min(next, *stopAt);
        // A tick due exactly at the target still runs; only a later one ends the loop.
        if (next > target)
            break;
        wall_ += next - awake_;
        awake_ = next;
        // One timer runs per iteration, in this order when several are due together: stop timer,
        // countdown, safety, automation. At 30 s awake the safety tick runs and moves to 40 s, so
        // the next iteration picks the automation tick at the same 30 s.
        if (stopAt && next == *stopAt) {
            stopSession();
            // Recording before the automation looks keeps the ended session as its own timeline
            // entry, even when a new one starts at the same moment.
            record();
            evaluateAutomation();
        } else if (nextCountdown_ && next == *nextCountdown_) {
            *nextCountdown_ += second;
            countdownTick();
        } else if (next == nextSafety_) {
            nextSafety_ += 10 * second;
            safetyTick();
        } else {
            nextAutomation_ += 30 * second;
            automationTick();
        }
        record();
    }
    // The rest of the time up to the target passes with no tick due.
    wall_ += target - awake_;
    awake_ = target;
}

void ReferenceModel::stepClock(double seconds) {
    wall_ += milliseconds(seconds);
    evaluateAutomation();
    record();
}

// Identical to stepClock: the awake clock, and every tick with it, stands still. After the resume,
// pass recomputes the stop timer from the wall clock, so an end already passed falls due at once.
void ReferenceModel::suspend(double seconds) {
    wall_ += milliseconds(seconds);
    evaluateAutomation();
    record();
}

void ReferenceModel::zoneChanged() {
    evaluateAutomation();
    record();
}

void ReferenceModel::setApplications(bool aRuns, bool bRuns, char front) {
    aRuns_ = aRuns;
    bRuns_ = bRuns;
    front_ = front;
    evaluateAutomation();
    record();
}

void ReferenceModel::setFullscreen(bool fullscreen) {
    fullscreen_ = fullscreen;
    evaluateAutomation();
    record();
}

void ReferenceModel::setSound(bool playing) {
    sound_ = playing;
    evaluateAutomation();
    record();
}

// Only the observed closedLid turns false; the lease stays, and the next safety tick sets the flag
// again.
void ReferenceModel::clearFlag() {
    flag_ = false;
    record();
}

void ReferenceModel::userStart(std::optional<qint64> seconds) {
    startSession(SessionOrigin::manual, seconds, false, false);
    record();
}

void ReferenceModel::userStop() {
    stopSession();
    record();
}

void ReferenceModel::userExtend() {
    // Only a timed session is extended, by 30 minutes; an open-ended one stays as it is.
    if (end_)
        *end_ += 1800 * second;
    record();
}

void ReferenceModel::startWhileProcess() {
    startSession(SessionOrigin::manual, std::nullopt, false, true);
    record();
}

void ReferenceModel::processExited() {
    // Only a session started by startWhileProcess ends here. Otherwise nothing changes, and the
    // final record adds no entry.
    if (whileProcess_) {
        stopSession();
        record();
        evaluateAutomation();
    }
    record();
}

ObservedSession ReferenceModel::observed() const {
    ObservedSession seen;
    seen.active = !held_.isEmpty();
    seen.origin = origin_;
    seen.end = end_;
    seen.held = held_;
    seen.held.sort();
    // Both are needed: after clearFlag the lease remains, but this shows false until a safety
    // tick.
    seen.closedLid = lease_ && flag_;
    return seen;
}

void ReferenceModel::record() {
    const ObservedSession now = observed();
    if (timeline_.isEmpty() || timeline_.constLast().second != now)
        timeline_.append({awake_, now});
}

void ReferenceModel::safetyTick() {
    // Without a lease the safety tick does nothing. So here a battery or heat reason ends a
    // session only in closed-lid mode; evaluateAutomation's own check ends automation sessions.
    if (!lease_)
        return;
    if (safetyReason()) {
        stopSession();
        return;
    }
    // The heartbeat; a flag cleared by someone else is set again.
    flag_ = true;
}

void ReferenceModel::automationTick() {
    evaluateAutomation();
}

void ReferenceModel::countdownTick() {
    if (end_ && *end_ <= wall_) {
        stopSession();
        record();
        evaluateAutomation();
    }
}

bool ReferenceModel::safetyReason() const {
    // A battery level counts only on battery power and at or below the threshold (20 with
    // threshold 20 is a reason); heat counts whatever the settings say.
    return (world_.stopOnLowBattery && battery_ && *battery_ <= world_.threshold) || hot_;
}

bool ReferenceModel::isWithinScheduledWindow() const {
    if (!world_.schedule)
        return false;
    // The window is judged in whole local minutes of the wall clock, so a zone change or a clock
    // step can move a session in or out of it.
    const QTime local = QDateTime::fromMSecsSinceEpoch(wall_, Qt::LocalTime).time();
    const int now = local.hour() * 60 + local.minute();
    const int start = world_.startHour * 60 + world_.startMinute;
    const int end = world_.endHour * 60 + world_.endMinute;
    // Equal start and end make an empty window. Start after end wraps midnight: for 22:00–6:00,
    // 23:30 (1410) is inside since 1410 ≥ 1320, 5:00 (300) since 300 < 360, and 12:00 is outside.
    if (start == end)
        return false;
    if (start < end)
        return start <= now && now < end;
    return now >= start || now < end;
}

void ReferenceModel::evaluateAutomation() {
    // A manual session is never touched here; origin_ is set only while a session is held, so with
    // no session this check passes.
    if (origin_ == SessionOrigin::manual)
        return;
    const bool window = isWithinScheduledWindow();
    const bool rules = (world_.runningRule && aRuns_) || (world_.frontmostRule && front_ == 'B');
    const bool fullscreen = world_.fullscreenTrigger && fullscreen_;
    const bool sound = world_.soundTrigger && sound_;
    // Sound alone keeps only idle sleep away.
    const bool idleOnly = !window && !rules && !fullscreen && sound;
    const bool wanted = (window || rules || fullscreen || sound) && !safetyReason();
    // A held automation session ends when no longer wanted and restarts when it switches between
    // idle-only and full, so its held kinds follow. Any other held session stays.
    if (!held_.isEmpty()) {
        if (origin_ == SessionOrigin::automation && !wanted)
            stopSession();
        else if (origin_ == SessionOrigin::automation && idleOnly != idleOnly_)
            startSession(SessionOrigin::automation, std::nullopt, idleOnly, false);
        return;
    }
    if (wanted)
        startSession(SessionOrigin::automation, std::nullopt, idleOnly, false);
}

void ReferenceModel::startSession(SessionOrigin origin, std::optional<qint64> seconds, bool idleOnly,
                                  bool whileProcess) {
    // Ending the current session first clears its lease, flag and countdown before the new one is
    // set.
    stopSession();
    QStringList kinds;
    if (!idleOnly) {
        for (const QString& kind : {QStringLiteral("display"), QStringLiteral("idle"), QStringLiteral("disk")}) {
            if (world_.kinds.contains(kind))
                kinds.append(kind);
        }
    }
    // A session always keeps idle sleep away, whatever else it was asked to hold.
    if (kinds.isEmpty())
        kinds.append(QStringLiteral("idle"));
    for (const QString& kind : std::as_const(kinds)) {
        if (!world_.failing.contains(kind))
            held_.append(assertionTypeOfKind(kind));
    }
    // When every chosen kind fails there is no session: origin, end and lease stay cleared, so
    // observed() reports none.
    if (held_.isEmpty())
        return;
    // Only a full session in a closed-lid world takes the lease; an idle-only one never does.
    if (world_.closedLid && !idleOnly) {
        lease_ = true;
        flag_ = true;
    }
    origin_ = origin;
    idleOnly_ = idleOnly;
    whileProcess_ = whileProcess;
    if (seconds) {
        // The end sits on the wall clock, the countdown on the awake clock. A 1800 s start at
        // 10:00:00 ends at 10:30:00 wall time, with the first countdown tick 1 s awake later.
        end_ = wall_ + *seconds * second;
        nextCountdown_ = awake_ + second;
    }
}

void ReferenceModel::stopSession() {
    if (lease_) {
        lease_ = false;
        flag_ = false;
    }
    held_.clear();
    origin_.reset();
    end_.reset();
    nextCountdown_.reset();
    idleOnly_ = false;
    whileProcess_ = false;
}
