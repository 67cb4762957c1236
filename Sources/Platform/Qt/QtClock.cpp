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

QDateTime QtClock::localDayAt(const QDate& day, int hour, int minute) {
    // The wanted wall-clock time written as if it were UTC; subtracting a UTC offset gives a candidate instant.
    const QDateTime wanted(day, QTime(hour, minute), Qt::UTC);
    const qint64 wantedSeconds = wanted.toSecsSinceEpoch();

    // The offsets in force around that day cover both sides of any transition on it.
    QList<int> offsets;
    for (const qint64 probe : {wantedSeconds - 86400, wantedSeconds, wantedSeconds + 86400})
        offsets.append(localOffsetAt(probe));

    std::optional<qint64> earliest;
    for (const int offset : offsets) {
        const qint64 candidate = wantedSeconds - offset;
        if (wallClock(candidate) == wanted && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    if (earliest)
        return QDateTime::fromSecsSinceEpoch(*earliest, Qt::LocalTime);

    // Skipped by a gap: the first instant whose wall-clock time is not before the wanted one is where the gap ends.
    const int largestOffset = *std::max_element(offsets.begin(), offsets.end());
    qint64 instant = wantedSeconds - largestOffset;
    for (int step = 0; step < 48 * 60 && wallClock(instant) < wanted; ++step)
        instant += 60;
    // Transitions fall on whole minutes almost everywhere; walk back to the exact second for the rest.
    while (wallClock(instant - 1) >= wanted)
        --instant;
    return QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime);
}
