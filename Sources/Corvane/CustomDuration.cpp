/*
 * Parses the custom-duration entry as a whole count of minutes, which may carry a sign, and turns
 * it into seconds; any other character, an overflow or a count that is not positive rejects the
 * entry.
 */
#include "CustomDuration.h"

std::optional<qint64> customDurationSeconds(const QString& entry) {
    const QString text = entry.trimmed();
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text.at(position) == QLatin1Char('+') || text.at(position) == QLatin1Char('-'))) {
        negative = text.at(position) == QLatin1Char('-');
        ++position;
    }
    // An empty entry or a bare sign holds no digits and is rejected.
    if (position == text.size())
        return std::nullopt;

    // Accumulate towards the sign, so that the most negative 64-bit value parses like every other that fits.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const char16_t character = text.at(position).unicode();
        if (character < u'0' || character > u'9')
            return std::nullopt;
        const int digit = character - u'0';
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    // "0", "-0" and every negative count end here.
    if (value <= 0)
        return std::nullopt;
    qint64 seconds = 0;
    // "45" gives 2700 seconds; a count above the 64-bit maximum divided by 60 fails here.
    if (__builtin_mul_overflow(value, 60, &seconds))
        return std::nullopt;
    return seconds;
}
