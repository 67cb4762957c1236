#pragma once

#include <QDateTime>
#include <QtGlobal>

/// The latest end a timed session can have: 9999-12-31 23:59:59 UTC. Every form an end takes holds it exactly: a
/// QDateTime, milliseconds since 1970 in 64 bits, the saved end as a real number of seconds (far below 2^53), the
/// bus's EndTime and the timers that wait for it.
QDateTime latestSessionEnd();

/// `seconds` after `start`, but never later than `latestSessionEnd()`: a longer session ends there instead of
/// overflowing into an end that has already passed.
QDateTime sessionEndAfter(const QDateTime& start, qint64 seconds);
