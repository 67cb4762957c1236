#pragma once

#include "Clock.h"

#include <QList>

/// The system clock and the local time zone (honouring TZ). Qt's local time asks the C library, which reads the
/// zone again whenever TZ or /etc/localtime has changed, so every conversion sees the zone in force now.
class QtClock final : public Clock {
public:
    /// The current instant, in UTC.
    QDateTime now() const override;
    /// The local hour and minute of an instant.
    std::pair<int, int> hourAndMinute(const QDateTime& instant) const override;
    /// Today at hour:minute local time; the end of a daylight-saving gap for a skipped time, the earlier
    /// instant for a repeated one.
    QDateTime todayAt(int hour, int minute) const override;
    /// The next start of a local minute after an instant.
    QDateTime nextLocalMinute(const QDateTime& after, int hour, int minute) const override;
    /// The next change of the local offset from UTC in (after, until].
    std::optional<QDateTime> nextLocalTimeJump(const QDateTime& after, const QDateTime& until) const override;

    /// The rule of `todayAt` for an arbitrary local day.
    static QDateTime localDayAt(const QDate& day, int hour, int minute);
    /// Every instant at which the local minute hour:minute of `day` begins, earliest first: one on an ordinary day,
    /// two where the clocks repeat it, and where they skip it the instant they resume.
    static QList<qint64> localMinuteStarts(const QDate& day, int hour, int minute);
    /// The rule of `nextLocalMinute`.
    static QDateTime nextStartOfLocalMinute(const QDateTime& after, int hour, int minute);
    /// The rule of `nextLocalTimeJump`.
    static std::optional<QDateTime> nextOffsetChange(const QDateTime& after, const QDateTime& until);
};
