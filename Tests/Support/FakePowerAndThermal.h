#pragma once

#include "PowerSources.h"
#include "ThermalState.h"

#include <QVariantMap>

#include <functional>

/// Power sources as a scripted list of descriptions.
class FakePowerSources final : public PowerSources {
public:
    std::optional<QVariantList> sourceDescriptions() const override {
        ++reads;
        return sources;
    }
    void observeChanges(std::function<void()> changed) override { observer = std::move(changed); }
    /// True while the application follows the sources.
    bool observed() const { return static_cast<bool>(observer); }
    /// Announces a change to the follower, as the power daemon's signal would.
    void announce() const {
        // A copy: the follower may stop following while it handles the change.
        if (const std::function<void()> changed = observer)
            changed();
    }
    /// A source description with a state and a capacity.
    static QVariantMap source(const QString& state, const QVariant& capacity) {
        return {{QStringLiteral("Power Source State"), state}, {QStringLiteral("Current Capacity"), capacity}};
    }
    /// Running on battery at the given percent.
    void setBattery(int percent) { sources = QVariantList{source(QStringLiteral("Battery Power"), percent)}; }
    /// On mains power with the battery at the given percent.
    void setMains(int percent) { sources = QVariantList{source(QStringLiteral("AC Power"), percent)}; }

    std::optional<QVariantList> sources = QVariantList{};
    mutable int reads = 0;
    std::function<void()> observer;
};

/// A scripted thermal state.
class FakeThermalMonitor final : public ThermalMonitor {
public:
    ThermalState thermalState() const override {
        ++reads;
        return state;
    }
    ThermalState state = ThermalState::nominal;
    mutable int reads = 0;
};
