#pragma once

#include "SettingsStore.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/// The keys of the settings store.
namespace SettingsKey {
inline const QString preventDisplay = QStringLiteral("preventDisplay");
inline const QString preventIdle = QStringLiteral("preventIdle");
inline const QString preventDisk = QStringLiteral("preventDisk");
inline const QString showRemaining = QStringLiteral("showRemaining");
inline const QString scheduleEnabled = QStringLiteral("scheduleEnabled");
inline const QString scheduleStartHour = QStringLiteral("scheduleStartHour");
inline const QString scheduleStartMinute = QStringLiteral("scheduleStartMinute");
inline const QString scheduleEndHour = QStringLiteral("scheduleEndHour");
inline const QString scheduleEndMinute = QStringLiteral("scheduleEndMinute");
inline const QString appBundleID = QStringLiteral("appBundleID");
inline const QString launchBehavior = QStringLiteral("launchBehavior");
inline const QString savedSessionActive = QStringLiteral("savedSessionActive");
inline const QString savedSessionEnd = QStringLiteral("savedSessionEnd");
inline const QString stopOnLowBattery = QStringLiteral("stopOnLowBattery");
inline const QString lowBatteryThreshold = QStringLiteral("lowBatteryThreshold");
inline const QString preventClosedLidSleep = QStringLiteral("preventClosedLidSleep");
inline const QString appWatchRules = QStringLiteral("appWatchRules");
} // namespace SettingsKey

/// The power-assertion types a session can hold.
namespace AssertionType {
inline const QString preventUserIdleDisplaySleep = QStringLiteral("PreventUserIdleDisplaySleep");
inline const QString preventUserIdleSystemSleep = QStringLiteral("PreventUserIdleSystemSleep");
inline const QString preventDiskIdle = QStringLiteral("PreventDiskIdle");
} // namespace AssertionType

/// The operations on the settings store that do more than read or write one key.
class SleepSettings {
public:
    /// Works on the given store.
    explicit SleepSettings(SettingsStore& store) : defaults(store) {}

    /// The registered default of every key but "appWatchRules", each of its key's type.
    static QVariantMap defaultValues();
    /// The assertion types for a new session: display, system, disk as switched on; never empty.
    QStringList assertionTypes() const;
    /// Records a manual session for a later "restore"; no end date means open-ended (saved as the integer 0).
    void saveSession(const std::optional<QDateTime>& endDate);

    /// The settings store.
    SettingsStore& defaults;
};
