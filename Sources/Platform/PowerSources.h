#pragma once

#include <QVariantList>

#include <functional>
#include <optional>

/// The machine's power sources, each described as a dictionary.
class PowerSources {
public:
    virtual ~PowerSources() = default;
    /// A snapshot of the sources in the system's order, or nothing when the information cannot be had. Each entry
    /// is normally a QVariantMap with "Power Source State" (text, "Battery Power" while discharging) and
    /// "Current Capacity" (integer percent); an entry may be missing or of another kind. While the sources are
    /// followed, the values last announced, with nobody asked (nothing while the first read is on its way).
    virtual std::optional<QVariantList> sourceDescriptions() const = 0;
    /// Follows the sources while `changed` is set: it runs on the main thread whenever the descriptions may have
    /// changed, the first time when the first read has arrived. An empty handler stops following.
    virtual void observeChanges(std::function<void()> changed) = 0;
    /// True while the sources are followed and their first reading has not arrived: nothing is known of them yet.
    virtual bool awaitingFirstReading() const = 0;
};
