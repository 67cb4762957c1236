#include "SideBySide.h"

#include "DelegateHarness.h"
#include "ReferenceModel.h"
#include "StatusPresentation.h"
#include "ZoneScope.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// How much earlier or later the application may show what the reference shows: the automation's 30 s tick and a
// second's margin.
constexpr qint64 latency = 31'000;
// How long a flag cleared by someone else may stay cleared under a session: the safety tick's 10 s and a second.
constexpr qint64 safetyLatency = 11'000;
// Both sides live on this long after the script's last event, so that the reference's ticks have looked at it.
constexpr double epilogueSeconds = 2 * latency / 1000.0;
constexpr qint64 processId = 4242;
constexpr qint64 firstReadingDelay = 50;

qint64 milliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

QString awake(qint64 milliseconds) {
    return QStringLiteral("%1 s").arg(double(milliseconds) / 1000.0, 0, 'f', 3);
}

// The world outside the application, as both sides are told of it.
struct Environment {
    std::optional<int> battery;
    bool hot = false;
    bool aRuns = false;
    bool bRuns = false;
    char front = 0;
    bool fullscreen = false;
    bool sound = false;
};

// Changes the environment as the event says; true when the event was one of the workspace's (applications).
bool changeApplications(const SequenceEvent& event, Environment& environment) {
    const bool isA = event.argument == QLatin1String("A");
    if (event.verb == QLatin1String("launch")) {
        (isA ? environment.aRuns : environment.bRuns) = true;
    } else if (event.verb == QLatin1String("quit")) {
        (isA ? environment.aRuns : environment.bRuns) = false;
        if (environment.front == (isA ? 'A' : 'B'))
            environment.front = 0;
    } else if (event.verb == QLatin1String("front")) {
        environment.front = event.argument == QLatin1String("none") ? 0 : event.argument.at(0).toLatin1();
        if (environment.front == 'A')
            environment.aRuns = true;
        if (environment.front == 'B')
            environment.bRuns = true;
    } else {
        return false;
    }
    return true;
}

std::optional<qint64> startSeconds(const SequenceEvent& event) {
    if (event.argument == QLatin1String("open"))
        return std::nullopt;
    return qint64(event.number());
}

// What the reference showed over the run, and when the script's events happened, in time awake.
struct ReferenceRun {
    QList<std::pair<qint64, ObservedSession>> timeline;
    QList<qint64> events;
};

ReferenceRun runReference(const SequenceScript& script) {
    ReferenceModel model(script.world);
    Environment environment;
    ReferenceRun run;
    qint64 now = 0;
    model.launch();
    for (const SequenceEvent& event : script.events) {
        const QString& verb = event.verb;
        if (verb == QLatin1String("pass")) {
            model.pass(event.number());
            now += milliseconds(event.number());
            continue;
        }
        run.events.append(now);
        if (verb == QLatin1String("step")) {
            model.stepClock(event.number());
        } else if (verb == QLatin1String("suspend")) {
            model.suspend(event.number());
        } else if (verb == QLatin1String("zone")) {
            ZoneScope::switchTo(event.argument.toLatin1());
            model.zoneChanged();
        } else if (verb == QLatin1String("battery")) {
            model.setBattery(event.argument == QLatin1String("mains") ? std::nullopt
                                                                      : std::optional<int>(int(event.number())));
        } else if (verb == QLatin1String("thermal")) {
            model.setHot(event.argument == QLatin1String("serious") || event.argument == QLatin1String("critical"));
        } else if (changeApplications(event, environment)) {
            model.setApplications(environment.aRuns, environment.bRuns, environment.front);
        } else if (verb == QLatin1String("fullscreen")) {
            model.setFullscreen(event.argument == QLatin1String("on"));
        } else if (verb == QLatin1String("sound")) {
            model.setSound(event.argument == QLatin1String("on"));
        } else if (verb == QLatin1String("start")) {
            model.userStart(startSeconds(event));
        } else if (verb == QLatin1String("stop")) {
            model.userStop();
        } else if (verb == QLatin1String("extend")) {
            model.userExtend();
        } else if (verb == QLatin1String("while")) {
            model.startWhileProcess();
        } else if (verb == QLatin1String("exit")) {
            model.processExited();
        } else if (verb == QLatin1String("flag")) {
            model.clearFlag();
        }
    }
    // A latency longer than the application's, so that every state it shows near its end can be found.
    model.pass(epilogueSeconds + latency / 1000.0);
    run.timeline = model.timeline();
    return run;
}

