#pragma once

#include "ThermalState.h"

#include <QString>

/// The thermal pressure read from the kernel's thermal zones: each zone's temperature against its trip points.
class LinuxThermalMonitor final : public ThermalMonitor {
public:
    /// Reads the zones under `root` (thermal_zone* directories).
    explicit LinuxThermalMonitor(QString root = QStringLiteral("/sys/class/thermal"));
    /// The highest state over all zones: critical at or above a critical trip, serious at or above the lowest
    /// passive (or hot) trip, fair at or above the lowest active trip, else nominal; no readable zone is nominal.
    ThermalState thermalState() const override;
    /// The state of one zone directory; nominal when its temperature cannot be read.
    static ThermalState zoneState(const QString& zoneDirectory);

private:
    QString root_;
};
