/*
 * Turns event sequences into one line of text and back, draws random ones from a seed, and spaces
 * them out so a model that only looks at its ticks can keep up with the application. random feeds
 * one seeded Draw through randomWorld and then randomEvent, so the same seed always yields the
 * same script. It then passes the result through normalised. toText writes the form that fromText
 * reads back. fromText starts from SequenceWorld's defaults with kinds emptied, so a word left out
 * keeps its default.
 */
#include "SequenceScript.h"

#include "SleepSettings.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <tuple>

namespace {

// Zones drawn for the world and for zone events; UTC has no changes of offset, so its transitions
// list is empty and such a world keeps its first random start.
const QList<QByteArray> zones{"Europe/Berlin",       "Europe/Helsinki", "America/New_York",
                              "Australia/Lord_Howe", "Asia/Kolkata",    "UTC"};

QString hourMinute(int hour, int minute) {
    // 9 and 5 give "9:05"; the hour is not padded.
    return QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
}

bool readHourMinute(const QString& text, int& hour, int& minute) {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool hourOk = false;
    bool minuteOk = false;
    // Anything but exactly two parts, or a part that is not a number, fails. There is no range
    // check, so "25:99" is accepted.
    if (parts.size() == 2) {
        hour = parts.at(0).toInt(&hourOk);
        minute = parts.at(1).toInt(&minuteOk);
    }
    return hourOk && minuteOk;
}

// A number of seconds as the script writes it: at most three decimals, none when whole.
QString seconds(double value) {
    // Trailing zeros and a bare point go. 12.5 prints as "12.500" and becomes "12.5". 100 prints
    // as "100.000"; its zeros before the point cannot reach the end, so only ".000" goes and "100"
    // remains.
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

class Draw {
public:
    explicit Draw(quint32 seed) : random_(seed) {}
    // Both bounds are included: between(1, 100) draws bounded(100), 0 to 99, and adds 1.
    int between(int low, int high) { return low + int(random_.bounded(quint32(high - low + 1))); }
    // True for 30 of the 100 equally likely values when percent is 30.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // seconds(0.1, 10) draws 100 plus 0 to 9900 ms, giving 0.1 to 10 s inclusive.
    double seconds(double low, double high) {
        // Whole milliseconds, as the clocks keep them.
        return double(qint64(low * 1000) + qint64(random_.bounded(quint64((high - low) * 1000) + 1))) / 1000.0;
    }
    template <typename T> const T& pick(const QList<T>& values) {
        // Uniform over positions, so a value listed twice is twice as likely.
        return values.at(between(0, int(values.size()) - 1));
    }

private:
    QRandomGenerator random_;
};

// A minute of the window: often in the hours the clocks move in, on the minutes that matter there.
std::pair<int, int> windowMinute(Draw& draw) {
    // Half the draws fall between 0:00 and 4:59, where 0 and 30 are listed twice. The list's last
    // entry takes a draw whether or not it is picked, which keeps the sequence of draws fixed.
    if (draw.chance(50))
        return {draw.between(0, 4), draw.pick(QList<int>{0, 0, 15, 30, 30, 45, 59, draw.between(0, 59)})};
    return {draw.between(0, 23), draw.between(0, 59)};
}

SequenceWorld randomWorld(Draw& draw) {
    SequenceWorld world;
    world.zone = draw.pick(zones);
    const QTimeZone zone(world.zone);
    const QDateTime yearStart(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // A random whole second within the 365 days from 1 January 2026, UTC.
    world.start = yearStart.addSecs(qint64(draw.between(0, 364)) * 86400 + draw.between(0, 86399));
    // Half the worlds start within three hours before one of the zone's changes of offset.
    const QTimeZone::OffsetDataList transitions =
        zone.transitions(yearStart, QDateTime(QDate(2026, 12, 31), QTime(0, 0), Qt::UTC));
    if (!transitions.isEmpty() && draw.chance(50))
        world.start = draw.pick(transitions).atUtc.addSecs(-draw.between(60, 3 * 3600));
    world.logind = draw.chance(50);
    world.timersFirst = draw.chance(50);
    world.schedule = draw.chance(70);
    std::tie(world.startHour, world.startMinute) = windowMinute(draw);
    std::tie(world.endHour, world.endMinute) = windowMinute(draw);
    // About one world in twenty gets an empty window, with end equal to start.
    if (draw.chance(5))
        std::tie(world.endHour, world.endMinute) = std::pair{world.startHour, world.startMinute};
    world.runningRule = draw.chance(40);
    world.frontmostRule = draw.chance(30);
    world.closedLid = draw.chance(40);
    world.stopOnLowBattery = draw.chance(70);
    world.threshold = draw.between(10, 40);
    world.fullscreenTrigger = draw.chance(30);
    world.soundTrigger = draw.chance(30);
    world.kinds.clear();
    // Each kind is kept with a 75% chance, so all three can be absent; a session then holds idle
    // alone.
    for (const QString& kind : {QStringLiteral("display"), QStringLiteral("idle"), QStringLiteral("disk")}) {
        if (draw.chance(75))
            world.kinds.append(kind);
    }
    world.showRemaining = draw.chance(85);
    for (const QString& kind : {QStringLiteral("display"), QStringLiteral("idle"), QStringLiteral("disk")}) {
        // Each kind fails with an 8% chance, for the whole run.
        if (draw.chance(8))
            world.failing.append(kind);
    }
    return world;
}

SequenceEvent randomEvent(Draw& draw) {
    // One draw picks the event by range: 1–36 pass, 37–41 step, 42–45 zone, 46–49 suspend, 50–56
    // battery, 57–61 thermal, 62–71 applications, 72–77 fullscreen or sound, 78–83 start, 84–87
    // stop, 88–89 extend, 90–94 menu, 95–98 while or exit, 99–100 flag.
    const int kind = draw.between(1, 100);
    const auto event = [](const char* verb, const QString& argument = {}) {
        return SequenceEvent{QString::fromLatin1(verb), argument};
    };
    if (kind <= 36) {
        const int length = draw.between(1, 100);
        // Of passes, 45% last up to 10 s, 43% from 10 s to 5 minutes, and 12% up to 2 hours.
        const double passed = length <= 45   ? draw.seconds(0.1, 10)
                              : length <= 88 ? draw.seconds(10, 300)
                                             : draw.seconds(300, 2 * 3600);
        return event("pass", seconds(passed));
    }
    if (kind <= 41) {
        // Steps go forward or back with equal chance; 30% are short, up to 10 s.
        const double by = draw.chance(30) ? draw.seconds(0.5, 10) : draw.seconds(10, 2 * 3600);
        return event("step", seconds(draw.chance(50) ? by : -by));
    }
    if (kind <= 45)
        return event("zone", QString::fromLatin1(draw.pick(zones)));
    if (kind <= 49)
        return event("suspend", seconds(draw.seconds(10, 3 * 3600)));
    if (kind <= 56)
        return event("battery", draw.chance(25) ? QStringLiteral("mains") : QString::number(draw.between(1, 100)));
    if (kind <= 61)
        return event("thermal", draw.pick(QStringList{"nominal", "fair", "serious", "critical"}));
    if (kind <= 71) {
        const char* verb = draw.pick(QList<const char*>{"launch", "quit", "front"});
        // The third choice is "none" for front and a second "A" otherwise, so launch and quit name
        // A twice as often as B.
        return event(verb, draw.pick(QStringList{"A", "B", QString::fromLatin1(verb) == "front" ? "none" : "A"}));
    }
    if (kind <= 77)
        return event(draw.chance(50) ? "fullscreen" : "sound", draw.chance(50) ? "on" : "off");
    if (kind <= 83)
        return event("start",
                     draw.pick(QStringList{"open", "1800", "3600", "7200", QString::number(draw.between(1, 600) * 60),
                                           QString::number(draw.between(1, 5) * 60)}));
    if (kind <= 87)
        return event("stop");
    if (kind <= 89)
        return event("extend");
    if (kind <= 94)
        return event("menu", draw.chance(50) ? "open" : "close");
    if (kind <= 98)
        return event(draw.chance(50) ? "while" : "exit");
    return event("flag", QStringLiteral("cleared"));
}

} // namespace

QString assertionTypeOfKind(const QString& kind) {
    // Any other name, "idle" included, maps to the system-sleep type.
    if (kind == QLatin1String("display"))
        return AssertionType::preventUserIdleDisplaySleep;
    if (kind == QLatin1String("disk"))
        return AssertionType::preventDiskIdle;
    return AssertionType::preventUserIdleSystemSleep;
}

QString SequenceScript::toText() const {
    // The start is written in UTC to whole seconds. Zone, start and kinds are always written;
    // every other setting appears only when it differs from SequenceWorld's default.
    QStringList words{QStringLiteral("zone=") + QString::fromLatin1(world.zone),
                      QStringLiteral("start=") + world.start.toUTC().toString(Qt::ISODate)};
    if (world.logind)
        words.append(QStringLiteral("logind"));
    if (world.timersFirst)
        words.append(QStringLiteral("timersFirst"));
    if (world.schedule)
        words.append(
            QStringLiteral("schedule=%1-%2")
                .arg(hourMinute(world.startHour, world.startMinute), hourMinute(world.endHour, world.endMinute)));
    if (world.runningRule)
        words.append(QStringLiteral("running"));
    if (world.frontmostRule)
        words.append(QStringLiteral("frontmost"));
    if (world.closedLid)
        words.append(QStringLiteral("closedLid"));
    if (world.stopOnLowBattery)
        words.append(QStringLiteral("battery=%1").arg(world.threshold));
    if (world.fullscreenTrigger)
        words.append(QStringLiteral("fullscreen"));
    if (world.soundTrigger)
        words.append(QStringLiteral("sound"));
    words.append(QStringLiteral("kinds=") + world.kinds.join(QLatin1Char(',')));
    if (!world.showRemaining)
        words.append(QStringLiteral("noRemaining"));
    if (!world.failing.isEmpty())
        words.append(QStringLiteral("failing=") + world.failing.join(QLatin1Char(',')));
    QStringList happenings;
    for (const SequenceEvent& event : events)
        happenings.append(event.argument.isEmpty() ? event.verb : event.verb + QLatin1Char(' ') + event.argument);
    return words.join(QLatin1Char(' ')) + QStringLiteral(" | ") + happenings.join(QStringLiteral("; "));
}

std::optional<SequenceScript> SequenceScript::fromText(const QString& text) {
    // Without the " | " separator the text is not a script.
    const qsizetype bar = text.indexOf(QStringLiteral(" | "));
    if (bar < 0)
        return std::nullopt;
    SequenceScript script;
    SequenceWorld& world = script.world;
    // kinds starts empty, so a text without a kinds word yields no chosen kinds.
    world.kinds.clear();
    for (const QString& word : text.left(bar).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The key is everything before the first "=" and the value everything after, so a word
        // without "=" has an empty value.
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        if (key == QLatin1String("zone"))
            world.zone = value.toLatin1();
        else if (key == QLatin1String("start"))
            world.start = QDateTime::fromString(value, Qt::ISODate).toUTC();
        else if (key == QLatin1String("logind"))
            world.logind = true;
        else if (key == QLatin1String("timersFirst"))
            world.timersFirst = true;
        else if (key == QLatin1String("schedule")) {
            world.schedule = true;
            // Both halves around the "-" must read as hour and minute, or the whole script is
            // rejected.
            if (!readHourMinute(value.section(QLatin1Char('-'), 0, 0), world.startHour, world.startMinute) ||
                !readHourMinute(value.section(QLatin1Char('-'), 1), world.endHour, world.endMinute))
                return std::nullopt;
        } else if (key == QLatin1String("running"))
            world.runningRule = true;
        else if (key == QLatin1String("frontmost"))
            world.frontmostRule = true;
        else if (key == QLatin1String("closedLid"))
            world.closedLid = true;
        else if (key == QLatin1String("battery")) {
            world.stopOnLowBattery = true;
            // A threshold that is not a number reads as 0, as QString::toInt gives.
            world.threshold = value.toInt();
        } else if (key == QLatin1String("fullscreen"))
            world.fullscreenTrigger = true;
        else if (key == QLatin1String("sound"))
            world.soundTrigger = true;
        else if (key == QLatin1String("kinds"))
            world.kinds = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (key == QLatin1String("noRemaining"))
            world.showRemaining = false;
        else if (key == QLatin1String("failing"))
            world.failing = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            return std::nullopt;
    }
    // Only an unreadable start fails here; a text with no start word keeps the default start.
    if (!world.start.isValid())
        return std::nullopt;
    for (const QString& happening : text.mid(bar + 3).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const QString trimmed = happening.trimmed();
        // The verb is the first word and the argument the rest, spaces included; "stop" gets an
        // empty argument.
        script.events.append({trimmed.section(QLatin1Char(' '), 0, 0), trimmed.section(QLatin1Char(' '), 1)});
    }
    return script;
}

SequenceScript SequenceScript::random(quint32 seed) {
    Draw draw(seed);
    SequenceScript script;
    script.world = randomWorld(draw);
    // 8 to 30 events before normalising, which may add passes between them.
    const int count = draw.between(8, 30);
    for (int index = 0; index < count; ++index)
        script.events.append(randomEvent(draw));
    return script.normalised();
}

SequenceScript SequenceScript::normalised() const {
    SequenceScript script{world, {}};
    // Seconds of time passing since the last event of any other kind, and since the clock last jumped.
    double quiet = 1e9;
    double sinceJump = 1e9;
    const auto wait = [&script, &quiet, &sinceJump](double seconds) {
        // Added waits keep all three decimals, for example "11.000", unlike the trimmed form
        // random events use.
        script.events.append({QStringLiteral("pass"), QString::number(seconds, 'f', 3)});
        quiet += seconds;
        sinceJump += seconds;
    };
    for (const SequenceEvent& event : events) {
        const QString& verb = event.verb;
        if (verb == QLatin1String("pass")) {
            script.events.append(event);
            // A pass adds its seconds to both counters and resets neither; a non-numeric argument
            // counts as 0.
            quiet += event.number();
            sinceJump += event.number();
            continue;
        }
        // Both sides must extend the same session: the reference's ticks see a session's end up to 10 s after the
        // application does (a set of the clock, a safety rule), and an extension in between would keep one session
        // that the other has ended.
        if (verb == QLatin1String("extend") && quiet < 11)
            wait(11 - quiet);
        // A session's end and a safety rule end a session for good, and the reference sees the battery, the heat
        // and where the clock stands only at its ticks: what it would act on must last until they have looked, or
        // one side ends a session the other never sees a reason to end.
        if ((verb == QLatin1String("battery") || verb == QLatin1String("thermal")) && quiet < 31)
            wait(31 - quiet);
        // Waits add to both counters before the next check reads them. An extend 3 s after a stop
        // gets "pass 8.000". For a zone, then pass 5, then stop, then step: stop reset quiet but
        // not sinceJump, which is 5, so "pass 26.000" goes in before the step.
        const bool jump =
            verb == QLatin1String("step") || verb == QLatin1String("suspend") || verb == QLatin1String("zone");
        if (jump && sinceJump < 31)
            wait(31 - sinceJump);
        script.events.append(event);
        // Every event but a pass resets quiet; only a jump resets sinceJump.
        quiet = 0;
        if (jump)
            sinceJump = 0;
    }
    return script;
}
