#include "ControlStatus.h"

#include "AppDelegate.h"
#include "StatusPresentation.h"
#include "TextCatalog.h"

#include <QDBusArgument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString activeName = QStringLiteral("Active");
const QString endTimeName = QStringLiteral("EndTime");
const QString originName = QStringLiteral("Origin");
const QString closedLidName = QStringLiteral("ClosedLid");
const QString noticeName = QStringLiteral("Notice");
const QString heldName = QStringLiteral("Held");
const QString missingName = QStringLiteral("Missing");

// The short names scripts see for the assertion types.
QString kindName(const QString& type) {
    if (type == AssertionType::preventUserIdleDisplaySleep)
        return QStringLiteral("display");
    if (type == AssertionType::preventDiskIdle)
        return QStringLiteral("disk");
    return QStringLiteral("system");
}

qint64 wholeSecondsRoundedUp(qint64 milliseconds) {
    return milliseconds / 1000 + (milliseconds % 1000 > 0 ? 1 : 0);
}

} // namespace

ControlStatus ControlStatus::of(const AppDelegate& delegate) {
    ControlStatus status;
    status.active = !delegate.assertionIDs.isEmpty();
    if (status.active && delegate.endDate)
        status.endTime = delegate.endDate->toSecsSinceEpoch();
    if (status.active && delegate.sessionOrigin)
        status.origin =
            *delegate.sessionOrigin == SessionOrigin::manual ? QStringLiteral("manual") : QStringLiteral("automation");
    status.closedLid = delegate.closedLidPowerEnabled();
    status.notice = delegate.standaloneNotice.value_or(QString());
    for (const QString& type : delegate.heldKinds())
        status.held.append(kindName(type));
    for (const MissingKind& kind : delegate.missingKinds())
        status.missing.insert(kindName(kind.type), delegate.missingKindLine(kind));
    return status;
}

ControlStatus ControlStatus::fromProperties(const QVariantMap& properties) {
    ControlStatus status;
    status.active = properties.value(activeName).toBool();
    status.endTime = properties.value(endTimeName).toLongLong();
    status.origin = properties.value(originName).toString();
    status.closedLid = properties.value(closedLidName).toBool();
    status.notice = properties.value(noticeName).toString();
    status.held = properties.value(heldName).toStringList();
    QVariantMap missing;
    const QVariant missingValue = properties.value(missingName);
    if (missingValue.canConvert<QDBusArgument>())
        missingValue.value<QDBusArgument>() >> missing;
    else
        missing = missingValue.toMap();
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        status.missing.insert(it.key(), it.value().toString());
    return status;
}

QVariantMap ControlStatus::missingProperty() const {
    QVariantMap values;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

QVariantMap ControlStatus::properties() const {
    return {{activeName, active},
            {endTimeName, endTime},
            {originName, origin},
            {closedLidName, closedLid},
            {noticeName, notice},
            {heldName, held},
            {missingName, missingProperty()}};
}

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
    if (held != other.held)
        changed.append(heldName);
    if (missing != other.missing)
        changed.append(missingName);
    return changed;
}

std::optional<qint64> ControlStatus::secondsLeft(const QDateTime& now) const {
    if (!active || endTime == 0)
        return std::nullopt;
    const qint64 milliseconds = endTime * 1000 - now.toMSecsSinceEpoch();
    return std::max<qint64>(0, wholeSecondsRoundedUp(milliseconds));
}

QString ControlStatus::line(const TextCatalog& texts, const QDateTime& now) const {
    QStringList parts;
    if (!active) {
        parts.append(texts.text(QStringLiteral("control.status.off")));
    } else {
        if (const std::optional<qint64> left = secondsLeft(now))
            parts.append(texts.format(QStringLiteral("control.status.remaining"), minutesSecondsText(*left)));
        else
            parts.append(texts.text(QStringLiteral("control.status.untilStopped")));
        parts.append(texts.text(origin == QLatin1String("automation") ? QStringLiteral("control.status.automation")
                                                                      : QStringLiteral("control.status.manual")));
    }
    parts.append(texts.text(closedLid ? QStringLiteral("control.status.closedLid.on")
                                      : QStringLiteral("control.status.closedLid.off")));
    if (active && !held.isEmpty()) {
        QStringList names;
        for (const QString& kind : held)
            names.append(texts.text(QStringLiteral("control.status.kind.") + kind));
        parts.append(texts.format(QStringLiteral("control.status.held"), names.join(QStringLiteral(", "))));
    }
    for (const QString& line : missing)
        parts.append(line);
    if (!notice.isEmpty())
        parts.append(notice);
    return parts.join(texts.text(QStringLiteral("list.separator")));
}

QByteArray ControlStatus::json(const QDateTime& now) const {
    QJsonObject object{{QStringLiteral("active"), active},
                       {QStringLiteral("endTime"), endTime},
                       {QStringLiteral("origin"), origin},
                       {QStringLiteral("closedLid"), closedLid},
                       {QStringLiteral("notice"), notice},
                       {QStringLiteral("held"), QJsonArray::fromStringList(held)},
                       {QStringLiteral("missing"), QJsonObject::fromVariantMap(missingProperty())}};
    const std::optional<qint64> left = secondsLeft(now);
    object.insert(QStringLiteral("remainingSeconds"), left ? QJsonValue(*left) : QJsonValue());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
