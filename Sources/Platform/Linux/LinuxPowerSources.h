#pragma once

#include "PowerSources.h"

#include <QDBusConnection>
#include <QString>

/// The machine's batteries as UPower on the system bus reports them, or from the power_supply sysfs tree when
/// UPower does not answer.
class LinuxPowerSources final : public PowerSources {
public:
    /// Asks UPower on the system bus, falling back to the tree under `sysfsRoot`.
    explicit LinuxPowerSources(QString sysfsRoot = QStringLiteral("/sys/class/power_supply"));
    /// Asks UPower on the given bus, falling back to the tree under `sysfsRoot`.
    LinuxPowerSources(QDBusConnection systemBus, QString sysfsRoot);
    /// One description for the machine's batteries taken together, none without a system battery: "Power Source
    /// State" ("Battery Power" while discharging, else "AC Power") and "Current Capacity" (whole percent). Nothing
    /// when neither UPower nor the tree can be read.
    std::optional<QVariantList> sourceDescriptions() const override;
    /// UPower's display device (all system batteries combined), or nothing when UPower does not answer.
    std::optional<QVariantList> upowerDescriptions() const;
    /// The system batteries of the sysfs tree combined, or nothing when the tree cannot be read.
    std::optional<QVariantList> sysfsDescriptions() const;

private:
    QDBusConnection bus_;
    QString sysfsRoot_;
};
