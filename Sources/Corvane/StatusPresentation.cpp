#include "StatusPresentation.h"

#include <cmath>
#include <limits>

namespace {

const QString symbolOff = QStringLiteral("cup.and.saucer");
const QString symbolAwake = QStringLiteral("cup.and.saucer.fill");
const QString symbolClosedLid = QStringLiteral("cup.and.heat.waves.fill");

// Division rounded towards positive infinity, for any sign and without overflow.
qint64 ceilingDivide(qint64 numerator, qint64 denominator) {
    const qint64 quotient = numerator / denominator;
    return (numerator % denominator > 0) ? quotient + 1 : quotient;
}

// Seconds since 1970 as whole milliseconds, the resolution of every instant the application makes; nothing when
// the value is not finite or does not fit.
std::optional<qint64> toMilliseconds(double secondsSince1970) {
    const double milliseconds = std::round(secondsSince1970 * 1000.0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(milliseconds) || milliseconds >= 9223372036854775808.0 || milliseconds < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(milliseconds);
}

} // namespace

StatusPresentation StatusPresentation::make(SleepPreventionDisplayState prevention, bool closedLidPowerEnabled) {
    if (closedLidPowerEnabled)
        return {symbolClosedLid, SystemColor::orange, QStringLiteral("status.tooltip.closedLid"),
                prevention == SleepPreventionDisplayState::timed};
    switch (prevention) {
    case SleepPreventionDisplayState::untilStopped:
        return {symbolAwake, SystemColor::orange, QStringLiteral("status.tooltip.awake"), false};
    case SleepPreventionDisplayState::timed:
        return {symbolAwake, SystemColor::orange, QStringLiteral("status.tooltip.awake"), true};
    case SleepPreventionDisplayState::inactive:
        break;
    }
    return {symbolOff, std::nullopt, QStringLiteral("status.tooltip.off"), false};
}

QString StatusPresentation::compactRemainingText(qint64 seconds) {
    const qint64 clamped = seconds < 0 ? 0 : seconds;
    // Anything under a minute still shows as one minute, so a running session never reads as 0m.
    qint64 minutes = ceilingDivide(clamped, 60);
    if (minutes == 0)
        minutes = 1;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes < 1440) {
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        if (rest == 0)
            return QString::number(hours) + QLatin1Char('h');
        return QString::number(hours) + QLatin1Char('h') + QString::number(rest) + QLatin1Char('m');
    }
    return QString::number(ceilingDivide(minutes, 1440)) + QLatin1Char('d');
}

std::optional<qint64> secondsUntilRoundedUp(double fromSecondsSince1970, double untilSecondsSince1970) {
    // Working in whole milliseconds keeps an end saved as a real number from reading as one second more than
    // it was: the difference of two nearby large reals is rarely an exact number of seconds.
    const std::optional<qint64> from = toMilliseconds(fromSecondsSince1970);
    const std::optional<qint64> until = toMilliseconds(untilSecondsSince1970);
    if (!from || !until)
        return std::nullopt;
    qint64 difference = 0;
    if (__builtin_sub_overflow(*until, *from, &difference))
        return std::nullopt;
    return ceilingDivide(difference, 1000);
}

qint64 secondsUntilRoundedUp(const QDateTime& from, const QDateTime& until) {
    return ceilingDivide(from.msecsTo(until), 1000);
}

QString minutesSecondsText(qint64 seconds) {
    const qint64 clamped = seconds < 1 ? 0 : seconds;
    return QString::asprintf("%lld:%02lld", clamped / 60, clamped % 60);
}
