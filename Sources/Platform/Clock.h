#pragma once

#include <QDateTime>

#include <utility>

/// The current time and the user's calendar.
class Clock {
public:
    virtual ~Clock() = default;
    /// The current instant (in UTC from the system clock; compare and subtract instants, convert only to show).
    virtual QDateTime now() const = 0;
    /// The hour (0-23) and minute of an instant in the user's time zone.
    virtual std::pair<int, int> hourAndMinute(const QDateTime& instant) const = 0;
    /// Today at the given hour and minute (second 0), local time: the next existing time in a gap, the first
    /// occurrence in a repeat.
    virtual QDateTime todayAt(int hour, int minute) const = 0;
};
