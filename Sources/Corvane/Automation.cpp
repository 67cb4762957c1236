// The automation: starts and stops sessions of its own on the watch rules and the daily schedule, and describes
// its triggers in the menu. It never touches a session the user started.

#include "Automation.h"

#include "AppDelegate.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// Far beyond any hour or minute a time picker stores, and small enough that the minute arithmetic cannot overflow.
constexpr qint64 largestComponent = qint64(1) << 40;

qint64 minuteOfDay(qint64 hour, qint64 minute) {
    return std::clamp(hour, -largestComponent, largestComponent) * 60 +
           std::clamp(minute, -largestComponent, largestComponent);
}

// A menu line names a few of many: the first names, each cut to a length a menu shows, and how many more there are.
QString shortList(const TextCatalog& texts, const QStringList& names) {
    constexpr qsizetype mostNames = 3;
    constexpr qsizetype longestName = 40;
    QStringList shown;
    for (const QString& name : names.first(std::min(names.size(), mostNames)))
        shown.append(name.size() > longestName ? name.first(longestName - 1) + QStringLiteral("…") : name);
    if (names.size() > mostNames)
        shown.append(texts.format(QStringLiteral("list.more"), QString::number(names.size() - mostNames)));
    return shown.join(texts.text(QStringLiteral("list.separator")));
}

} // namespace

bool isInsideDailyWindow(qint64 hour, qint64 minute, qint64 startHour, qint64 startMinute, qint64 endHour,
                         qint64 endMinute) {
    const qint64 now = minuteOfDay(hour, minute);
    const qint64 start = minuteOfDay(startHour, startMinute);
    const qint64 end = minuteOfDay(endHour, endMinute);
    if (start == end)
        return false;
    if (start < end)
        return start <= now && now < end;
    return now >= start || now < end;
}

void AppDelegate::observeWorkspaceApplications() {
    // The workspace lives as long as the delegate's platform, and the registration for the whole run.
    platform_.workspace.observeApplicationChanges([this] { asOneHandler([this] { workspaceAppsChanged(); }); });
    platform_.audio.observePlaybackChanges([this] { asOneHandler([this] { audioPlaybackChanged(); }); });
}

void AppDelegate::workspaceAppsChanged() {
    evaluateAutomation();
    rebuildMenu();
}

void AppDelegate::audioPlaybackChanged() {
    evaluateAutomation();
    rebuildMenu();
}

void AppDelegate::automationTick() {
    evaluateAutomation();
}

void AppDelegate::evaluateAutomation() {
    const bool unmet = decideAutomationSession();
    rearmAutomationTick(unmet);
}

bool AppDelegate::decideAutomationSession() {
    if (sessionOrigin == SessionOrigin::manual) {
        automationTriggered_ = false;
        return false;
    }

    // Each trigger is looked at only when the ones before it leave the answer open. Sound alone asks for less: the
    // machine stays up, the display may sleep. The safety rules come last, and only when a trigger wants a session:
    // the battery is then followed, and a change of it brings the automation back here.
    bool idleOnly = false;
    bool triggered = isWithinScheduledWindow() || !matchingAppRules().isEmpty() || isFullscreenTriggered();
    if (!triggered)
        triggered = idleOnly = !audioTriggeringApplications().isEmpty();
    automationTriggered_ = triggered;
    rearmBatteryWatch();
    // A battery just followed has not been read yet (its first reading arrives within milliseconds and brings the
    // automation back here): no session, and no closed-lid flag, begins on a level nobody knows.
    if (triggered && assertionIDs.isEmpty() && batteryWatched_ && platform_.powerSources.awaitingFirstReading())
        return false;
    const bool heldBack = triggered && currentSafetyStopReason();
    const bool wanted = triggered && !heldBack;

    if (!assertionIDs.isEmpty()) {
        if (sessionOrigin != SessionOrigin::automation)
            return false;
        if (!wanted) {
            stopSleepPrevention(true);
            rebuildMenu();
        } else if (idleOnly != sessionIdleOnly) {
            // Our own session holds the wrong kinds for what keeps it now: it is begun again with the right ones.
            beginSession(SessionOrigin::automation, std::nullopt, Requester::unattended, nullptr, std::nullopt,
                         std::nullopt, idleOnly);
        }
        return heldBack;
    }
    if (wanted)
        beginSession(SessionOrigin::automation, std::nullopt, Requester::unattended, nullptr, std::nullopt,
                     std::nullopt, idleOnly);
    // Held back by a safety rule, or a start that could hold nothing: the tick looks again, as it always would.
    return triggered && assertionIDs.isEmpty();
}

void AppDelegate::rearmAutomationTick(bool lookAgain) {
    // Rules need no tick: the workspace announces every launch, quit, activation and change of a fullscreen window,
    // the sound server every stream that starts or stops playing, the power daemon every change of the battery, the
    // system every set of the clock and change of the zone. The schedule's answer changes only at its start and end
    // minutes and where the local time jumps. Every 30 seconds: while an automation session runs (the kernel
    // announces no change of the thermal state, which can end it), and when asked to look again: while a trigger
    // wants a session that does not run (held back by a safety rule, or its start held nothing), and once after the
    // user stopped a session, since the automation ignores everything meanwhile.
    const SettingsStore& store = platform_.settings;
    const bool triggersStored =
        store.boolForKey(SettingsKey::scheduleEnabled) || store.boolForKey(SettingsKey::preventWhileFullscreen) ||
        store.boolForKey(SettingsKey::preventWhileAudio) || !settings_.appWatchRulesValue().isEmpty();
    std::optional<QDateTime> at;
    if ((sessionOrigin == SessionOrigin::automation && !assertionIDs.isEmpty()) || (lookAgain && triggersStored))
        at = now().addSecs(30);
    if (const std::optional<QDateTime> boundary = nextScheduleBoundary(); boundary && (!at || *boundary < *at))
        at = boundary;
    automationTimer.reset();
    if (at)
        automationTimer = scheduleTimer(*at, &AppDelegate::automationTick);
}

