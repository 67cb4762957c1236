#include "SessionEnd.h"

#include <QTimeZone>

namespace {

// 9999-12-31 23:59:59 UTC.
constexpr qint64 latestEndSecondsSince1970 = 253402300799;

} // namespace

QDateTime latestSessionEnd() {
    return QDateTime::fromSecsSinceEpoch(latestEndSecondsSince1970, QTimeZone::utc());
}

QDateTime sessionEndAfter(const QDateTime& start, qint64 seconds) {
    const QDateTime latest = latestSessionEnd();
    if (!start.isValid() || start >= latest)
        return latest;
    // Compared in seconds, so that nothing here is multiplied past 64 bits.
    const qint64 secondsLeft = start.secsTo(latest);
    if (seconds >= secondsLeft)
        return latest;
    return start.addSecs(seconds);
}
