// The automation: starts and stops sessions of its own on the watch rules and the daily schedule, and describes
// its triggers in the menu. It never touches a session the user started.

#include "Automation.h"

#include "AppDelegate.h"

#include <QSet>

#include <algorithm>

namespace {

// Far beyond any hour or minute a time picker stores, and small enough that the minute arithmetic cannot overflow.
constexpr qint64 largestComponent = qint64(1) << 40;

qint64 minuteOfDay(qint64 hour, qint64 minute) {
    return std::clamp(hour, -largestComponent, largestComponent) * 60 +
           std::clamp(minute, -largestComponent, largestComponent);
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
    platform_.workspace.observeApplicationChanges([this] { workspaceAppsChanged(); });
    platform_.audio.observePlaybackChanges([this] { audioPlaybackChanged(); });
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
    if (sessionOrigin == SessionOrigin::manual)
        return;

    // Each trigger is looked at only when the ones before it leave the answer open. Sound alone asks for less: the
    // machine stays up, the display may sleep.
    bool wanted = false;
    bool idleOnly = false;
    if (currentSafetyStopReason())
        wanted = false;
    else if (isWithinScheduledWindow() || !matchingAppRules().isEmpty() || isFullscreenTriggered())
        wanted = true;
    else
        wanted = idleOnly = !audioTriggeringApplications().isEmpty();

    if (!assertionIDs.isEmpty()) {
        if (sessionOrigin != SessionOrigin::automation)
            return;
        if (!wanted) {
            stopSleepPrevention(true);
            rebuildMenu();
        } else if (idleOnly != sessionIdleOnly) {
            // Our own session holds the wrong kinds for what keeps it now: it is begun again with the right ones.
            beginSession(SessionOrigin::automation, std::nullopt, Requester::unattended, nullptr, std::nullopt,
                         std::nullopt, idleOnly);
        }
        return;
    }
    if (wanted)
        beginSession(SessionOrigin::automation, std::nullopt, Requester::unattended, nullptr, std::nullopt,
                     std::nullopt, idleOnly);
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
    const auto [hour, minute] = platform_.clock.hourAndMinute(platform_.clock.now());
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
            lines.append(texts.format(QStringLiteral("automation.audio.active"),
                                      playing.join(texts.text(QStringLiteral("list.separator")))));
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
