#include "SleepSettings.h"

#include "AppDisplayName.h"

QVariantMap SleepSettings::defaultValues() {
    // Each default carries its key's type, so that a store that keeps types reads them back as written.
    return {
        {SettingsKey::preventDisplay, true},
        {SettingsKey::preventIdle, true},
        {SettingsKey::preventDisk, true},
        {SettingsKey::showRemaining, true},
        {SettingsKey::scheduleEnabled, false},
        {SettingsKey::scheduleStartHour, SettingsDefault::scheduleStartHour},
        {SettingsKey::scheduleStartMinute, 0},
        {SettingsKey::scheduleEndHour, SettingsDefault::scheduleEndHour},
        {SettingsKey::scheduleEndMinute, 0},
        {SettingsKey::appBundleID, QString()},
        {SettingsKey::launchBehavior, LaunchBehavior::restore},
        {SettingsKey::savedSessionActive, false},
        {SettingsKey::savedSessionEnd, 0.0},
        {SettingsKey::stopOnLowBattery, true},
        {SettingsKey::lowBatteryThreshold, SettingsDefault::lowBatteryThreshold},
        {SettingsKey::preventClosedLidSleep, false},
        {SettingsKey::preventWhileFullscreen, false},
        {SettingsKey::preventWhileAudio, false},
    };
}

QStringList SleepSettings::assertionTypes(bool idleOnly) const {
    if (idleOnly)
        return {AssertionType::preventUserIdleSystemSleep};
    QStringList types;
    if (defaults.boolForKey(SettingsKey::preventDisplay))
        types.append(AssertionType::preventUserIdleDisplaySleep);
    if (defaults.boolForKey(SettingsKey::preventIdle))
        types.append(AssertionType::preventUserIdleSystemSleep);
    if (defaults.boolForKey(SettingsKey::preventDisk))
        types.append(AssertionType::preventDiskIdle);
    // A session that holds nothing would look running and keep nothing awake: idle sleep is always prevented.
    if (types.isEmpty())
        types.append(AssertionType::preventUserIdleSystemSleep);
    return types;
}

void SleepSettings::saveSession(const std::optional<QDateTime>& endDate) {
    const QVariant end =
        endDate ? QVariant(static_cast<double>(endDate->toMSecsSinceEpoch()) / 1000.0) : QVariant::fromValue(qint64(0));
    defaults.setValues({{SettingsKey::savedSessionActive, true}, {SettingsKey::savedSessionEnd, end}});
}

void SleepSettings::clearSavedSession() {
    defaults.setValues({{SettingsKey::savedSessionActive, false}, {SettingsKey::savedSessionEnd, 0.0}});
}

namespace {

// Ends the name of the copy kept of settings whose rule list could not be read.
const QString unreadableRulesSuffix = QStringLiteral(".unreadable-rules");

std::optional<QList<AppWatchRule>> storedRules(const SettingsStore& store) {
    const std::optional<QByteArray> stored = store.dataForKey(SettingsKey::appWatchRules);
    if (!stored)
        return std::nullopt;
    Result<QList<AppWatchRule>> decoded = decodeAppWatchRules(*stored);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.value());
}

} // namespace

QList<AppWatchRule> SleepSettings::appWatchRulesValue() const {
    if (defaults.hasValueForKey(SettingsKey::appWatchRules)) {
        // A list we cannot read is the user's, damaged or from another version: it counts as no rules and stays
        // where it is; the older setting is never migrated over it.
        return storedRules(defaults).value_or(QList<AppWatchRule>());
    }
    const QString legacyIdentifier = defaults.stringForKey(SettingsKey::appBundleID).value_or(QString());
    if (legacyIdentifier.isEmpty())
        return {};
    const QString name = appDisplayName(workspace, legacyIdentifier).value_or(legacyIdentifier);
    const QList<AppWatchRule> migrated{AppWatchRule{legacyIdentifier, name, AppWatchCondition::running}};
    saveAppWatchRules(migrated);
    return migrated;
}

bool SleepSettings::appWatchRulesUnreadable() const {
    return defaults.hasValueForKey(SettingsKey::appWatchRules) && !storedRules(defaults);
}

std::optional<QString> SleepSettings::saveAppWatchRules(const QList<AppWatchRule>& rules) const {
    const std::optional<QByteArray> encoded = encodeAppWatchRules(rules);
    if (!encoded)
        return std::nullopt;
    std::optional<QString> kept;
    if (appWatchRulesUnreadable()) {
        // Unreadable rules read as none, so saving none changes nothing the user could see.
        if (rules.isEmpty())
            return std::nullopt;
        kept = defaults.keepCopy(unreadableRulesSuffix);
        if (!kept)
            return std::nullopt;
    }
    defaults.setData(SettingsKey::appWatchRules, *encoded);
    // The older one-application setting must never take effect again.
    defaults.setString(SettingsKey::appBundleID, QString());
    return kept;
}
