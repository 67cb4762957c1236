#pragma once

#include "PowerSources.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <memory>

class LinuxUPowerDisplayWatch;

/// The machine's batteries as UPower on the system bus reports them, or from the power_supply sysfs tree when
/// UPower does not answer. While followed, UPower's display device announces its changes and is never asked again;
/// the sysfs tree announces nothing and is read when asked.
class LinuxPowerSources final : public PowerSources {
public:
    /// Asks UPower on the system bus, falling back to the tree under `sysfsRoot`.
    explicit LinuxPowerSources(QString sysfsRoot = QStringLiteral("/sys/class/power_supply"));
    /// Asks UPower on the given bus, falling back to the tree under `sysfsRoot`.
    LinuxPowerSources(QDBusConnection systemBus, QString sysfsRoot);
    ~LinuxPowerSources() override;
    LinuxPowerSources(const LinuxPowerSources&) = delete;
    LinuxPowerSources& operator=(const LinuxPowerSources&) = delete;
    /// One description for the machine's batteries taken together, none without a system battery: "Power Source
    /// State" ("Battery Power" while discharging, else "AC Power") and "Current Capacity" (whole percent). Nothing
    /// when neither UPower nor the tree can be read. While followed: UPower's last announced values, nothing while
    /// its first answer is on its way, the tree when it did not answer.
    std::optional<QVariantList> sourceDescriptions() const override;
    /// Subscribes to the display device's PropertiesChanged and reads it once, without waiting; an empty handler
    /// unsubscribes.
    void observeChanges(std::function<void()> changed) override;
    /// True while UPower's first answer to a new watch is on its way.
    bool awaitingFirstReading() const override;
    /// UPower's display device (all system batteries combined), asked now; nothing when UPower does not answer.
    std::optional<QVariantList> upowerDescriptions() const;
    /// The description of a display device's properties: none without a system battery.
    static QVariantList displayDeviceDescriptions(const QVariantMap& properties);
    /// The system batteries of the sysfs tree combined, or nothing when the tree cannot be read.
    std::optional<QVariantList> sysfsDescriptions() const;

private:
    QDBusConnection bus_;
    QString sysfsRoot_;
    std::unique_ptr<LinuxUPowerDisplayWatch> watch_;
    // What the follower was last told of.
    std::optional<std::optional<QVariantList>> announced_;
};
