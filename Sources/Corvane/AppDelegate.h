#pragma once

#include "Platform.h"
#include "PreferencesWindow.h"
#include "Requester.h"
#include "SafetyMonitor.h"
#include "SessionOrigin.h"
#include "SleepSettings.h"
#include "StandalonePowerController.h"
#include "StandaloneWatchdogService.h"
#include "StatusPresentation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/// A kind of assertion the running session asked for and does not hold, and why.
struct MissingKind {
    /// The assertion type ("PreventUserIdleDisplaySleep" and so on).
    QString type;
    /// Why, in the system's or the catalog's words; may be empty.
    QString reason;
    bool operator==(const MissingKind&) const = default;
};

/// Owns all run-time state of the application and carries its entry points: the launch and the end, the menu's
/// actions (through `performMenuAction`) and the handlers of its timers and platform services. Its operations are
/// spread over one source file per subsystem.
class AppDelegate {
private:
    // The services come first: the fields below are initialised from them.
    Platform& platform_;
    SleepSettings settings_;
    StandaloneWatchdogService watchdog_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::function<void()> sessionStateObserver_;

public:
    /// Creates the status item and the production closed-lid controller at the default lease location; touches
    /// nothing else.
    explicit AppDelegate(Platform& platform);
    /// Creates the status item and takes the given closed-lid controller (tests script its command and state).
    AppDelegate(Platform& platform, StandalonePowerController controller);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Fields, in declaration order.

    /// The status item in the panel; never absent.
    std::unique_ptr<StatusItem> statusItem;
    /// The held power assertions in creation order; a session runs exactly when this is not empty.
    QList<std::uint32_t> assertionIDs;
    /// One-shot timer that ends a timed session.
    std::unique_ptr<Timer> stopTimer;
    /// One-second timer of a timed session.
    std::unique_ptr<Timer> countdownTimer;
    /// The 30-second automation timer.
    std::unique_ptr<Timer> automationTimer;
    /// The end of a timed session.
    std::optional<QDateTime> endDate;
    /// Who began the running session.
    std::optional<SessionOrigin> sessionOrigin;
    /// The settings window's controller, created on first use and kept for the rest of the run.
    std::shared_ptr<PreferencesWindow> preferencesWindowController;
    /// The closed-lid controller; never absent.
    StandalonePowerController standalonePowerController;
    /// The 10-second safety timer.
    std::unique_ptr<Timer> standaloneSafetyTimer;
    /// The last closed-lid problem, shown as a disabled menu line.
    std::optional<QString> standaloneNotice;
    /// The application-update controller, when an update key is configured.
    std::unique_ptr<UpdaterController> updaterController;
    /// The process whose life bounds the running session, watched until it ends.
    std::unique_ptr<ProcessWatch> sessionProcess;
    /// The name of that process as shown in the state line.
    std::optional<QString> sessionProcessName;
    /// That process's id.
    std::optional<qint64> sessionProcessId;
    /// True while the running session holds only the idle-system-sleep kind: an automation session kept for sound
    /// alone, during which the display may sleep.
    bool sessionIdleOnly = false;
    /// The last failure of a start nobody watched, shown as a disabled menu line until the next start.
    std::optional<QString> sessionNotice;
    /// Names the settings file while changes cannot be written to it, shown as a disabled menu line.
    std::optional<QString> settingsNotice;
    /// Says why the icon shows nowhere and what to do, while no panel can show it after launch; shown at the top of
    /// the settings window.
    std::optional<QString> panelHostNotice;

    // The entry points: the application's launch and end, the menu's actions, the timers' handlers and what the
    // platform services announce.

