#pragma once

#include "AppWatchRules.h"
#include "SettingsStore.h"
#include "Workspace.h"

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
inline const QString preventWhileFullscreen = QStringLiteral("preventWhileFullscreen");
inline const QString preventWhileAudio = QStringLiteral("preventWhileAudio");
} // namespace SettingsKey

/// The stored values of "launchBehavior".
namespace LaunchBehavior {
/// Resume the saved manual session.
inline const QString restore = QStringLiteral("restore");
/// Start nothing and forget the saved session.
inline const QString off = QStringLiteral("off");
/// Start an open-ended manual session.
inline const QString alwaysOn = QStringLiteral("alwaysOn");
} // namespace LaunchBehavior

/// The registered defaults that are also written where the settings window's control holds no value.
namespace SettingsDefault {
/// "scheduleStartHour".
inline constexpr int scheduleStartHour = 9;
/// "scheduleEndHour".
inline constexpr int scheduleEndHour = 18;
/// "lowBatteryThreshold", in percent.
inline constexpr int lowBatteryThreshold = 20;
} // namespace SettingsDefault

/// The power-assertion types a session can hold.
namespace AssertionType {
inline const QString preventUserIdleDisplaySleep = QStringLiteral("PreventUserIdleDisplaySleep");
inline const QString preventUserIdleSystemSleep = QStringLiteral("PreventUserIdleSystemSleep");
inline const QString preventDiskIdle = QStringLiteral("PreventDiskIdle");
} // namespace AssertionType

/// The operations on the settings store that do more than read or write one key.
class SleepSettings {
public:
    /// Works on the given store; the workspace names the application of a migrated older setting.
    SleepSettings(SettingsStore& store, const Workspace& applications) : defaults(store), workspace(applications) {}

    /// The registered default of every key but "appWatchRules", each of its key's type.
    static QVariantMap defaultValues();
    /// The assertion types for a new session: display, system, disk as switched on; never empty. A session that
    /// only keeps sound playing (`idleOnly`) holds the idle-system-sleep type alone, and the display may sleep.
    QStringList assertionTypes(bool idleOnly = false) const;
    /// Records a manual session for a later "restore"; no end date means open-ended (saved as the integer 0).
    void saveSession(const std::optional<QDateTime>& endDate);
    /// Records that no session is to be restored.
    void clearSavedSession();
    /// The stored watch rules in their order; a stored value that does not read as a rule list counts as no rules.
    /// When nothing at all is stored, a non-empty older "appBundleID" becomes one running rule, which is stored
    /// (emptying "appBundleID") and returned; otherwise the empty list.
    QList<AppWatchRule> appWatchRulesValue() const;
    /// Stores the rule list and empties the older "appBundleID"; writes nothing when the list cannot be encoded.
    /// A stored value that cannot be read is never lost: an empty list (which is how it reads) leaves it as it is,
    /// and any other list first keeps a copy of the settings beside them, whose path is returned (nothing is
    /// written when the copy cannot be made).
    std::optional<QString> saveAppWatchRules(const QList<AppWatchRule>& rules) const;
    /// True when something is stored under "appWatchRules" that does not read as a rule list.
    bool appWatchRulesUnreadable() const;

    /// The settings store.
    SettingsStore& defaults;
    /// The desktop's applications, for the names of migrated rules.
    const Workspace& workspace;
};
