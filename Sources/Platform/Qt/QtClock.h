#pragma once

#include "Clock.h"

/// The system clock and the local time zone (honouring TZ).
class QtClock final : public Clock {
public:
    /// The current instant, in UTC.
    QDateTime now() const override;
    /// The local hour and minute of an instant.
    std::pair<int, int> hourAndMinute(const QDateTime& instant) const override;
    /// Today at hour:minute local time; the end of a daylight-saving gap for a skipped time, the earlier
    /// instant for a repeated one.
    QDateTime todayAt(int hour, int minute) const override;
    /// The same rule for an arbitrary local day.
    static QDateTime localDayAt(const QDate& day, int hour, int minute);
};
