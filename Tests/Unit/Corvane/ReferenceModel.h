#pragma once

#include "SequenceScript.h"
#include "SessionOrigin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

/// What a user can see of a session at one moment, beside the countdown's texts.
struct ObservedSession {
    bool active = false;
    std::optional<SessionOrigin> origin;
    /// The end of a timed session, in milliseconds since 1970.
    std::optional<qint64> end;
    /// The assertion types held, sorted.
    QStringList held;
    /// Closed-lid mode in force: the lease exists and the flag is set.
    bool closedLid = false;
    bool operator==(const ObservedSession&) const = default;
    /// One line for a failure message.
    QString toText() const;
};

/// The application as its description states it, ticking as it says: the countdown every second from the start of
/// a timed session, the safety tick every 10 s and the automation tick every 30 s from the launch, each counting the
/// time the machine is awake; the stop timer at the session's end; the window's answer from the local hour and
/// minute at each automation tick; workspace changes (applications, fullscreen windows, sound) evaluated at once.
/// A change of time (a set of the clock, a new zone, a resume) makes the automation look at once as well: a tick
/// could fall at that moment, and where the automation looks earlier than the next tick, what follows (a user's stop,
/// a cleared flag) happens to the session it started then, on both sides alike. It hears nothing else: not the
/// battery or the heat until a tick looks. A session that ends by itself (its time up, its process ended) lets the
/// automation look at once, for the same reason.
/// Every change of what it shows is kept with the time the machine was awake, the time in which a user sees it (a
/// set of the clock and a suspend move the wall clock only).
class ReferenceModel {
public:
    explicit ReferenceModel(const SequenceWorld& world);

    /// The launch: the automation evaluates.
    void launch();
    /// Time passes: every tick that falls due runs, in order.
    void pass(double seconds);
    /// The wall clock is set `seconds` forward or back; the automation looks.
    void stepClock(double seconds);
    /// The machine sleeps `seconds`: the wall clock runs on, the ticks' clock does not; at the resume the automation
    /// looks.
    void suspend(double seconds);
    /// The local zone has changed; the automation looks.
    void zoneChanged();

    /// Running on battery at `percent`, or on mains power when none.
    void setBattery(std::optional<int> percent) { battery_ = percent; }
    /// Serious or critical heat (true), or less.
    void setHot(bool hot) { hot_ = hot; }
    /// Application "A" runs, "B" runs, and which is in front ('A', 'B' or none); a workspace change.
    void setApplications(bool aRuns, bool bRuns, char front);
    /// A fullscreen window exists; a workspace change.
    void setFullscreen(bool fullscreen);
    /// Sound plays; a workspace change.
    void setSound(bool playing);
    /// Someone else clears the sleep-disable flag.
    void clearFlag();

    /// The duration menu: a manual session, open-ended without seconds.
    void userStart(std::optional<qint64> seconds);
    /// The stop command.
    void userStop();
    /// The extend command.
    void userExtend();
    /// A session that ends with a process.
    void startWhileProcess();
    /// That process ends.
    void processExited();

    /// What it shows now.
    ObservedSession observed() const;
    /// Every change of what it shows: the time awake in milliseconds, and what it showed from then on.
    const QList<std::pair<qint64, ObservedSession>>& timeline() const { return timeline_; }

private:
    void record();
    void safetyTick();
    void automationTick();
    void countdownTick();
    void evaluateAutomation();
    bool isWithinScheduledWindow() const;
    bool safetyReason() const;
    void startSession(SessionOrigin origin, std::optional<qint64> seconds, bool idleOnly, bool whileProcess);
    void stopSession();

    SequenceWorld world_;
    // The clocks, in milliseconds: the wall clock since 1970, the time awake since the launch.
    qint64 wall_ = 0;
    qint64 awake_ = 0;
    qint64 nextSafety_ = 0;
    qint64 nextAutomation_ = 0;
    std::optional<qint64> nextCountdown_;

    std::optional<int> battery_;
    bool hot_ = false;
    bool aRuns_ = false;
    bool bRuns_ = false;
    char front_ = 0;
    bool fullscreen_ = false;
    bool sound_ = false;

    QStringList held_;
    std::optional<SessionOrigin> origin_;
    std::optional<qint64> end_;
    bool idleOnly_ = false;
    bool whileProcess_ = false;
    bool lease_ = false;
    bool flag_ = false;

    QList<std::pair<qint64, ObservedSession>> timeline_;
};
