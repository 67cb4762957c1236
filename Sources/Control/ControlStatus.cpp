/*
 * Holds the session state that the running instance publishes as bus properties, and turns it into
 * what the command line prints. On the serving side, properties gives the full map and
 * changedSince compares two snapshots so that only the changed names are signalled. On the reading
 * side, fromProperties rebuilds a status from a property map. That status is then formatted either
 * as a line in the catalog's words or as compact JSON, and both compute the time left against a
 * caller-given now.
 */
#include "ControlStatus.h"

#include "StatusPresentation.h"
#include "TextCatalog.h"

#include <QDBusArgument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace {

// The property names on the bus. properties, fromProperties and changedSince all key on these, so
// each must match the name ControlService declares with Q_PROPERTY.
const QString activeName = QStringLiteral("Active");
const QString endTimeName = QStringLiteral("EndTime");
const QString originName = QStringLiteral("Origin");
const QString closedLidName = QStringLiteral("ClosedLid");
const QString noticeName = QStringLiteral("Notice");
const QString processIdName = QStringLiteral("ProcessId");
const QString processName = QStringLiteral("Process");
const QString heldName = QStringLiteral("Held");
const QString missingName = QStringLiteral("Missing");

// The kinds that have their own text in the catalog. Any other kind is passed through unchanged.
bool knownKind(const QString& kind) {
    return kind == QLatin1String("display") || kind == QLatin1String("system") || kind == QLatin1String("disk");
}

// A kind's name in the words of `texts`; a kind this side does not know is shown as the instance named it.
QString kindText(const TextCatalog& texts, const QString& kind) {
    return knownKind(kind) ? texts.text(QStringLiteral("control.status.kind.") + kind) : kind;
}

// Positive remainders round up: 1001 ms gives 2 and 1000 gives 1. For negatives, division
// truncates toward zero and the remainder is not positive, so -1500 gives -1, which secondsLeft
// clamps to 0.
qint64 wholeSecondsRoundedUp(qint64 milliseconds) {
    return milliseconds / 1000 + (milliseconds % 1000 > 0 ? 1 : 0);
}

// Minutes and seconds, as the tray's menu shows them, up to two days; beyond, days and the time of day left, so that
// an end months or centuries away still reads.
QString remainingText(const TextCatalog& texts, qint64 seconds) {
    constexpr qint64 day = 24 * 60 * 60;
    // Example: 200000 seconds is at least two days (172800), so it reads as 2 days with a rest of
    // 27200 seconds, printed as 07:33:20.
    if (seconds < 2 * day)
        return minutesSecondsText(seconds);
    const qint64 rest = seconds % day;
    return texts.format(QStringLiteral("control.status.days"), QString::number(seconds / day)) +
           QString::asprintf(" %02lld:%02lld:%02lld", rest / 3600, rest % 3600 / 60, rest % 60);
}

} // namespace

// A property absent from the map reads as its default value: false, 0 or empty.
ControlStatus ControlStatus::fromProperties(const QVariantMap& properties) {
    ControlStatus status;
    status.active = properties.value(activeName).toBool();
    status.endTime = properties.value(endTimeName).toLongLong();
    status.origin = properties.value(originName).toString();
    status.closedLid = properties.value(closedLidName).toBool();
    status.notice = properties.value(noticeName).toString();
    status.pid = properties.value(processIdName).toLongLong();
    status.process = properties.value(processName).toString();
    status.held = properties.value(heldName).toStringList();
    QVariantMap missing;
    const QVariant missingValue = properties.value(missingName);
    // A map read from the bus may still be wrapped in a QDBusArgument and is demarshalled here. A
    // value that is already a map converts directly.
    if (missingValue.canConvert<QDBusArgument>())
        missingValue.value<QDBusArgument>() >> missing;
    else
        missing = missingValue.toMap();
    // Each description is kept as a string, whatever variant type it arrived as.
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        status.missing.insert(it.key(), it.value().toString());
    return status;
}

