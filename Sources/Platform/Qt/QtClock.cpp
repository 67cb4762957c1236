#include "QtClock.h"

#include <QTime>

#include <algorithm>
#include <optional>

namespace {

// The local wall-clock time of an instant, as a comparable value.
QDateTime wallClock(qint64 secondsSinceEpoch) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

int localOffsetAt(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime).offsetFromUtc();
}

} // namespace

QDateTime QtClock::now() const {
    // In UTC: comparing and subtracting instants then never consults the time zone (each local-time step looks at
    // /etc/localtime again); only the hour and minute shown or scheduled are converted.
    return QDateTime::currentDateTimeUtc();
}

std::pair<int, int> QtClock::hourAndMinute(const QDateTime& instant) const {
    const QTime time = instant.toLocalTime().time();
    return {time.hour(), time.minute()};
}

QDateTime QtClock::todayAt(int hour, int minute) const {
    return localDayAt(QDate::currentDate(), hour, minute);
}

QDateTime QtClock::nextLocalMinute(const QDateTime& after, int hour, int minute) const {
    return nextStartOfLocalMinute(after, hour, minute);
}

std::optional<QDateTime> QtClock::nextLocalTimeJump(const QDateTime& after, const QDateTime& until) const {
    return nextOffsetChange(after, until);
}

QDateTime QtClock::localDayAt(const QDate& day, int hour, int minute) {
    return QDateTime::fromSecsSinceEpoch(localMinuteStarts(day, hour, minute).constFirst(), Qt::LocalTime);
}

QList<qint64> QtClock::localMinuteStarts(const QDate& day, int hour, int minute) {
    // The wanted wall-clock time written as if it were UTC; subtracting a UTC offset gives a candidate instant.
    const QDateTime wanted(day, QTime(hour, minute), Qt::UTC);
    const qint64 wantedSeconds = wanted.toSecsSinceEpoch();

    // The offsets in force around that day cover both sides of any transition on it.
    QList<int> offsets;
    for (const qint64 probe : {wantedSeconds - 86400, wantedSeconds, wantedSeconds + 86400}) {
        if (const int offset = localOffsetAt(probe); !offsets.contains(offset))
            offsets.append(offset);
    }

    QList<qint64> starts;
    for (const int offset : std::as_const(offsets)) {
        const qint64 candidate = wantedSeconds - offset;
        if (wallClock(candidate) == wanted && !starts.contains(candidate))
            starts.append(candidate);
    }
    if (!starts.isEmpty()) {
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    // Skipped by a gap: the first instant whose wall-clock time is not before the wanted one is where the gap ends.
    const int largestOffset = *std::max_element(offsets.begin(), offsets.end());
    qint64 instant = wantedSeconds - largestOffset;
    for (int step = 0; step < 48 * 60 && wallClock(instant) < wanted; ++step)
        instant += 60;
    // Transitions fall on whole minutes almost everywhere; walk back to the exact second for the rest.
    while (wallClock(instant - 1) >= wanted)
        --instant;
    return {instant};
}

QDateTime QtClock::nextStartOfLocalMinute(const QDateTime& after, int hour, int minute) {
    const qint64 afterMilliseconds = after.toMSecsSinceEpoch();
    const QDate day = after.toLocalTime().date();
    // Any minute of the day has begun at least once within the two days that follow the local day of `after`.
    for (int offset = -1; offset <= 2; ++offset) {
        for (const qint64 start : localMinuteStarts(day.addDays(offset), hour, minute)) {
            if (start * 1000 > afterMilliseconds)
                return QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        }
    }
    return {};
}

std::optional<QDateTime> QtClock::nextOffsetChange(const QDateTime& after, const QDateTime& until) {
    qint64 unchanged = after.toSecsSinceEpoch();
    qint64 changed = until.toSecsSinceEpoch();
    const int offset = localOffsetAt(unchanged);
    if (changed <= unchanged || localOffsetAt(changed) == offset)
        return std::nullopt;
    // Offsets change at most once within the day or so that a schedule looks ahead: halve the span down to the
    // second at which the new offset begins.
    while (changed - unchanged > 1) {
        const qint64 middle = unchanged + (changed - unchanged) / 2;
        (localOffsetAt(middle) == offset ? unchanged : changed) = middle;
    }
    return QDateTime::fromSecsSinceEpoch(changed, Qt::UTC);
}