    /// The launch sequence, once.
    void applicationDidFinishLaunching();
    /// Stops the session but keeps the saved one.
    void applicationWillTerminate();
    /// Duration menu items: a manual session of the represented object's seconds, open-ended otherwise.
    void start(const QVariant& representedObject);
    /// Asks for a number of minutes, then starts a manual session.
    void startCustomDuration();
    /// Ends the session and clears the saved one.
    void stop();
    /// Moves the end of a timed session 30 minutes later.
    void extendThirtyMinutes();
    /// Runs a user-initiated update check when an updater exists.
    void checkForUpdates();
    /// The 10-second safety tick, armed while this application owns a lease.
    void standaloneSafetyTick();
    /// The countdown of a timed session: when what it shows changes (the open menu's seconds, the icon's minutes),
    /// counted back from the session's end, and at the end.
    void countdownTick();
    /// The tray menu opened (true) or closed (false).
    void menuVisibilityChanged(bool open);
    /// The stop timer's handler.
    void stopAfterDuration();
    /// An application launched, quit or was activated.
    void workspaceAppsChanged();
    /// The playing sound streams changed.
    void audioPlaybackChanged();
    /// The power sources announced a change: low battery ends closed-lid mode and the automation's session at once.
    void powerSourcesChanged();
    /// The automation tick: at the schedule's start and end minutes, every 30 seconds while an automation session
    /// runs or a trigger wants one that does not run, once 30 seconds after the user stopped a session.
    void automationTick();
    /// Asks the application to terminate.
    void quit();
    /// Opens the about panel.
    void showAbout();
    /// Opens the settings window, creating its controller on first use; reloads it and brings it to the front.
    void showPreferences();

    // Operations of the subsystems.

    /// Resumes, starts or leaves the session to the automation as "launchBehavior" says.
    void applyLaunchBehavior();
    /// Begins a session, ending any running one first; no seconds means open-ended. Failures reach the user (a
    /// manual start) or go to a notification (an automation start).
    void startSleepPrevention(SessionOrigin origin, std::optional<qint64> seconds);
    /// The same, with failures reported as `requester` hears them.
    void startSleepPrevention(SessionOrigin origin, std::optional<qint64> seconds, Requester requester);
    /// The assertion types the running session holds now, in creation order; empty without a session.
    QStringList heldKinds() const;
    /// The assertion types the running session asked for and does not hold now, with the reasons.
    QList<MissingKind> missingKinds() const;
    /// The line that says a kind is missing and why, in the user's language.
    QString missingKindLine(const MissingKind& kind) const;
    /// The menu's lines for the missing kinds.
    QStringList missingKindLines() const;
    /// Tells whoever asked about a failure of `kind`: an alert for the user, every time; a notification for work
    /// nobody watched, once per kind and reason until that kind has been held again (or the user was told); nothing
    /// for an outside caller, whose reply carries it.
    void reportFailure(Requester requester, const QString& kind, const Error& error);
    /// `kind` was held: its failures are shown again should they recur.
    void failureCleared(const QString& kind);
    /// Ends the running session, if any; all steps run even without one.
    void stopSleepPrevention(bool clearSavedState);
    /// Begins an open-ended manual session that ends when the process `pid` ends; it is not saved for the next
    /// launch. An error when the process cannot be watched or no power assertion could be held.
    Status startSleepPreventionWhileProcess(qint64 pid);
    /// The wall clock was set, the time zone changed or the machine woke from suspend: the safety, countdown and
    /// automation checks run at once, and every timer is armed again for the clock as it is now.
    void timeDidChange();
    /// Calls `observer` after every change of the session or the closed-lid notice (and at each countdown tick).
    void observeSessionState(std::function<void()> observer);
    /// Refreshes the status item from the session state.
    void updateStatusPresentation();
    /// What the status item shows for the session state now.
    StatusLook statusLook() const;
    /// The current instant, read once per handler: every part of a tick sees the same time.
    QDateTime now() const;
    /// The text of the menu's first line.
    QString stateTitle() const;
    /// "minutes:seconds" until a point in time.
    QString remainingText(const QDateTime& until) const;
    /// True when this application owns the lease and the flag reads enabled (the lease is tested first); read once
    /// per handler.
    bool closedLidPowerEnabled() const;
    /// True when this application owns the closed-lid lease; read once per handler.
    bool ownsClosedLidLease() const;
    /// Builds the whole status menu afresh and refreshes the status item.
    void rebuildMenu();
    /// The battery level while running on battery power, if any.
    std::optional<qint64> currentBatteryLevel() const;
    /// Whether a safety rule applies now.
    std::optional<SleepSafetyStopReason> currentSafetyStopReason() const;
    /// Follows the panels that can show the status item, and arms the check after launch that tells the user when
    /// none does.
    void watchPanelHost();
    /// A panel that can show the status item came (true) or the last one went (false).
    void panelHostChanged(bool present);
    /// Some seconds after launch: when still no panel shows the status item, says so once per login, in a
    /// notification and at the top of the settings window, which opens.
    void panelHostCheck();
    /// Brings closed-lid mode in line with the preference after the settings were saved.
    void applyStandalonePreferenceToActiveSession();
    /// Subscribes to application launch, quit and activation, fullscreen windows and playing sound.
    void observeWorkspaceApplications();
    /// The automation policy.
    void evaluateAutomation();
    /// True inside the daily schedule window while the schedule is on.
    bool isWithinScheduledWindow() const;
    /// The stored watch rules that match the running and frontmost applications now, in list order.
    QList<AppWatchRule> matchingAppRules() const;
    /// True while "preventWhileFullscreen" is on and a window is fullscreen.
    bool isFullscreenTriggered() const;
    /// The applications whose sound keeps the machine awake now: empty unless "preventWhileAudio" is on.
    QStringList audioTriggeringApplications() const;
    /// The automation's status lines for the menu: the schedule, then the matching (or awaited) applications.
    QStringList automationStatusTitles() const;
    /// The application's display name.
    QString applicationName() const;
    /// Follows whether the settings reach their file: the menu names the file while they do not.
    void observeSettingsWrites();
    /// How `showPreferences` makes the settings window's controller; without one the window cannot open.
    void setPreferencesWindowFactory(PreferencesWindowFactory factory);

private:
    void beginSession(SessionOrigin origin, std::optional<qint64> seconds, Requester requester,
                      std::unique_ptr<ProcessWatch> process, std::optional<QString> processName,
                      std::optional<qint64> processId, bool idleOnly = false);
    void providersChanged();
    // The types the running session failed to create, and the type of each held identifier.
    QList<MissingKind> creationFailures_;
    QHash<std::uint32_t, QString> heldTypes_;
    // Failures shown this run, by kind and text, so that the same one is not shown again.
    QSet<QString> shownFailures_;
    PreferencesWindowFactory preferencesWindowFactory_;