// Widens the string map into the variant map that the bus property and the JSON output need.
QVariantMap ControlStatus::missingProperty() const {
    QVariantMap values;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// Gives one line per lacking kind, in the map's key order. Each line comes from this side's
// catalog rather than from the description the instance sent. A kind this side does not know is
// named through control.status.notHeld.
QStringList ControlStatus::missingLines(const TextCatalog& texts) const {
    QStringList lines;
    for (auto it = missing.keyBegin(); it != missing.keyEnd(); ++it) {
        if (*it == QLatin1String("display"))
            lines.append(texts.text(QStringLiteral("error.assertion.display")));
        else if (*it == QLatin1String("system"))
            lines.append(texts.text(QStringLiteral("error.assertion.idle")));
        else if (*it == QLatin1String("disk"))
            lines.append(texts.text(QStringLiteral("error.assertion.disk")));
        else
            lines.append(texts.format(QStringLiteral("control.status.notHeld"), *it));
    }
    return lines;
}

// The full set of properties under their bus names. ControlService picks the changed ones out of
// this map to send in its PropertiesChanged signal.
QVariantMap ControlStatus::properties() const {
    return {{activeName, active},       {endTimeName, endTime}, {originName, origin},
            {closedLidName, closedLid}, {noticeName, notice},   {processIdName, pid},
            {processName, process},     {heldName, held},       {missingName, missingProperty()}};
}

// Only the names listed here are signalled. A field added to the struct and to properties also
// needs its comparison here, or its changes never go out.
QStringList ControlStatus::changedSince(const ControlStatus& other) const {
    QStringList changed;
    if (active != other.active)
        changed.append(activeName);
    if (endTime != other.endTime)
        changed.append(endTimeName);
    if (origin != other.origin)
        changed.append(originName);
    if (closedLid != other.closedLid)
        changed.append(closedLidName);
    if (notice != other.notice)
        changed.append(noticeName);
    if (pid != other.pid)
        changed.append(processIdName);
    if (process != other.process)
        changed.append(processName);
    if (held != other.held)
        changed.append(heldName);
    if (missing != other.missing)
        changed.append(missingName);
    return changed;
}

// There is no time left for an inactive session or one without an end (EndTime 0). Example:
// endTime 100 with now at 98.5 s gives 1500 ms, which rounds up to 2. An end already past gives 0,
// never a negative count.
std::optional<qint64> ControlStatus::secondsLeft(const QDateTime& now) const {
    if (!active || endTime == 0)
        return std::nullopt;
    // The end comes from another process over the bus: one centuries away saturates rather than overflows.
    constexpr qint64 farthest = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    qint64 milliseconds = 0;
    // Overflow in either step clamps to the largest magnitude with the operand's sign, so the
    // later division always has a defined value.
    if (qMulOverflow(endTime, qint64(1000), &end))
        end = endTime > 0 ? farthest : -farthest;
    if (qSubOverflow(end, now.toMSecsSinceEpoch(), &milliseconds))
        milliseconds = end > 0 ? farthest : -farthest;
    return std::max<qint64>(0, wholeSecondsRoundedUp(milliseconds));
}

// The parts come in a fixed order: state, closed-lid mode, held kinds, missing kinds, notice. They
// are joined with the catalog's list separator.
QString ControlStatus::line(const TextCatalog& texts, const QDateTime& now) const {
    QStringList parts;
    if (!active) {
        parts.append(texts.text(QStringLiteral("control.status.off")));
    } else {
        if (pid > 0) {
            // A session bound to a process was started for that process: it says which, not who started it.
            const QString name = process.isEmpty() ? QString::number(pid) : process;
            parts.append(texts.format(QStringLiteral("control.status.whileProcess"), name) + u' ' +
                         texts.format(QStringLiteral("control.status.processId"), QString::number(pid)));
        } else {
            // An active session whose EndTime is 0 reads as lasting until stopped.
            if (const std::optional<qint64> left = secondsLeft(now))
                parts.append(texts.format(QStringLiteral("control.status.remaining"), remainingText(texts, *left)));
            else
                parts.append(texts.text(QStringLiteral("control.status.untilStopped")));
            // Any origin other than "automation", an empty one included, is reported as manual.
            parts.append(texts.text(origin == QLatin1String("automation") ? QStringLiteral("control.status.automation")
                                                                          : QStringLiteral("control.status.manual")));
        }
    }
    // Closed-lid mode is reported whether or not a session runs.
    parts.append(texts.text(closedLid ? QStringLiteral("control.status.closedLid.on")
                                      : QStringLiteral("control.status.closedLid.off")));
    // Held kinds are listed only for an active session, and in the order the instance sent them.
    if (active && !held.isEmpty()) {
        QStringList names;
        for (const QString& kind : held)
            names.append(kindText(texts, kind));
        parts.append(texts.format(QStringLiteral("control.status.held"), names.join(QStringLiteral(", "))));
    }
    // The instance's lines for what it lacks are in its own language: this side names the kinds in its own.
    if (active && !missing.isEmpty()) {
        QStringList names;
        for (auto it = missing.keyBegin(); it != missing.keyEnd(); ++it)
            names.append(kindText(texts, *it));
        parts.append(texts.format(QStringLiteral("control.status.notHeld"), names.join(QStringLiteral(", "))));
    }
    // The notice is appended as the instance wrote it, even when no session runs.
    if (!notice.isEmpty())
        parts.append(notice);
    return parts.join(texts.text(QStringLiteral("list.separator")));
}

// The JSON keys are fixed lowercase names, separate from the bus names. endTime is given raw,
// while remainingSeconds is worked out against now.
QByteArray ControlStatus::json(const QDateTime& now) const {
    QJsonObject object{{QStringLiteral("active"), active},
                       {QStringLiteral("endTime"), endTime},
                       {QStringLiteral("origin"), origin},
                       {QStringLiteral("closedLid"), closedLid},
                       {QStringLiteral("notice"), notice},
                       {QStringLiteral("held"), QJsonArray::fromStringList(held)},
                       {QStringLiteral("missing"), QJsonObject::fromVariantMap(missingProperty())}};
    // Scripts tell a process-bound session by its process; null when the session has none.
    object.insert(QStringLiteral("pid"), pid > 0 ? QJsonValue(pid) : QJsonValue());
    // The process name is also null when there is no pid, even if a name was published.
    object.insert(QStringLiteral("process"), pid > 0 ? QJsonValue(process) : QJsonValue());
    const std::optional<qint64> left = secondsLeft(now);
    // remainingSeconds is null for an inactive or untimed session, and 0 once the end has passed.
    object.insert(QStringLiteral("remainingSeconds"), left ? QJsonValue(*left) : QJsonValue());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
