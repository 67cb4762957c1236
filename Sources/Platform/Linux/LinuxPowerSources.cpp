#include "LinuxPowerSources.h"

#include "LinuxUPowerDisplayWatch.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <cmath>
#include <utility>

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Only a reading nobody follows waits for the daemon; a hung one must not freeze the menu for long.
constexpr int callTimeoutMs = 2000;
// UPower's Device.Type and Device.State enumerations.
constexpr uint upowerBatteryType = 2;
constexpr uint upowerDischarging = 2;

const QString stateKey = QStringLiteral("Power Source State");
const QString capacityKey = QStringLiteral("Current Capacity");
const QString batteryPower = QStringLiteral("Battery Power");
const QString acPower = QStringLiteral("AC Power");

QVariantMap description(bool discharging, qint64 percent) {
    return QVariantMap{{stateKey, discharging ? batteryPower : acPower},
                       {capacityKey, QVariant::fromValue<qint64>(percent)}};
}

QVariantMap unpackProperties(const QVariant& reply) {
    if (reply.canConvert<QDBusArgument>()) {
        QVariantMap properties;
        reply.value<QDBusArgument>() >> properties;
        return properties;
    }
    return reply.toMap();
}

QVariant plain(const QVariant& value) {
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QByteArray readWord(const QDir& directory, const QString& name) {
    QFile file(directory.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

std::optional<qint64> readNumber(const QDir& directory, const QString& name) {
    bool ok = false;
    const qint64 value = readWord(directory, name).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Some batteries report only the charge or energy counters; the percentage follows from them.
std::optional<qint64> sysfsCapacity(const QDir& battery) {
    if (const auto capacity = readNumber(battery, QStringLiteral("capacity")))
        return *capacity;
    for (const auto& [now, full] : {std::pair{QStringLiteral("energy_now"), QStringLiteral("energy_full")},
                                    std::pair{QStringLiteral("charge_now"), QStringLiteral("charge_full")}}) {
        const auto current = readNumber(battery, now);
        const auto maximum = readNumber(battery, full);
        if (current && maximum && *maximum > 0)
            return std::llround(100.0 * double(*current) / double(*maximum));
    }
    return std::nullopt;
}

} // namespace

LinuxPowerSources::LinuxPowerSources(QString sysfsRoot)
    : LinuxPowerSources(QDBusConnection::systemBus(), std::move(sysfsRoot)) {}

LinuxPowerSources::LinuxPowerSources(QDBusConnection systemBus, QString sysfsRoot)
    : bus_(std::move(systemBus)), sysfsRoot_(std::move(sysfsRoot)) {}

LinuxPowerSources::~LinuxPowerSources() = default;

std::optional<QVariantList> LinuxPowerSources::sourceDescriptions() const {
    if (watch_) {
        if (const std::optional<QVariantMap>& properties = watch_->properties())
            return displayDeviceDescriptions(*properties);
        if (!watch_->settled())
            return std::nullopt;
        return sysfsDescriptions();
    }
    if (auto fromUpower = upowerDescriptions())
        return fromUpower;
    return sysfsDescriptions();
}

bool LinuxPowerSources::awaitingFirstReading() const {
    return watch_ && !watch_->settled();
}

void LinuxPowerSources::observeChanges(std::function<void()> changed) {
    if (watch_) {
        // Perhaps from within the watch's own announcement: it goes once that has returned.
        watch_->silence();
        watch_.release()->deleteLater();
    }
    announced_.reset();
    if (!changed)
        return;
    watch_ = std::make_unique<LinuxUPowerDisplayWatch>(bus_, [this, changed = std::move(changed)] {
        // On battery UPower announces its energy figures and estimates as they move; only a change of what is
        // described here is passed on.
        std::optional<QVariantList> descriptions = sourceDescriptions();
        if (announced_ && *announced_ == descriptions)
            return;
        announced_ = std::move(descriptions);
        changed();
    });
}

std::optional<QVariantList> LinuxPowerSources::upowerDescriptions() const {
    if (!bus_.isConnected())
        return std::nullopt;
    // The display device is UPower's figure for the whole machine: all system batteries combined, discharging while
    // the machine runs on them. Peripherals (mice, keyboards, phones) are not part of it.
    const QDBusMessage display = bus_.call(
        QDBusMessage::createMethodCall(upowerService, upowerPath, upowerInterface, QStringLiteral("GetDisplayDevice")),
        QDBus::Block, callTimeoutMs);
    if (display.type() != QDBusMessage::ReplyMessage || display.arguments().isEmpty())
        return std::nullopt;
    const QString device = display.arguments().constFirst().value<QDBusObjectPath>().path();
    if (device.isEmpty())
        return std::nullopt;
    QDBusMessage get =
        QDBusMessage::createMethodCall(upowerService, device, propertiesInterface, QStringLiteral("GetAll"));
    get << deviceInterface;
    const QDBusMessage reply = bus_.call(get, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return displayDeviceDescriptions(unpackProperties(reply.arguments().constFirst()));
}

QVariantList LinuxPowerSources::displayDeviceDescriptions(const QVariantMap& properties) {
    // Without a system battery the display device is not a battery or not present: a desktop.
    if (plain(properties.value(QStringLiteral("Type"))).toUInt() != upowerBatteryType ||
        !plain(properties.value(QStringLiteral("IsPresent"))).toBool())
        return QVariantList{};
    const bool discharging = plain(properties.value(QStringLiteral("State"))).toUInt() == upowerDischarging;
    const double percentage = plain(properties.value(QStringLiteral("Percentage"))).toDouble();
    return QVariantList{description(discharging, std::llround(percentage))};
}

std::optional<QVariantList> LinuxPowerSources::sysfsDescriptions() const {
    const QDir root(sysfsRoot_);
    if (!root.exists())
        return std::nullopt;
    // One figure for the whole machine, as UPower gives it: the combined energy of the system batteries (or their
    // combined charge, or the mean of their percentages when they report no counters), on battery power while any
    // of them discharges.
    qint64 energyNow = 0, energyFull = 0, chargeNow = 0, chargeFull = 0, percentSum = 0;
    int batteries = 0, withEnergy = 0, withCharge = 0, withPercent = 0;
    bool discharging = false;
    const QStringList supplies = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : supplies) {
        const QDir supply(root.filePath(name));
        if (readWord(supply, QStringLiteral("type")) != "Battery")
            continue;
        // "Device" scope marks a peripheral's battery; only the system's own count.
        if (readWord(supply, QStringLiteral("scope")) == "Device")
            continue;
        // An empty battery bay keeps its directory but reports present = 0.
        if (readWord(supply, QStringLiteral("present")) == "0")
            continue;
        const auto energy = std::pair{readNumber(supply, QStringLiteral("energy_now")),
                                      readNumber(supply, QStringLiteral("energy_full"))};
        const auto charge = std::pair{readNumber(supply, QStringLiteral("charge_now")),
                                      readNumber(supply, QStringLiteral("charge_full"))};
        const std::optional<qint64> percent = sysfsCapacity(supply);
        const bool hasEnergy = energy.first && energy.second && *energy.second > 0;
        const bool hasCharge = charge.first && charge.second && *charge.second > 0;
        if (!hasEnergy && !hasCharge && !percent)
            continue;
        ++batteries;
        if (hasEnergy) {
            ++withEnergy;
            energyNow += *energy.first;
            energyFull += *energy.second;
        }
        if (hasCharge) {
            ++withCharge;
            chargeNow += *charge.first;
            chargeFull += *charge.second;
        }
        if (percent) {
            ++withPercent;
            percentSum += *percent;
        }
        discharging = discharging || readWord(supply, QStringLiteral("status")) == "Discharging";
    }
    if (batteries == 0)
        return QVariantList{};
    qint64 level = 0;
    if (withEnergy == batteries)
        level = std::llround(100.0 * double(energyNow) / double(energyFull));
    else if (withCharge == batteries)
        level = std::llround(100.0 * double(chargeNow) / double(chargeFull));
    else if (withPercent == batteries)
        level = std::llround(double(percentSum) / double(batteries));
    else
        return QVariantList{};
    return QVariantList{description(discharging, level)};
}
