#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The world a sequence of events runs in: where and when it starts, the settings, how the system tells of a
/// resume, and which kinds of assertion fail. Everything else starts quiet: mains power, nominal heat, no
/// application, window or sound.
struct SequenceWorld {
    QByteArray zone = "UTC";
    QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    /// logind announces resumes (besides the kernel's word that the clock jumped).
    bool logind = false;
    /// After a jump of the clock, the timers it made due fire before the change is told.
    bool timersFirst = false;
    bool schedule = false;
    int startHour = 9;
    int startMinute = 0;
    int endHour = 17;
    int endMinute = 0;
    /// A rule for application "A" while it runs.
    bool runningRule = false;
    /// A rule for application "B" while it is in front.
    bool frontmostRule = false;
    bool closedLid = false;
    bool stopOnLowBattery = false;
    int threshold = 20;
    bool fullscreenTrigger = false;
    bool soundTrigger = false;
    /// The kinds chosen in the settings: "display", "idle", "disk".
    QStringList kinds{QStringLiteral("display"), QStringLiteral("idle"), QStringLiteral("disk")};
    bool showRemaining = true;
    /// The kinds whose assertions cannot be taken, all along (a failure that comes or goes between two starts would
    /// make the two sides hold different kinds only because they started at different moments).
    QStringList failing;
};

/// The assertion type of a kind as the settings name it ("display", "idle", "disk").
QString assertionTypeOfKind(const QString& kind);

/// One thing that happens: its verb and its argument, as written ("pass 30", "zone Europe/Helsinki", "stop").
struct SequenceEvent {
    QString verb;
    QString argument;
    /// The argument as a number (seconds, percent), where it is one.
    double number() const { return argument.toDouble(); }
    bool operator==(const SequenceEvent&) const = default;
};

/// A world and what happens in it, in order.
struct SequenceScript {
    SequenceWorld world;
    QList<SequenceEvent> events;

    /// The one-line text form: the world's words, " | ", the events separated by "; ".
    QString toText() const;
    /// Reads the text form; nothing when a word is not understood.
    static std::optional<SequenceScript> fromText(const QString& text);
    /// A random script from `seed`, as the differential test draws them: worlds near daylight-saving nights and
    /// windows around them, events of every kind.
    static SequenceScript random(quint32 seed);
    /// The script as a run needs it, where the reference's ticks would miss what the application hears at once: an
    /// extension comes only after 11 s without another event, a change of the battery or the heat only after 31 s
    /// without one, and the clock jumps (set, suspended, zone) at most once in 31 s. Time passing is added where
    /// needed.
    SequenceScript normalised() const;
};
