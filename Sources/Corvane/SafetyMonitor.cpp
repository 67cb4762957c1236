// The safety monitor: ends closed-lid mode on low battery or thermal pressure, keeps the lease fresh while the mode
// is healthy, and brings the mode in line with the preference after the settings were saved.

#include "AppDelegate.h"

#include <QVariantHash>
#include <QVariantMap>

#include <limits>

namespace {

const QString powerSourceStateKey = QStringLiteral("Power Source State");
const QString currentCapacityKey = QStringLiteral("Current Capacity");
const QString batteryPowerState = QStringLiteral("Battery Power");

// A description entry, whichever of the two dictionary kinds the service hands out.
std::optional<QVariant> descriptionEntry(const QVariant& description, const QString& key) {
    if (description.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = description.toMap();
        if (map.contains(key))
            return map.value(key);
    } else if (description.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = description.toHash();
        if (hash.contains(key))
            return hash.value(key);
    }
    return std::nullopt;
}

// Only a whole number counts as a capacity; a real or a text is a malformed description.
std::optional<qint64> integerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        if (value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return value.toLongLong();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<qint64> AppDelegate::currentBatteryLevel() const {
    const std::optional<QVariantList> sources = platform_.powerSources.sourceDescriptions();
    if (!sources)
        return std::nullopt;
    for (const QVariant& description : *sources) {
        const std::optional<QVariant> state = descriptionEntry(description, powerSourceStateKey);
        if (!state || state->typeId() != QMetaType::QString || state->toString() != batteryPowerState)
            continue;
        const std::optional<QVariant> capacity = descriptionEntry(description, currentCapacityKey);
        if (!capacity)
            continue;
        // The percentage as reported; it is not scaled by any maximum capacity.
        if (const std::optional<qint64> level = integerValue(*capacity))
            return level;
    }
    return std::nullopt;
}

std::optional<SleepSafetyStopReason> AppDelegate::currentSafetyStopReason() const {
    // The battery is asked only when its rule is on: reading it wakes the power daemon.
    if (settings_.defaults.boolForKey(SettingsKey::stopOnLowBattery)) {
        const std::optional<qint64> level = currentBatteryLevel();
        if (level && *level <= settings_.defaults.integerForKey(SettingsKey::lowBatteryThreshold))
            return SleepSafetyStopReason::battery;
    }
    const ThermalState thermal = platform_.thermal.thermalState();
    if (thermal == ThermalState::serious || thermal == ThermalState::critical)
        return SleepSafetyStopReason::thermal;
    return std::nullopt;
}

void AppDelegate::rearmSafetyTick(bool restart) {
    // The heartbeat is needed exactly while this application owns a lease; the rest of the day the tick would have
    // nothing to do.
    if (!ownsClosedLidLease())
        standaloneSafetyTimer.reset();
    else if (restart || !standaloneSafetyTimer || !standaloneSafetyTimer->isValid())
        standaloneSafetyTimer = scheduleTimer(now().addSecs(10), &AppDelegate::standaloneSafetyTick);
    rearmBatteryWatch();
}

void AppDelegate::rearmBatteryWatch() {
    // The battery matters only while its rule is on and there is something it can end or hold back: closed-lid
    // mode, or a session the automation wants. Its level then comes from the power daemon's announcements, never
    // from a call that waits for it.
    const bool needed =
        settings_.defaults.boolForKey(SettingsKey::stopOnLowBattery) && (automationTriggered_ || ownsClosedLidLease());
    if (needed == batteryWatched_)
        return;
    batteryWatched_ = needed;
    if (needed)
        platform_.powerSources.observeChanges([this] { asOneHandler([this] { powerSourcesChanged(); }); });
    else
        platform_.powerSources.observeChanges({});
}

void AppDelegate::powerSourcesChanged() {
    // A safety stop has the automation look again itself.
    if (ownsClosedLidLease() && stopOnSafetyRule())
        return;
    if (automationTriggered_)
        evaluateAutomation();
    rearmBatteryWatch();
}

bool AppDelegate::stopOnSafetyRule() {
    const std::optional<SleepSafetyStopReason> reason = currentSafetyStopReason();
    if (!reason)
        return false;
    standaloneNotice =
        platform_.texts.text(reason == SleepSafetyStopReason::battery ? QStringLiteral("safety.closedLid.battery")
                                                                      : QStringLiteral("safety.closedLid.thermal"));
    // The lease is not refreshed here: if giving the flag back fails, it goes stale and the watchdog acts.
    sessionEndedByItself();
    return true;
}

void AppDelegate::standaloneSafetyTick() {
    // Without a lease closed-lid mode is off (the lease went away behind our back, or the tick came from a change
    // of the clock).
    if (!ownsClosedLidLease()) {
        rearmSafetyTick();
        return;
    }
    if (stopOnSafetyRule())
        return;

    const std::optional<QString> noticeBefore = standaloneNotice;
    Status outcome = standalonePowerController.heartbeat();
    // Someone else cleared the flag (or it cannot be read): take it back, since this application still owns it.
    bool retaken = false;
    if (outcome && !closedLidPowerEnabled()) {
        outcome = standalonePowerController.enable();
        forgetClosedLidReadings();
        retaken = true;
    }
    if (outcome) {
        standaloneNotice.reset();
        failureCleared(closedLidKind);
    } else {
        standaloneNotice = outcome.error().description;
        reportFailure(Requester::unattended, closedLidKind, outcome.error());
    }
    // The next heartbeat 10 seconds from this one (none when a failed re-enable took the lease away).
    rearmSafetyTick(true);
    // A refreshed lease shows nothing new: the menu and the icon are redrawn only when the flag or the notice changed.
    if (retaken || standaloneNotice != noticeBefore)
        rebuildMenu();
}

void AppDelegate::applyStandalonePreferenceToActiveSession() {
    Status outcome;
    // A session kept for sound alone leaves the lid alone, as when it began.
    if (!assertionIDs.isEmpty() && !sessionIdleOnly &&
        settings_.defaults.boolForKey(SettingsKey::preventClosedLidSleep)) {
        // The agent first, so that it can restore sleep should the application die right after setting the flag.
        outcome = watchdog_.registerIfNeeded();
        if (outcome)
            outcome = standalonePowerController.enable();
    } else {
        // The agent stays registered while the flag could not be given back, as the backstop.
        outcome = standalonePowerController.disableIfOwned();
        if (outcome)
            outcome = watchdog_.unregisterIfNeeded();
    }
    forgetClosedLidReadings();
    rearmSafetyTick();
    if (outcome) {
        standaloneNotice.reset();
        return;
    }
    standaloneNotice = outcome.error().description;
    platform_.alerts.presentError(outcome.error());
}
