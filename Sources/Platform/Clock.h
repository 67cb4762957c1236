#pragma once

#include <QDateTime>

#include <optional>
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
    /// The first instant after `after` at which a local minute hour:minute begins: where the clocks skip it, the
    /// instant they resume; where they repeat it, each occurrence in turn.
    virtual QDateTime nextLocalMinute(const QDateTime& after, int hour, int minute) const = 0;
    /// The first instant after `after`, and not after `until`, at which the local time jumps (the zone's offset from
    /// UTC changes); none when it keeps its offset.
    virtual std::optional<QDateTime> nextLocalTimeJump(const QDateTime& after, const QDateTime& until) const = 0;
};
