#include "AppDelegate.h"
#include "SessionEnd.h"

namespace {

// The level of a power assertion that is in force.
constexpr int assertionLevelOn = 255;

// What the user reads below a failed assertion's message: which kind failed and, where it gave one, the system's
// own reason.
QString assertionFailureDetail(const TextCatalog& texts, const QString& type, const QString& reason) {
    QString detail;
    if (type == AssertionType::preventUserIdleDisplaySleep)
        detail = texts.text(QStringLiteral("error.assertion.display"));
    else if (type == AssertionType::preventUserIdleSystemSleep)
        detail = texts.text(QStringLiteral("error.assertion.idle"));
    else if (type == AssertionType::preventDiskIdle)
        detail = texts.text(QStringLiteral("error.assertion.disk"));
    if (!reason.isEmpty()) {
        if (!detail.isEmpty())
            detail += QLatin1Char('\n');
        detail += texts.format(QStringLiteral("error.assertion.reason"), reason);
    }
    return detail;
}

} // namespace

void AppDelegate::startSleepPrevention(SessionOrigin origin, std::optional<qint64> seconds) {
    startSleepPrevention(origin, seconds,
                         origin == SessionOrigin::automation ? Requester::unattended : Requester::user);
}

void AppDelegate::startSleepPrevention(SessionOrigin origin, std::optional<qint64> seconds, Requester requester) {
    beginSession(origin, seconds, requester, nullptr, std::nullopt, std::nullopt);
}

void AppDelegate::beginSession(SessionOrigin origin, std::optional<qint64> seconds, Requester requester,
                               std::unique_ptr<ProcessWatch> process, std::optional<QString> processName,
                               std::optional<qint64> processId, bool idleOnly) {
    // A timed session ends its length after the request, however long the start and its alerts take.
    const QDateTime requested = now();
    // A manual session that can be resumed replaces the saved one below, in the same single write of the settings
    // file; any other start clears it here.
    const bool resumable = origin == SessionOrigin::manual && !process;
    stopSleepPrevention(!resumable);
    sessionNotice.reset();

    const QString name = applicationName();
    // Everything is set up first and failures are reported last, so that an alert opens on a session that already
    // holds what it can, counts down and shows itself, and nothing waits on the alert.
    QList<std::pair<QString, Error>> failures;
    for (const QString& type : settings_.assertionTypes(idleOnly)) {
        const AssertionCreation created = platform_.assertions.create(type, assertionLevelOn, name);
        if (created.code == 0) {
            assertionIDs.append(created.identifier);
            heldTypes_.insert(created.identifier, type);
            failureCleared(type);
            continue;
        }
        // A failed type is not retried: the session runs with whatever could be held.
        creationFailures_.append(MissingKind{type, created.reason});
        failures.append({type, Error{QStringLiteral("Corvane.PowerAssertion"), created.code,
                                     platform_.texts.format(QStringLiteral("error.assertion"), name),
                                     assertionFailureDetail(platform_.texts, type, created.reason)}});
    }
    const auto reportFailures = [this, requester, &failures] {
        for (const auto& [kind, error] : failures)
            reportFailure(requester, kind, error);
    };
    if (assertionIDs.isEmpty()) {
        creationFailures_.clear();
        if (resumable)
            settings_.clearSavedSession();
        // Nobody watched a start that holds nothing: the menu says why until the next start.
        if (requester == Requester::unattended && !failures.isEmpty()) {
            sessionNotice = failures.constLast().second.description;
            rebuildMenu();
        }
        reportFailures();
        return;
    }

    // A session kept for sound alone lets the display sleep; the lid closing is the user's wish to stop listening.
    if (!idleOnly && platform_.settings.boolForKey(SettingsKey::preventClosedLidSleep)) {
        // The agent is registered before the flag is set, so that sleep comes back even if we die right after.
        Status closedLid = watchdog_.registerIfNeeded();
        if (closedLid) {
            closedLid = standalonePowerController.enable();
            forgetClosedLidReadings();
        }
        if (closedLid) {
            standaloneNotice.reset();
            failureCleared(closedLidKind);
        } else {
            // A lease left by a rollback that could not clear the flag keeps the agent, which goes on clearing.
            if (!ownsClosedLidLease())
                (void)watchdog_.unregisterIfNeeded();
            standaloneNotice = closedLid.error().description;
            failures.append({closedLidKind, closedLid.error()});
        }
    }

    sessionOrigin = origin;
    sessionIdleOnly = idleOnly;
    sessionProcess = std::move(process);
    sessionProcessName = std::move(processName);
    sessionProcessId = processId;
    if (seconds) {
        endDate = sessionEndAfter(requested, *seconds);
        stopTimer = scheduleTimer(*endDate, &AppDelegate::stopAfterDuration);
        rearmCountdown();
    }
    // A session bound to a process cannot outlive it, so there is nothing to resume at the next launch.
    if (resumable)
        settings_.saveSession(endDate);
    rearmSafetyTick();
    rebuildMenu();
    reportFailures();
}

void AppDelegate::stopSleepPrevention(bool clearSavedState) {
    // The flag goes back before the agent is unregistered: if giving it back fails, the agent must stay to do it.
    Status closedLid = standalonePowerController.disableIfOwned();
    forgetClosedLidReadings();
    if (closedLid)
        closedLid = watchdog_.unregisterIfNeeded();
    if (!closedLid)
        standaloneNotice = closedLid.error().description;

    if (stopTimer)
        stopTimer->invalidate();
    if (countdownTimer)
        countdownTimer->invalidate();
    stopTimer.reset();
    countdownTimer.reset();
    endDate.reset();

    for (const std::uint32_t identifier : std::as_const(assertionIDs))
        platform_.assertions.release(identifier);
    assertionIDs.clear();
    heldTypes_.clear();
    creationFailures_.clear();
    sessionOrigin.reset();
    sessionIdleOnly = false;
    // Stopping a session bound to a process ends the watch, never the process.
    sessionProcess.reset();
    sessionProcessName.reset();
    sessionProcessId.reset();

    if (clearSavedState) {
        settings_.clearSavedSession();
    }
    rearmSafetyTick();
    updateStatusPresentation();
}
