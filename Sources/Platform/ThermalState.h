#pragma once

/// The system's thermal pressure, in rising order.
enum class ThermalState {
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3,
};

/// Reads the system's thermal pressure. The kernel's thermal zones announce no change: whoever needs the state
/// looks again.
class ThermalMonitor {
public:
    virtual ~ThermalMonitor() = default;
    /// The current thermal state.
    virtual ThermalState thermalState() const = 0;
};
