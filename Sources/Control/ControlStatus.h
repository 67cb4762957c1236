#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TextCatalog;

/// The running instance's state as its control interface shows it.
struct ControlStatus {
    /// A session runs.
    bool active = false;
    /// The end of a timed session in whole seconds since 1970 (the second it falls in); 0 when open-ended or none.
    qint64 endTime = 0;
    /// "manual", "automation", or empty when no session runs.
    QString origin;
    /// The machine is kept awake with its lid closed as well.
    bool closedLid = false;
    /// The last closed-lid problem, or empty.
    QString notice;
    /// The process whose life bounds the session: its id (0 when none) and its name.
    qint64 pid = 0;
    QString process;
    /// The kinds the session holds ("display", "system", "disk"), in the order they were taken.
    QStringList held;
    /// The kinds the session lacks, each with the line that says why, in the instance's language.
    QMap<QString, QString> missing;

    bool operator==(const ControlStatus&) const = default;

    /// The state from the interface's properties by name; missing or mistyped entries keep their defaults.
    static ControlStatus fromProperties(const QVariantMap& properties);
    /// The properties by name, as the interface publishes them.
    QVariantMap properties() const;
    /// The Missing property's value: kind to line.
    QVariantMap missingProperty() const;
    /// One line per kind the session lacks, in the words of `texts` (never the instance's lines, whose language
    /// need not be the reader's).
    QStringList missingLines(const TextCatalog& texts) const;
    /// The names of the properties whose values differ from `other`'s.
    QStringList changedSince(const ControlStatus& other) const;

    /// Whole seconds left of a timed session at `now`, at least 0; none when not timed.
    std::optional<qint64> secondsLeft(const QDateTime& now) const;
    /// One line for people: state and time left, who started it, closed-lid mode, the kinds held and lacking, and the
    /// notice if any.
    QString line(const TextCatalog& texts, const QDateTime& now) const;
    /// One JSON object for scripts, compact, on one line.
    QByteArray json(const QDateTime& now) const;
};
