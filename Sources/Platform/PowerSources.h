#pragma once

#include <QVariantList>

#include <optional>

/// The machine's power sources, each described as a dictionary.
class PowerSources {
public:
    virtual ~PowerSources() = default;
    /// A snapshot of the sources in the system's order, or nothing when the information cannot be had. Each entry
    /// is normally a QVariantMap with "Power Source State" (text, "Battery Power" while discharging) and
    /// "Current Capacity" (integer percent); an entry may be missing or of another kind.
    virtual std::optional<QVariantList> sourceDescriptions() const = 0;
};