    QString applicationRulesTitle(const QList<AppWatchRule>& rules) const;
    void performMenuAction(MenuAction action, const QVariant& representedObject);
    // Each timer is armed only while its handler can have work: these arm, move or drop it. The safety tick comes
    // 10 seconds after the last one, or after now when `restart`.
    void rearmSafetyTick(bool restart = false);
    // Follows the power sources only while the battery rule has something to end or hold back.
    void rearmBatteryWatch();
    // Ends the session when a safety rule applies now, saying why in the menu; true when it did.
    bool stopOnSafetyRule();
    // A session ended without anyone asking (its time ran out, its process ended, a safety rule): the automation
    // looks at once whether its triggers want a session now, as its tick would have seen within 30 seconds.
    void sessionEndedByItself();
    void rearmAutomationTick(bool lookAgain = false);
    void rearmCountdown();
    bool decideAutomationSession();
    std::optional<QDateTime> nextScheduleBoundary() const;
    bool menuOpen_ = false;
    // True while the automation wants a session (running or held back by a safety rule).
    bool automationTriggered_ = false;
    bool batteryWatched_ = false;
    // The check after launch for a panel that shows the status item.
    std::unique_ptr<Timer> panelHostTimer_;

    // What a handler reads once, whichever of its parts asks: the time, the lease and the flag. Filled on first
    // use while a handler runs; our own changes to the lease or the flag drop the closed-lid part.
    struct Readings {
        std::optional<QDateTime> now;
        std::optional<bool> ownsLease;
        std::optional<bool> closedLid;
    };
    mutable std::optional<Readings> readings_;
    // Runs `work` as one handler with its own readings, restoring those of a handler it interrupted.
    void asOneHandler(const std::function<void()>& work);
    void forgetClosedLidReadings();

    // A timer that runs `handler` as one handler when the wall clock reaches `instant`.
    std::unique_ptr<Timer> scheduleTimer(const QDateTime& instant, void (AppDelegate::*handler)());
};
