#include "ControlStatus.h"

#include "AppDelegate.h"
#include "StatusPresentation.h"
#include "TextCatalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace {

const QString activeName = QStringLiteral("Active");
const QString endTimeName = QStringLiteral("EndTime");
const QString originName = QStringLiteral("Origin");
const QString closedLidName = QStringLiteral("ClosedLid");
const QString noticeName = QStringLiteral("Notice");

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
    return status;
}

ControlStatus ControlStatus::fromProperties(const QVariantMap& properties) {
    ControlStatus status;
    status.active = properties.value(activeName).toBool();
    status.endTime = properties.value(endTimeName).toLongLong();
    status.origin = properties.value(originName).toString();
    status.closedLid = properties.value(closedLidName).toBool();
    status.notice = properties.value(noticeName).toString();
    return status;
}

QVariantMap ControlStatus::properties() const {
    return {{activeName, active},
            {endTimeName, endTime},
            {originName, origin},
            {closedLidName, closedLid},
            {noticeName, notice}};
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
    return changed;
}

std::optional<qint64> ControlStatus::secondsLeft(const QDateTime& now) const {
    if (!active || endTime == 0)
        return std::nullopt;
    // The end comes from another process over the bus: one centuries away saturates rather than overflows.
    constexpr qint64 farthest = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    qint64 milliseconds = 0;
    if (qMulOverflow(endTime, qint64(1000), &end))
        end = endTime > 0 ? farthest : -farthest;
    if (qSubOverflow(end, now.toMSecsSinceEpoch(), &milliseconds))
        milliseconds = end > 0 ? farthest : -farthest;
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
    if (!notice.isEmpty())
        parts.append(notice);
    return parts.join(texts.text(QStringLiteral("list.separator")));
}

QByteArray ControlStatus::json(const QDateTime& now) const {
    QJsonObject object{{QStringLiteral("active"), active},
                       {QStringLiteral("endTime"), endTime},
                       {QStringLiteral("origin"), origin},
                       {QStringLiteral("closedLid"), closedLid},
                       {QStringLiteral("notice"), notice}};
    const std::optional<qint64> left = secondsLeft(now);
    object.insert(QStringLiteral("remainingSeconds"), left ? QJsonValue(*left) : QJsonValue());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