// What the reference showed at `at`.
const ObservedSession& referenceAt(const ReferenceRun& run, qint64 at) {
    auto after = std::upper_bound(run.timeline.cbegin(), run.timeline.cend(), at,
                                  [](qint64 time, const auto& entry) { return time < entry.first; });
    return std::prev(after)->second;
}

// Whether the reference showed `seen` at some moment within the latency of `at`.
bool referenceShowedNear(const ReferenceRun& run, qint64 at, const ObservedSession& seen) {
    for (qsizetype index = 0; index < run.timeline.size(); ++index) {
        const qint64 from = run.timeline.at(index).first;
        const qint64 until =
            index + 1 < run.timeline.size() ? run.timeline.at(index + 1).first : std::numeric_limits<qint64>::max();
        if (until >= at - latency && from <= at + latency && run.timeline.at(index).second == seen)
            return true;
    }
    return false;
}

// Where the application is compared with a reference that has been quiet for the latency: the end of every
// passing of time, and the latency after each of the reference's changes. Quiet ahead as well, up to the next event:
// where the reference's own tick is about to change what it shows (a window's start or end, which the application
// meets on its minute and the reference at its next tick), the application may already show it.
bool quietAt(const ReferenceRun& run, qint64 at) {
    const auto nextEvent = std::upper_bound(run.events.cbegin(), run.events.cend(), at);
    const qint64 ahead = nextEvent == run.events.cend() ? at + latency : std::min(at + latency, *nextEvent);
    const auto within = [at](qint64 time) { return time > at - latency && time <= at; };
    return std::none_of(run.events.cbegin(), run.events.cend(), within) &&
           std::none_of(run.timeline.cbegin() + 1, run.timeline.cend(), [&within, at, ahead](const auto& entry) {
               return within(entry.first) || (entry.first > at && entry.first < ahead);
           });
}

// The application on the fake platform, driven by the script.
class ApplicationRun {
public:
    ApplicationRun(const SequenceScript& script, const ReferenceRun& reference)
        : script_(script), reference_(reference) {
        const SequenceWorld& world = script.world;
        FakePlatform& fake = h_.fake;
        fake.clock.setNow(world.start);
        fake.clock.timersFirst = world.timersFirst;
        fake.texts.texts.insert(QStringLiteral("state.on.whileProcess"), QStringLiteral("Awake while %1 runs"));
        MemorySettingsStore& settings = fake.settings;
        settings.setString(SettingsKey::launchBehavior, QStringLiteral("off"));
        settings.setBool(SettingsKey::scheduleEnabled, world.schedule);
        settings.setInteger(SettingsKey::scheduleStartHour, world.startHour);
        settings.setInteger(SettingsKey::scheduleStartMinute, world.startMinute);
        settings.setInteger(SettingsKey::scheduleEndHour, world.endHour);
        settings.setInteger(SettingsKey::scheduleEndMinute, world.endMinute);
        QList<AppWatchRule> rules;
        if (world.runningRule)
            rules.append({QStringLiteral("A"), QStringLiteral("A"), AppWatchCondition::running});
        if (world.frontmostRule)
            rules.append({QStringLiteral("B"), QStringLiteral("B"), AppWatchCondition::frontmost});
        if (!rules.isEmpty())
            SleepSettings(settings, fake.workspace).saveAppWatchRules(rules);
        settings.setBool(SettingsKey::preventClosedLidSleep, world.closedLid);
        settings.setBool(SettingsKey::stopOnLowBattery, world.stopOnLowBattery);
        settings.setInteger(SettingsKey::lowBatteryThreshold, world.threshold);
        settings.setBool(SettingsKey::preventWhileFullscreen, world.fullscreenTrigger);
        settings.setBool(SettingsKey::preventWhileAudio, world.soundTrigger);
        settings.setBool(SettingsKey::preventDisplay, world.kinds.contains(QStringLiteral("display")));
        settings.setBool(SettingsKey::preventIdle, world.kinds.contains(QStringLiteral("idle")));
        settings.setBool(SettingsKey::preventDisk, world.kinds.contains(QStringLiteral("disk")));
        settings.setBool(SettingsKey::showRemaining, world.showRemaining);
        for (const QString& kind : world.failing)
            fake.assertions.failures.insert(assertionTypeOfKind(kind), 5);
        fake.powerSources.setMains(100);
        // The power daemon's first answer takes a moment, as a round trip on the bus does.
        fake.powerSources.post = [this](std::function<void()> work) {
            h_.fake.clock.postAfter(double(firstReadingDelay) / 1000.0, std::move(work));
        };
        fake.clock.afterEachDelivery = [this] { sample(); };
    }

