#pragma once

#include "PowerSources.h"
#include "ThermalState.h"

#include <QVariantMap>

/// Power sources as a scripted list of descriptions.
class FakePowerSources final : public PowerSources {
public:
    std::optional<QVariantList> sourceDescriptions() const override {
        ++reads;
        return sources;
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
