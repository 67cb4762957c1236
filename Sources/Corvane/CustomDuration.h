#pragma once

#include <QString>

#include <optional>

/// Parses the custom-duration field: trimmed, an optional sign, ASCII digits, fitting 64 bits, positive; gives
/// the session length in seconds (minutes × 60), or nothing when the entry is rejected or would overflow.
std::optional<qint64> customDurationSeconds(const QString& entry);
