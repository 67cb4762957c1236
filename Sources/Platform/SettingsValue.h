#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

// Typed reading of stored settings values. A store may hand back a value in another representation than it was
// written in (a file-backed store reads every scalar back as text), so each reader accepts the representations
// that mean the same value and refuses the rest.
namespace SettingsValue {

/// A stored value as a boolean: booleans, numbers (non-zero is true) and the texts true/false/yes/no/1/0.
inline std::optional<bool> toBool(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number != 0.0;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

/// A stored value as a real number: numbers, and texts that parse completely as one.
inline std::optional<double> toDouble(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

/// A stored value as an integer: integers, booleans, finite reals in range (truncated), and texts of those.
inline std::optional<qint64> toInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
        break;
    }
    default:
        break;
    }
    const std::optional<double> real = toDouble(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!real || !std::isfinite(*real) || *real >= 9223372036854775808.0 || *real < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(*real);
}

/// A stored value as a text: texts only.
inline std::optional<QString> toString(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

/// A stored value as a byte blob: blobs only.
inline std::optional<QByteArray> toData(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

} // namespace SettingsValue