std::optional<QDateTime> AppDelegate::nextScheduleBoundary() const {
    const SettingsStore& store = platform_.settings;
    if (!store.boolForKey(SettingsKey::scheduleEnabled))
        return std::nullopt;
    const QDateTime instant = now();
    std::optional<QDateTime> next;
    for (const auto& [hourKey, minuteKey] :
         {std::pair{SettingsKey::scheduleStartHour, SettingsKey::scheduleStartMinute},
          std::pair{SettingsKey::scheduleEndHour, SettingsKey::scheduleEndMinute}}) {
        const qint64 hour = store.integerForKey(hourKey);
        const qint64 minute = store.integerForKey(minuteKey);
        // A stored hour or minute outside the day is never reached by the clock.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            continue;
        // The window's answer changes where its minute begins in local time: in a gap, where the clocks resume; in
        // a repeat, at each occurrence.
        const QDateTime at = platform_.clock.nextLocalMinute(instant, int(hour), int(minute));
        if (at.isValid() && (!next || at < *next))
            next = at;
    }
    // Where the clocks jump, the local minute moves past (or back over) the window's minutes without reaching them.
    if (next) {
        if (const std::optional<QDateTime> jump = platform_.clock.nextLocalTimeJump(instant, *next))
            next = jump;
    }
    return next;
}

bool AppDelegate::isFullscreenTriggered() const {
    return platform_.settings.boolForKey(SettingsKey::preventWhileFullscreen) &&
           platform_.workspace.hasFullscreenWindow();
}

QStringList AppDelegate::audioTriggeringApplications() const {
    if (!platform_.settings.boolForKey(SettingsKey::preventWhileAudio))
        return {};
    return platform_.audio.playingApplications();
}

bool AppDelegate::isWithinScheduledWindow() const {
    const SettingsStore& store = platform_.settings;
    if (!store.boolForKey(SettingsKey::scheduleEnabled))
        return false;
    const auto [hour, minute] = platform_.clock.hourAndMinute(now());
    return isInsideDailyWindow(hour, minute, store.integerForKey(SettingsKey::scheduleStartHour),
                               store.integerForKey(SettingsKey::scheduleStartMinute),
                               store.integerForKey(SettingsKey::scheduleEndHour),
                               store.integerForKey(SettingsKey::scheduleEndMinute));
}

QList<AppWatchRule> AppDelegate::matchingAppRules() const {
    const QList<AppWatchRule> rules = settings_.appWatchRulesValue();
    // Asking the desktop costs more than all the rest: only what some rule can match is asked for.
    const auto anyRule = [&rules](AppWatchCondition condition) {
        return std::any_of(rules.cbegin(), rules.cend(),
                           [condition](const AppWatchRule& rule) { return rule.condition == condition; });
    };
    AppActivitySnapshot snapshot;
    if (anyRule(AppWatchCondition::running)) {
        for (const RunningApplication& application : platform_.workspace.runningApplications()) {
            if (!application.identifier.isEmpty())
                snapshot.runningBundleIdentifiers.insert(application.identifier);
        }
    }
    if (anyRule(AppWatchCondition::frontmost)) {
        const std::optional<RunningApplication> frontmost = platform_.workspace.frontmostApplication();
        if (frontmost && !frontmost->identifier.isEmpty())
            snapshot.frontmostBundleIdentifier = frontmost->identifier;
    }
    return snapshot.matchingRules(rules);
}

QStringList AppDelegate::automationStatusTitles() const {
    const TextCatalog& texts = platform_.texts;
    QStringList lines;
    if (platform_.settings.boolForKey(SettingsKey::scheduleEnabled))
        lines.append(texts.text(QStringLiteral("automation.schedule.status")));

    const QList<AppWatchRule> rules = settings_.appWatchRulesValue();
    if (!rules.isEmpty())
        lines.append(applicationRulesTitle(rules));
    if (platform_.settings.boolForKey(SettingsKey::preventWhileFullscreen)) {
        lines.append(texts.text(platform_.workspace.hasFullscreenWindow()
                                    ? QStringLiteral("automation.fullscreen.active")
                                    : QStringLiteral("automation.fullscreen.waiting")));
    }
    if (platform_.settings.boolForKey(SettingsKey::preventWhileAudio)) {
        QStringList playing = platform_.audio.playingApplications();
        if (playing.isEmpty()) {
            lines.append(texts.text(QStringLiteral("automation.audio.waiting")));
        } else {
            // A stream that gives no name is still sound.
            for (QString& name : playing) {
                if (name.isEmpty())
                    name = texts.text(QStringLiteral("automation.audio.unnamed"));
            }
            playing.removeDuplicates();
            lines.append(texts.format(QStringLiteral("automation.audio.active"), shortList(texts, playing)));
        }
    }
    return lines;
}

QString AppDelegate::applicationRulesTitle(const QList<AppWatchRule>& rules) const {
    const TextCatalog& texts = platform_.texts;
    const QList<AppWatchRule> matching = matchingAppRules();
    const QList<AppWatchRule>& named = matching.isEmpty() ? rules : matching;
    QStringList names;
    names.reserve(named.size());
    for (const AppWatchRule& rule : named)
        names.append(rule.displayName);
    const QString key =
        matching.isEmpty() ? QStringLiteral("automation.apps.waiting") : QStringLiteral("automation.apps.active");
    return texts.format(key, names.join(texts.text(QStringLiteral("list.separator"))));
}