    std::optional<QString> run() {
        wallBase_ = h_.fake.clock.now();
        wallSegments_.append({0, wallBase_.toMSecsSinceEpoch()});
        h_.app().applicationDidFinishLaunching();
        h_.fake.clock.runQueued();
        sample();
        for (const SequenceEvent& event : script_.events) {
            if (event.verb == QLatin1String("pass"))
                pass(milliseconds(event.number()));
            else
                apply(event);
            if (failure_)
                return failure_;
        }
        pass(milliseconds(epilogueSeconds));
        return failure_;
    }

private:
    void pass(qint64 length) {
        const qint64 end = awake_ + length;
        // Paused at each instant the reference has been quiet for the latency, to compare there.
        QList<qint64> stops;
        for (auto entry = reference_.timeline.cbegin() + 1; entry != reference_.timeline.cend(); ++entry) {
            if (entry->first + latency > awake_ && entry->first + latency < end)
                stops.append(entry->first + latency);
        }
        stops.append(end);
        std::sort(stops.begin(), stops.end());
        for (const qint64 stop : std::as_const(stops)) {
            if (stop <= awake_)
                continue;
            moveTo(stop);
            if (quietAt(reference_, stop))
                compareSettled();
            if (failure_)
                return;
        }
    }

    void moveTo(qint64 at) {
        wallBase_ = h_.fake.clock.now();
        awakeBase_ = awake_;
        h_.fake.clock.advance(double(at - awake_) / 1000.0);
        awake_ = at;
        awakeBase_ = at;
        wallBase_ = h_.fake.clock.now();
    }

    void apply(const SequenceEvent& event) {
        ++inputsApplied_;
        FakePlatform& fake = h_.fake;
        AppDelegate& app = h_.app();
        const QString& verb = event.verb;
        wallBase_ = fake.clock.now();
        awakeBase_ = awake_;
        if (verb == QLatin1String("step")) {
            wallBase_ = wallBase_.addMSecs(milliseconds(event.number()));
            wallSegments_.append({awake_, wallBase_.toMSecsSinceEpoch()});
            fake.clock.stepClock(event.number());
        } else if (verb == QLatin1String("suspend")) {
            wallBase_ = wallBase_.addMSecs(milliseconds(event.number()));
            wallSegments_.append({awake_, wallBase_.toMSecsSinceEpoch()});
            fake.clock.suspend(event.number());
            if (script_.world.logind)
                fake.systemSleep.wake();
        } else if (verb == QLatin1String("zone")) {
            fake.clock.changeZone(event.argument.toLatin1());
        } else if (verb == QLatin1String("battery")) {
            if (event.argument == QLatin1String("mains"))
                fake.powerSources.setMains(100);
            else
                fake.powerSources.setBattery(int(event.number()));
            fake.powerSources.announce();
        } else if (verb == QLatin1String("thermal")) {
            fake.thermal.state = event.argument == QLatin1String("critical")  ? ThermalState::critical
                                 : event.argument == QLatin1String("serious") ? ThermalState::serious
                                 : event.argument == QLatin1String("fair")    ? ThermalState::fair
                                                                              : ThermalState::nominal;
        } else if (changeApplications(event, environment_)) {
            fake.workspace.running.clear();
            if (environment_.aRuns)
                fake.workspace.running.append({QStringLiteral("A"), QStringLiteral("A"), ActivationPolicy::regular});
            if (environment_.bRuns)
                fake.workspace.running.append({QStringLiteral("B"), QStringLiteral("B"), ActivationPolicy::regular});
            fake.workspace.frontmost.reset();
            if (environment_.front)
                fake.workspace.frontmost =
                    RunningApplication{QString(QLatin1Char(environment_.front)),
                                       QString(QLatin1Char(environment_.front)), ActivationPolicy::regular};
            fake.workspace.notify();
        } else if (verb == QLatin1String("fullscreen")) {
            fake.workspace.fullscreen = event.argument == QLatin1String("on");
            fake.workspace.notify();
        } else if (verb == QLatin1String("sound")) {
            fake.audio.playing =
                event.argument == QLatin1String("on") ? QStringList{QStringLiteral("Music")} : QStringList{};
            fake.audio.notify();
        } else if (verb == QLatin1String("start")) {
            const std::optional<qint64> seconds = startSeconds(event);
            app.start(seconds ? QVariant::fromValue<qint64>(*seconds) : QVariant());
        } else if (verb == QLatin1String("stop")) {
            app.stop();
        } else if (verb == QLatin1String("extend")) {
            app.extendThirtyMinutes();
        } else if (verb == QLatin1String("menu")) {
            menuOpen_ = event.argument == QLatin1String("open");
            h_.item().showMenu(menuOpen_);
        } else if (verb == QLatin1String("while")) {
            fake.processMonitor.names.insert(processId, QStringLiteral("make"));
            (void)app.startSleepPreventionWhileProcess(processId);
        } else if (verb == QLatin1String("exit")) {
            fake.processMonitor.end(processId);
        } else if (verb == QLatin1String("flag")) {
            h_.flag.state = ClosedLidPowerState::disabled;
            flagClearedAt_ = awake_;
        }
        fake.clock.runQueued();
        sample();
    }

