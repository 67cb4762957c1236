#include "AppDelegate.h"

#include "StatusPresentation.h"

#include <utility>

AppDelegate::AppDelegate(Platform& platform)
    : AppDelegate(platform, StandalonePowerController(platform.files, platform.clock, platform.texts,
                                                      platform.processes, platform.application.processIdentifier(),
                                                      StandalonePowerController::defaultLeaseURL())) {}

AppDelegate::AppDelegate(Platform& platform, StandalonePowerController controller)
    : platform_(platform), settings_(platform.settings, platform.workspace), watchdog_(platform.services),
      statusItem(platform.statusBar.makeStatusItem()), standalonePowerController(std::move(controller)) {
    // The status item lives exactly as long as the delegate, so its handler may hold the delegate directly.
    statusItem->setActionHandler(
        [this](MenuAction action, const QVariant& representedObject) { performMenuAction(action, representedObject); });
    statusItem->setMenuVisibilityHandler(
        [this](bool open) { asOneHandler([this, open] { menuVisibilityChanged(open); }); });
    platform_.assertions.observeProviders([this] { providersChanged(); });
}

AppDelegate::~AppDelegate() {
    platform_.assertions.observeProviders({});
    if (batteryWatched_)
        platform_.powerSources.observeChanges({});
}

void AppDelegate::applicationDidFinishLaunching() {
    platform_.application.setAccessoryActivationPolicy();
    platform_.settings.registerDefaults(SleepSettings::defaultValues());
    observeSettingsWrites();
    if (statusItem->hasButton())
        statusItem->setImagePosition(ImagePosition::imageOnly);

    const QVariant updateKey = platform_.bundle.objectForInfoDictionaryKey(platform_.updates.publicKeyInfoKey());
    if (updateKey.typeId() == QMetaType::QString && !updateKey.toString().trimmed().isEmpty())
        updaterController = platform_.updates.makeStandardController();

    // Bring the agent's registration in line with the lease a previous run may have left, and give the flag back
    // if that run is long gone. The first failure ends the block; launching goes on either way.
    Status recovery = ownsClosedLidLease() ? watchdog_.registerIfNeeded() : watchdog_.unregisterIfNeeded();
    if (recovery)
        recovery = standalonePowerController.recoverStaleLease(90);
    if (recovery && !ownsClosedLidLease())
        recovery = watchdog_.unregisterIfNeeded();
    if (!recovery)
        standaloneNotice = recovery.error().description;
    else if (const std::optional<Error> obstruction = standalonePowerController.leaseObstruction())
        standaloneNotice = obstruction->description;

    rearmSafetyTick();
    observeWorkspaceApplications();
    // logind's word of a resume and the kernel's word of any jump of the clock are the same news here.
    platform_.systemSleep.observeWake([this] { asOneHandler([this] { timeDidChange(); }); });
    platform_.timeChanges.observeTimeChanges([this] { asOneHandler([this] { timeDidChange(); }); });
    rebuildMenu();
    applyLaunchBehavior();
    watchPanelHost();

    if (platform_.application.arguments().contains(QStringLiteral("--show-settings"), Qt::CaseSensitive)) {
        // After the launch handler has returned; the queued work must not outlive the delegate.
        const std::weak_ptr<int> alive = lifetime_;
        platform_.timers.post([this, alive] {
            if (!alive.expired())
                showPreferences();
        });
    }
}

void AppDelegate::applyLaunchBehavior() {
    const QString behavior =
        platform_.settings.stringForKey(SettingsKey::launchBehavior).value_or(LaunchBehavior::restore);
    if (behavior == LaunchBehavior::alwaysOn) {
        startSleepPrevention(SessionOrigin::manual, std::nullopt, Requester::unattended);
        return;
    }
    if (behavior != LaunchBehavior::restore || !platform_.settings.boolForKey(SettingsKey::savedSessionActive)) {
        evaluateAutomation();
        return;
    }

    const double savedEnd = platform_.settings.doubleForKey(SettingsKey::savedSessionEnd);
    if (savedEnd == 0.0) {
        startSleepPrevention(SessionOrigin::manual, std::nullopt, Requester::unattended);
        return;
    }
    const double secondsNow = static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
    const std::optional<qint64> remaining = secondsUntilRoundedUp(secondsNow, savedEnd);
    if (!remaining) {
        // A saved end that is not a number, or too far away to count in seconds, was not written by us: start
        // nothing, leave the saved keys for the user (or the settings window) to replace, and let the automation
        // decide as if no session had been saved.
        evaluateAutomation();
        return;
    }
    if (*remaining < 1) {
        settings_.clearSavedSession();
        evaluateAutomation();
        return;
    }
    startSleepPrevention(SessionOrigin::manual, *remaining, Requester::unattended);
}

void AppDelegate::applicationWillTerminate() {
    // The saved session stays, so that "restore" can resume it at the next launch.
    stopSleepPrevention(false);
}

void AppDelegate::quit() {
    platform_.application.terminate();
}

void AppDelegate::performMenuAction(MenuAction action, const QVariant& representedObject) {
    switch (action) {
    case MenuAction::none:
        return;
    case MenuAction::start:
        start(representedObject);
        return;
    case MenuAction::startCustomDuration:
        startCustomDuration();
        return;
    case MenuAction::stop:
        stop();
        return;
    case MenuAction::extendThirtyMinutes:
        extendThirtyMinutes();
        return;
    case MenuAction::checkForUpdates:
        checkForUpdates();
        return;
    case MenuAction::showPreferences:
        showPreferences();
        return;
    case MenuAction::showAbout:
        showAbout();
        return;
    case MenuAction::quit:
        quit();
        return;
    }
}

std::unique_ptr<Timer> AppDelegate::scheduleTimer(const QDateTime& instant, void (AppDelegate::*handler)()) {
    // The delegate owns every timer it schedules, and destroying a handle invalidates the timer.
    return platform_.timers.scheduleAt(instant,
                                       [this, handler] { asOneHandler([this, handler] { (this->*handler)(); }); });
}

void AppDelegate::asOneHandler(const std::function<void()>& work) {
    std::optional<Readings> interrupted = std::exchange(readings_, Readings{});
    work();
    readings_ = std::move(interrupted);
}

QDateTime AppDelegate::now() const {
    if (!readings_)
        return platform_.clock.now();
    if (!readings_->now)
        readings_->now = platform_.clock.now();
    return *readings_->now;
}

bool AppDelegate::ownsClosedLidLease() const {
    if (!readings_)
        return standalonePowerController.ownsCurrentSetting();
    if (!readings_->ownsLease)
        readings_->ownsLease = standalonePowerController.ownsCurrentSetting();
    return *readings_->ownsLease;
}

bool AppDelegate::closedLidPowerEnabled() const {
    const auto read = [this] {
        // The flag is read only when we own the lease.
        return ownsClosedLidLease() && standalonePowerController.currentState() == ClosedLidPowerState::enabled;
    };
    if (!readings_)
        return read();
    if (!readings_->closedLid)
        readings_->closedLid = read();
    return *readings_->closedLid;
}

void AppDelegate::forgetClosedLidReadings() {
    if (readings_) {
        readings_->ownsLease.reset();
        readings_->closedLid.reset();
    }
}
