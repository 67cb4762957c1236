#include "ControlStatus.h"

#include "AppDelegate.h"
#include "StatusPresentation.h"
#include "TextCatalog.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString activeName = QStringLiteral("Active");
const QString endTimeName = QStringLiteral("EndTime");
const QString originName = QStringLiteral("Origin");
const QString closedLidName = QStringLiteral("ClosedLid");
const QString noticeName = QStringLiteral("Notice");
const QString processIdName = QStringLiteral("ProcessId");
const QString processName = QStringLiteral("Process");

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
    if (status.active && delegate.sessionProcessId) {
        status.pid = *delegate.sessionProcessId;
        status.process = delegate.sessionProcessName.value_or(QString());
    }
    return status;
}

ControlStatus ControlStatus::fromProperties(const QVariantMap& properties) {
    ControlStatus status;
    status.active = properties.value(activeName).toBool();
    status.endTime = properties.value(endTimeName).toLongLong();
    status.origin = properties.value(originName).toString();
    status.closedLid = properties.value(closedLidName).toBool();
    status.notice = properties.value(noticeName).toString();
    status.pid = properties.value(processIdName).toLongLong();
    status.process = properties.value(processName).toString();
    return status;
}

QVariantMap ControlStatus::properties() const {
    return {{activeName, active}, {endTimeName, endTime}, {originName, origin},  {closedLidName, closedLid},
            {noticeName, notice}, {processIdName, pid},   {processName, process}};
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
    if (pid != other.pid)
        changed.append(processIdName);
    if (process != other.process)
        changed.append(processName);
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
        if (pid > 0) {
            // A session bound to a process was started for that process: it says which, not who started it.
            const QString name = process.isEmpty() ? QString::number(pid) : process;
            parts.append(texts.format(QStringLiteral("control.status.whileProcess"), name) + u' ' +
                         texts.format(QStringLiteral("control.status.processId"), QString::number(pid)));
        } else {
            if (const std::optional<qint64> left = secondsLeft(now))
                parts.append(texts.format(QStringLiteral("control.status.remaining"), minutesSecondsText(*left)));
            else
                parts.append(texts.text(QStringLiteral("control.status.untilStopped")));
            parts.append(texts.text(origin == QLatin1String("automation") ? QStringLiteral("control.status.automation")
                                                                          : QStringLiteral("control.status.manual")));
        }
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
    // Scripts tell a process-bound session by its process; null when the session has none.
    object.insert(QStringLiteral("pid"), pid > 0 ? QJsonValue(pid) : QJsonValue());
    object.insert(QStringLiteral("process"), pid > 0 ? QJsonValue(process) : QJsonValue());
    const std::optional<qint64> left = secondsLeft(now);
    object.insert(QStringLiteral("remainingSeconds"), left ? QJsonValue(*left) : QJsonValue());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