    qint64 awakeNow() const { return awakeBase_ + wallBase_.msecsTo(h_.fake.clock.now()); }

    ObservedSession observed() const {
        const AppDelegate& app = *h_.delegate;
        ObservedSession seen;
        seen.active = !app.assertionIDs.isEmpty();
        seen.origin = app.sessionOrigin;
        if (app.endDate)
            seen.end = app.endDate->toMSecsSinceEpoch();
        seen.held = app.heldKinds();
        seen.held.sort();
        seen.closedLid = app.closedLidPowerEnabled();
        return seen;
    }

    // What the application shows after each of its handlers: a state the reference shows within the latency, and
    // the time left of a moment within the last second.
    void sample() {
        if (failure_)
            return;
        const qint64 at = awakeNow();
        const ObservedSession seen = observed();
        // Each state the application enters must be one the reference shows within the latency, unless the next
        // event comes sooner: the reference, waiting for its tick, may never have reached it.
        const bool entered = seen != shown_;
        shown_ = seen;
        const bool lasts =
            inputsApplied_ >= reference_.events.size() || reference_.events.at(inputsApplied_) > at + latency;
        if (entered && lasts && !referenceShowedNear(reference_, at, seen) && !flagNotSetAgainYet(at, seen)) {
            fail(at, QStringLiteral("the application shows %1, which the reference does not within %2 (it shows %3)")
                         .arg(seen.toText(), awake(latency), referenceAt(reference_, at).toText()));
            return;
        }
        checkCountdown(at, seen);
    }

    // A session the reference shows with the flag, whose flag someone cleared less than the safety tick ago. The
    // session may have begun earlier than the reference's (at once where the reference waits for its tick) or its
    // safety tick come later: the reference then never shows it without the flag, the application for a moment does.
    // Where the flag is not set again, the comparison after the quiet finds it.
    bool flagNotSetAgainYet(qint64 at, ObservedSession seen) const {
        if (!flagClearedAt_ || at - *flagClearedAt_ > safetyLatency || !seen.active || seen.closedLid)
            return false;
        seen.closedLid = true;
        return referenceShowedNear(reference_, at, seen);
    }

    // The seconds left, as the texts round them up, at the moments of the last second awake: where the clock
    // jumped in that second, on both sides of the jump.
    QList<qint64> secondsLeftInTheLastSecond(qint64 at, qint64 end) const {
        const auto secondsLeft = [end](qint64 wall) {
            const qint64 remaining = end - wall;
            return remaining <= 0 ? qint64(0) : (remaining + 999) / 1000;
        };
        QList<qint64> left;
        for (qsizetype index = 0; index < wallSegments_.size(); ++index) {
            const auto& [from, wallFrom] = wallSegments_.at(index);
            const qint64 until = index + 1 < wallSegments_.size() ? wallSegments_.at(index + 1).first : at;
            if (until < at - 1000 || from > at)
                continue;
            const qint64 first = wallFrom + (std::max(from, at - 1000) - from);
            const qint64 last = wallFrom + (std::min(until, at) - from);
            for (qint64 seconds = secondsLeft(last); seconds <= secondsLeft(first); ++seconds) {
                if (!left.contains(seconds))
                    left.append(seconds);
            }
        }
        return left;
    }

