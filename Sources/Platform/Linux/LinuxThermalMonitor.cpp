/*
 * Works out thermal pressure from kernel thermal zones under a root folder by comparing each
 * zone's temperature with its trip points. Two small helpers read sysfs files: one as a whole
 * number and one as a trimmed word. thermalState lists the zone folders and keeps the highest
 * result from zoneState. That relies on ThermalState's order under std::max.
 */
#include "LinuxThermalMonitor.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// sysfs values are short; anything unreadable or not a whole number counts as absent.
std::optional<qint64> readNumber(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Reads at most 64 bytes, so an empty or non-numeric file fails toLongLong and reads as
    // absent.
    const qint64 value = file.read(64).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QByteArray readWord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

} // namespace

LinuxThermalMonitor::LinuxThermalMonitor(QString root) : root_(std::move(root)) {}

ThermalState LinuxThermalMonitor::thermalState() const {
    const QDir directory(root_);
    ThermalState highest = ThermalState::nominal;
    const QStringList zones =
        directory.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // With no thermal_zone* folder the loop never runs and the result stays nominal.
    for (const QString& zone : zones)
        highest = std::max(highest, zoneState(directory.filePath(zone)));
    return highest;
}

ThermalState LinuxThermalMonitor::zoneState(const QString& zoneDirectory) {
    const QDir zone(zoneDirectory);
    // A zone switched off by the kernel or firmware reports stale or placeholder readings.
    if (readWord(zone.filePath(QStringLiteral("mode"))) == "disabled")
        return ThermalState::nominal;
    const std::optional<qint64> temperature = readNumber(zone.filePath(QStringLiteral("temp")));
    if (!temperature)
        return ThermalState::nominal;

    std::optional<qint64> critical;
    std::optional<qint64> passive;
    std::optional<qint64> active;
    // Keeps the smallest trip of each kind, so the earliest threshold of that kind decides.
    const auto lowest = [](std::optional<qint64>& current, qint64 value) {
        if (!current || value < *current)
            current = value;
    };
    const QStringList trips = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files | QDir::System);
    for (const QString& typeFile : trips) {
        // Drops the 4 characters of "type": "trip_point_0_type" becomes "trip_point_0_", whose
        // "temp" file holds that trip's temperature.
        const QString prefix = typeFile.chopped(int(sizeof("type") - 1));
        const std::optional<qint64> tripTemperature = readNumber(zone.filePath(prefix + QStringLiteral("temp")));
        // Firmware marks unused trips with zero or negative temperatures; they would make every reading hot.
        if (!tripTemperature || *tripTemperature <= 0)
            continue;
        const QByteArray type = readWord(zone.filePath(typeFile));
        if (type == "critical")
            lowest(critical, *tripTemperature);
        else if (type == "passive" || type == "hot")
            lowest(passive, *tripTemperature);
        else if (type == "active")
            lowest(active, *tripTemperature);
    }

    // Checked from most to least severe. Example: a temperature of 85000 with passive 80000 and
    // critical 100000 gives serious.
    if (critical && *temperature >= *critical)
        return ThermalState::critical;
    if (passive && *temperature >= *passive)
        return ThermalState::serious;
    if (active && *temperature >= *active)
        return ThermalState::fair;
    return ThermalState::nominal;
}