    void checkCountdown(qint64 at, const ObservedSession& seen) {
        const QList<qint64> left = seen.end ? secondsLeftInTheLastSecond(at, *seen.end) : QList<qint64>{};
        QStringList titles;
        if (script_.world.showRemaining && seen.active && seen.end) {
            for (const qint64 seconds : std::as_const(left))
                titles.append(QLatin1Char(' ') + StatusPresentation::compactRemainingText(seconds));
        } else {
            titles.append(QString());
        }
        const QString& title = h_.item().title;
        if (!titles.contains(title)) {
            fail(at, QStringLiteral("the icon shows \"%1\" where a moment of the last second shows \"%2\"")
                         .arg(title, titles.join(QStringLiteral("\" or \""))));
            return;
        }
        if (!menuOpen_ || !h_.item().hasFirstMenuItem())
            return;
        const QString line = h_.item().menu.items.first().title;
        const QString prefix = QStringLiteral("On, ");
        if (!line.startsWith(prefix))
            return;
        QStringList lines;
        for (const qint64 seconds : std::as_const(left))
            lines.append(h_.fake.texts.format(
                QStringLiteral("state.on.remaining"),
                QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))));
        if (!seen.active || !seen.end || !lines.contains(line))
            fail(at, QStringLiteral("the open menu shows \"%1\" where a moment of the last second shows \"%2\"")
                         .arg(line, lines.join(QStringLiteral("\" or \""))));
    }

    void compareSettled() {
        const ObservedSession seen = observed();
        const ObservedSession& expected = referenceAt(reference_, awake_);
        // Early by less than the latency: the reference's next change, at its tick, shows what the application
        // shows already (a window's minute met exactly, where the comparison's quiet ends at an event that changes
        // nothing).
        const auto next = std::upper_bound(reference_.timeline.cbegin(), reference_.timeline.cend(), awake_,
                                           [](qint64 time, const auto& entry) { return time < entry.first; });
        const bool early =
            next != reference_.timeline.cend() && next->first <= awake_ + latency && next->second == seen;
        if (seen != expected && !early)
            fail(awake_, QStringLiteral("after %1 of quiet the application shows %2 where the reference shows %3")
                             .arg(awake(latency), seen.toText(), expected.toText()));
    }

    void fail(qint64 at, const QString& what) {
        if (!failure_)
            failure_ = QStringLiteral("at %1 (%2 UTC): %3")
                           .arg(awake(at), h_.fake.clock.now().toUTC().toString(Qt::ISODateWithMs), what);
    }

    const SequenceScript& script_;
    const ReferenceRun& reference_;
    DelegateHarness h_;
    Environment environment_;
    bool menuOpen_ = false;
    // How many of the script's events other than time passing have been applied.
    qsizetype inputsApplied_ = 0;
    // What the application showed at the last sample.
    ObservedSession shown_;
    // When someone else last cleared the flag, in time awake.
    std::optional<qint64> flagClearedAt_;
    // Where the wall clock stood as the time awake went on: each jump of the clock begins a segment (time awake,
    // wall clock in milliseconds since 1970) in which both run together.
    QList<std::pair<qint64, qint64>> wallSegments_;
    // The time awake since the launch, in milliseconds (what a user sees happens in it), and the wall clock that went
    // with a moment of it.
    qint64 awake_ = 0;
    qint64 awakeBase_ = 0;
    QDateTime wallBase_;
    std::optional<QString> failure_;
};

} // namespace

std::optional<QString> disagreementSideBySide(const SequenceScript& script) {
    const ZoneScope zone(script.world.zone);
    const ReferenceRun reference = runReference(script);
    ZoneScope::switchTo(script.world.zone);
    return ApplicationRun(script, reference).run();
}

SequenceScript shrinkWhileDisagreeing(const SequenceScript& script) {
    SequenceScript shortest = script;
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (qsizetype index = shortest.events.size() - 1; index >= 0; --index) {
            SequenceScript candidate = shortest;
            candidate.events.removeAt(index);
            candidate = candidate.normalised();
            if (candidate.events.size() < shortest.events.size() && disagreementSideBySide(candidate)) {
                shortest = candidate;
                dropped = true;
                index = std::min(index, shortest.events.size());
            }
        }
    }
    return shortest;
}
