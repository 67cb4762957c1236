#include "Automation.h"
#include "DelegateHarness.h"

#include <QtTest>

#include <limits>

namespace {

using Rules = QList<AppWatchRule>;

const QString editorId = QStringLiteral("org.example.Editor");
const QString mailId = QStringLiteral("org.example.Mail");
const QString playerId = QStringLiteral("org.example.Player");

RunningApplication application(const QString& identifier, const QString& name = QString()) {
    return RunningApplication{identifier, name.isEmpty() ? identifier : name, ActivationPolicy::regular};
}

// A delegate whose automation texts read as in English, with the given rules stored.
struct Automated : DelegateHarness {
    explicit Automated(const Rules& rules = {}) {
        fake.texts.texts.insert(QStringLiteral("automation.schedule.status"), QStringLiteral("Schedule on"));
        fake.texts.texts.insert(QStringLiteral("automation.apps.active"), QStringLiteral("Awake for %1"));
        fake.texts.texts.insert(QStringLiteral("automation.apps.waiting"), QStringLiteral("Waiting for %1"));
        fake.texts.texts.insert(QStringLiteral("list.separator"), QStringLiteral(", "));
        fake.texts.texts.insert(QStringLiteral("list.more"), QStringLiteral("%1 more"));
        fake.texts.texts.insert(QStringLiteral("automation.fullscreen.active"), QStringLiteral("Awake: fullscreen"));
        fake.texts.texts.insert(QStringLiteral("automation.fullscreen.waiting"), QStringLiteral("Waiting: fullscreen"));
        fake.texts.texts.insert(QStringLiteral("automation.audio.active"), QStringLiteral("Awake: %1 plays"));
        fake.texts.texts.insert(QStringLiteral("automation.audio.waiting"), QStringLiteral("Waiting: sound"));
        fake.texts.texts.insert(QStringLiteral("automation.audio.unnamed"), QStringLiteral("unnamed"));
        storeRules(rules);
    }
    void storeRules(const Rules& rules) {
        if (!rules.isEmpty())
            SleepSettings(fake.settings, fake.workspace).saveAppWatchRules(rules);
    }
    // The schedule on from start to end, the clock (UTC in the unit tests) at the given time of day.
    void schedule(int startHour, int startMinute, int endHour, int endMinute, int hour, int minute) {
        fake.settings.setBool(SettingsKey::scheduleEnabled, true);
        fake.settings.setInteger(SettingsKey::scheduleStartHour, startHour);
        fake.settings.setInteger(SettingsKey::scheduleStartMinute, startMinute);
        fake.settings.setInteger(SettingsKey::scheduleEndHour, endHour);
        fake.settings.setInteger(SettingsKey::scheduleEndMinute, endMinute);
        setTimeOfDay(hour, minute);
    }
    void setTimeOfDay(int hour, int minute) {
        fake.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(hour, minute, 30), Qt::UTC));
    }
    // The automation evaluates, and the event loop then runs what it queued (the battery's first reading, which a
    // newly followed battery waits for).
    void evaluate() {
        delegate->evaluateAutomation();
        fake.clock.runQueued();
    }
    void launch() {
        delegate->applicationDidFinishLaunching();
        fake.clock.runQueued();
    }
    void notifyWorkspace() {
        fake.workspace.notify();
        fake.clock.runQueued();
    }
    bool automationRuns() const {
        return !delegate->assertionIDs.isEmpty() && delegate->sessionOrigin == SessionOrigin::automation;
    }
    // The kinds held now, sorted.
    QStringList heldTypes() const {
        QStringList types = fake.assertions.heldTypes.values();
        types.sort();
        return types;
    }
    void triggers(bool fullscreenOn, bool fullscreen, bool audioOn, const QStringList& playing) {
        fake.settings.setBool(SettingsKey::preventWhileFullscreen, fullscreenOn);
        fake.workspace.fullscreen = fullscreen;
        fake.settings.setBool(SettingsKey::preventWhileAudio, audioOn);
        fake.audio.playing = playing;
    }
};

} // namespace

class AutomationTest : public QObject {
    Q_OBJECT
private slots:
    void scheduleWindow_data() {
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("startMinute");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<int>("endMinute");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("inside");
        QTest::newRow("09-17 at 08:59") << 9 << 0 << 17 << 0 << 8 << 59 << false;
        QTest::newRow("09-17 at 09:00") << 9 << 0 << 17 << 0 << 9 << 0 << true;
        QTest::newRow("09-17 at 16:59") << 9 << 0 << 17 << 0 << 16 << 59 << true;
        QTest::newRow("09-17 at 17:00") << 9 << 0 << 17 << 0 << 17 << 0 << false;
        QTest::newRow("22-06 at 21:59") << 22 << 0 << 6 << 0 << 21 << 59 << false;
        QTest::newRow("22-06 at 22:00") << 22 << 0 << 6 << 0 << 22 << 0 << true;
        QTest::newRow("22-06 at 00:00") << 22 << 0 << 6 << 0 << 0 << 0 << true;
        QTest::newRow("22-06 at 05:59") << 22 << 0 << 6 << 0 << 5 << 59 << true;
        QTest::newRow("22-06 at 06:00") << 22 << 0 << 6 << 0 << 6 << 0 << false;
        QTest::newRow("08:00-08:00 at 08:00") << 8 << 0 << 8 << 0 << 8 << 0 << false;
        QTest::newRow("08:00-08:00 at 12:00") << 8 << 0 << 8 << 0 << 12 << 0 << false;
        QTest::newRow("minutes count: 09:30-09:45 at 09:44") << 9 << 30 << 9 << 45 << 9 << 44 << true;
        QTest::newRow("minutes count: 09:30-09:45 at 09:29") << 9 << 30 << 9 << 45 << 9 << 29 << false;
        QTest::newRow("minutes past 59 carry: 08:90-10:00 at 09:29") << 8 << 90 << 10 << 0 << 9 << 29 << false;
        QTest::newRow("minutes past 59 carry: 08:90-10:00 at 09:30") << 8 << 90 << 10 << 0 << 9 << 30 << true;
        QTest::newRow("hour 25 start: never reached") << 25 << 0 << 26 << 0 << 23 << 59 << false;
        QTest::newRow("negative start") << -1 << 0 << 1 << 0 << 0 << 30 << true;
    }
    void scheduleWindow() {
        QFETCH(int, startHour);
        QFETCH(int, startMinute);
        QFETCH(int, endHour);
        QFETCH(int, endMinute);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(bool, inside);
        Automated h;
        h.schedule(startHour, startMinute, endHour, endMinute, hour, minute);
        QCOMPARE(h.app().isWithinScheduledWindow(), inside);
        // The same window switched off is never inside.
        h.fake.settings.setBool(SettingsKey::scheduleEnabled, false);
        QVERIFY(!h.app().isWithinScheduledWindow());
    }

    void scheduleValuesFarOutOfRangeAreSafe_data() {
        QTest::addColumn<qint64>("value");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
        QTest::newRow("minus one") << qint64(-1);
        QTest::newRow("a million") << qint64(1000000);
    }
    void scheduleValuesFarOutOfRangeAreSafe() {
        QFETCH(qint64, value);
        Automated h;
        h.schedule(9, 0, 17, 0, 12, 0);
        for (const QString& key : {SettingsKey::scheduleStartHour, SettingsKey::scheduleStartMinute,
                                   SettingsKey::scheduleEndHour, SettingsKey::scheduleEndMinute}) {
            h.fake.settings.setInteger(key, value);
            (void)h.app().isWithinScheduledWindow();
            h.evaluate();
        }
        // Every component at the extreme: an empty window.
        QVERIFY(!h.app().isWithinScheduledWindow());
        QVERIFY(!isInsideDailyWindow(value, value, value, value, value, value));
        (void)isInsideDailyWindow(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), value,
                                  0, value);
    }

    void evaluationStartsAndStops_data() {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QString>("frontmost");
        QTest::addColumn<bool>("wanted");
        const Rules editorRunning{{editorId, "Editor", AppWatchCondition::running}};
        const Rules editorFrontmost{{editorId, "Editor", AppWatchCondition::frontmost}};
        QTest::newRow("running rule, application runs") << editorRunning << QStringList{editorId} << "" << true;
        QTest::newRow("running rule, application quit") << editorRunning << QStringList{mailId} << mailId << false;
        QTest::newRow("running rule, application frontmost")
            << editorRunning << QStringList{editorId} << editorId << true;
        QTest::newRow("frontmost rule, application frontmost")
            << editorFrontmost << QStringList{editorId} << editorId << true;
        QTest::newRow("frontmost rule, application in the background")
            << editorFrontmost << QStringList{editorId, mailId} << mailId << false;
        QTest::newRow("frontmost rule, no frontmost application")
            << editorFrontmost << QStringList{editorId} << "" << false;
        QTest::newRow("no rules") << Rules{} << QStringList{editorId} << editorId << false;
    }
    void evaluationStartsAndStops() {
        QFETCH(Rules, rules);
        QFETCH(QStringList, running);
        QFETCH(QString, frontmost);
        QFETCH(bool, wanted);
        Automated h(rules);
        for (const QString& identifier : running)
            h.fake.workspace.running.append(application(identifier));
        if (!frontmost.isEmpty())
            h.fake.workspace.frontmost = application(frontmost);

        // No session: one starts exactly when wanted, open-ended and not saved for the next launch.
        h.evaluate();
        QCOMPARE(h.automationRuns(), wanted);
        QVERIFY(!h.app().endDate);
        QVERIFY(!h.fake.settings.boolForKey(SettingsKey::savedSessionActive));

        // A running automation session stays exactly when wanted, and its stop rebuilds the menu.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        const int menus = h.item().menuSets;
        h.evaluate();
        QCOMPARE(h.automationRuns(), wanted);
        QCOMPARE(h.app().assertionIDs.isEmpty(), !wanted);
        QCOMPARE(h.item().menuSets, wanted ? menus : menus + 1);

        // A manual session is left alone either way, and the applications are not even asked about.
        h.app().startSleepPrevention(SessionOrigin::manual, 600);
        const QList<std::uint32_t> held = h.app().assertionIDs;
        const int enumerations = h.fake.workspace.enumerations;
        h.evaluate();
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(h.app().assertionIDs, held);
        QVERIFY(h.app().endDate);
        QCOMPARE(h.fake.workspace.enumerations, enumerations);
    }

    void fullscreenAndSoundTriggers_data() {
        QTest::addColumn<bool>("fullscreenOn");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("audioOn");
        QTest::addColumn<QStringList>("playing");
        QTest::addColumn<bool>("ruleMatches");
        QTest::addColumn<QStringList>("held");
        const QString display = QStringLiteral("PreventUserIdleDisplaySleep");
        const QString idle = QStringLiteral("PreventUserIdleSystemSleep");
        const QString disk = QStringLiteral("PreventDiskIdle");
        const QStringList all{disk, display, idle};
        QTest::newRow("fullscreen window, setting on") << true << true << false << QStringList{} << false << all;
        QTest::newRow("fullscreen window, setting off")
            << false << true << false << QStringList{} << false << QStringList{};
        QTest::newRow("setting on, nothing fullscreen")
            << true << false << false << QStringList{} << false << QStringList{};
        QTest::newRow("sound alone holds idle sleep only")
            << false << false << true << QStringList{"Music"} << false << QStringList{idle};
        QTest::newRow("sound, setting off")
            << false << false << false << QStringList{"Music"} << false << QStringList{};
        QTest::newRow("setting on, nothing plays") << false << false << true << QStringList{} << false << QStringList{};
        QTest::newRow("sound and fullscreen: the display too")
            << true << true << true << QStringList{"Films"} << false << all;
        QTest::newRow("sound and a matching rule: the display too")
            << false << false << true << QStringList{"Music"} << true << all;
    }
    void fullscreenAndSoundTriggers() {
        QFETCH(bool, fullscreenOn);
        QFETCH(bool, fullscreen);
        QFETCH(bool, audioOn);
        QFETCH(QStringList, playing);
        QFETCH(bool, ruleMatches);
        QFETCH(QStringList, held);
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        if (ruleMatches)
            h.fake.workspace.running = {application(editorId)};
        h.triggers(fullscreenOn, fullscreen, audioOn, playing);
        h.evaluate();
        QCOMPARE(h.automationRuns(), !held.isEmpty());
        QCOMPARE(h.heldTypes(), held);
        QCOMPARE(h.app().sessionIdleOnly, held.size() == 1);
        // The display-free session for sound does not switch the lid on either.
        if (held.size() == 1) {
            QVERIFY(!h.app().standalonePowerController.ownsCurrentSetting());
            // Nor does a save of the settings window, which applies the lid preference to the running session.
            h.app().applyStandalonePreferenceToActiveSession();
            QVERIFY(!h.app().standalonePowerController.ownsCurrentSetting());
            QCOMPARE(h.heldTypes(), held);
        }

        // Neither trigger ever touches a session the user started.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        h.evaluate();
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(h.heldTypes().size(), 3);
    }

    void sessionFollowsWhatKeepsIt() {
        // Sound, then a fullscreen film on top, then the film ends while the sound goes on, then the sound ends.
        Automated h;
        h.launch();
        QCOMPARE(h.fake.audio.observers.size(), size_t(1));
        const QString idle = QStringLiteral("PreventUserIdleSystemSleep");
        const auto change = [&h](bool fullscreen, const QStringList& playing, bool fromWorkspace) {
            h.triggers(true, fullscreen, true, playing);
            const int menus = h.item().menuSets;
            if (fromWorkspace)
                h.fake.workspace.notify();
            else
                h.fake.audio.notify();
            h.fake.clock.runQueued();
            QVERIFY(h.item().menuSets > menus);
        };
        change(false, {"Music"}, false);
        QCOMPARE(h.heldTypes(), QStringList{idle});
        QCOMPARE(h.item().menuTitles().mid(3, 3),
                 (QStringList{"---", "[Waiting: fullscreen]", "[Awake: Music plays]"}));
        change(true, {"Music"}, true);
        QCOMPARE(h.heldTypes().size(), 3);
        QCOMPARE(h.item().menuTitles().mid(3, 3), (QStringList{"---", "[Awake: fullscreen]", "[Awake: Music plays]"}));
        change(false, {"Music"}, true);
        QCOMPARE(h.heldTypes(), QStringList{idle});
        QVERIFY(h.automationRuns());
        change(false, {}, false);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.item().menuTitles().mid(3, 3), (QStringList{"---", "[Waiting: fullscreen]", "[Waiting: sound]"}));
    }

    void soundLinesNameThePlayers_data() {
        QTest::addColumn<QStringList>("playing");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << QStringList{"Music"} << "Awake: Music plays";
        QTest::newRow("two in order") << QStringList{"Radio", "Music"} << "Awake: Radio, Music plays";
        QTest::newRow("a stream without a name") << QStringList{""} << "Awake: unnamed plays";
        QTest::newRow("nothing") << QStringList{} << "Waiting: sound";
        // Many streams, or a stream with a long name, keep the menu's line short.
        QTest::newRow("three") << QStringList{"A", "B", "C"} << "Awake: A, B, C plays";
        QStringList many;
        for (int number = 1; number <= 40; ++number)
            many.append(QStringLiteral("Player %1").arg(number));
        QTest::newRow("forty") << many << "Awake: Player 1, Player 2, Player 3, 37 more plays";
        QTest::newRow("a long name") << QStringList{QString(200, u'x')}
                                     << "Awake: " + QString(39, u'x') + QStringLiteral("…") + " plays";
    }
    void soundLinesNameThePlayers() {
        QFETCH(QStringList, playing);
        QFETCH(QString, line);
        Automated h;
        h.triggers(false, false, true, playing);
        QCOMPARE(h.app().automationStatusTitles(), QStringList{line});
        // Switched off, the trigger shows no line and the sound server is not asked.
        h.fake.settings.setBool(SettingsKey::preventWhileAudio, false);
        const int reads = h.fake.audio.reads;
        QCOMPARE(h.app().automationStatusTitles(), QStringList{});
        h.evaluate();
        QCOMPARE(h.fake.audio.reads, reads);
    }

    void manualSessionEndingHandsOverToTheAutomation() {
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.fake.workspace.running = {application(editorId)};
        h.launch();
        QVERIFY(h.automationRuns());
        // The user stops the automation session while its trigger holds: the next tick starts a new one.
        h.item().choose({2});
        QVERIFY(h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(30);
        QVERIFY(h.automationRuns());
        // The user stops it and starts one of their own before the next tick: the automation leaves it alone.
        h.item().choose({2});
        h.item().choose({2, 0});
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        h.fake.clock.advance(30);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        // The user stops it: the next tick starts an automation session again.
        h.item().choose({2});
        QVERIFY(h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(30);
        QVERIFY(h.automationRuns());
    }

    void safetyReasonBeatsTheSchedule() {
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.schedule(9, 0, 17, 0, 12, 0);
        h.fake.workspace.running = {application(editorId)};
        // The status lines of every menu rebuild enumerate the applications once; the evaluation itself must not.
        const auto evaluationEnumerates = [&h] {
            const int enumerations = h.fake.workspace.enumerations;
            const int menus = h.item().menuSets;
            h.evaluate();
            return h.fake.workspace.enumerations - enumerations != h.item().menuSets - menus;
        };
        // Inside the window the applications are not looked at.
        QVERIFY(!evaluationEnumerates());
        QVERIFY(h.automationRuns());

        // A safety reason looks at neither the schedule nor the applications, stops the session and starts none.
        h.fake.powerSources.setBattery(15);
        QVERIFY(!evaluationEnumerates());
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!evaluationEnumerates());
        QVERIFY(h.app().assertionIDs.isEmpty());

        // With the battery rule off, low battery is no reason.
        h.fake.settings.setBool(SettingsKey::stopOnLowBattery, false);
        h.evaluate();
        QVERIFY(h.automationRuns());
        h.fake.settings.setBool(SettingsKey::stopOnLowBattery, true);
        h.fake.thermal.state = ThermalState::serious;
        h.fake.powerSources.setMains(100);
        h.evaluate();
        QVERIFY(h.app().assertionIDs.isEmpty());
    }

    // With the battery rule on, the battery is followed while the automation wants a session: a low level it
    // announces ends the session, a level back on mains starts it again, each at once; no tick waits for either.
    void announcedBatteryEndsAndResumesTheAutomation() {
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.launch();
        QVERIFY(!h.fake.powerSources.observed());
        h.fake.workspace.running = {application(editorId)};
        h.notifyWorkspace();
        QVERIFY(h.automationRuns());
        QVERIFY(h.fake.powerSources.observed());

        h.fake.powerSources.setBattery(15);
        h.fake.powerSources.announce();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(h.fake.powerSources.observed());

        h.fake.powerSources.setMains(16);
        h.fake.powerSources.announce();
        QVERIFY(h.automationRuns());

        // The application quit: nothing wants a session, and the battery is no longer followed.
        h.fake.workspace.running = {};
        h.notifyWorkspace();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.fake.powerSources.observed());
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
    }

    // A manual session inside the daily window ends, however it ends: the automation takes over within its 30 s,
    // as its tick would have seen, also when a safety rule ended the session and clears later.
    void automationTakesOverAfterEverySessionEnd_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("the stop timer") << "stop timer";
        QTest::newRow("the countdown, after the clock was set past the end") << "clock set";
        QTest::newRow("the process it waited for") << "process";
        QTest::newRow("low battery, then mains power") << "battery";
        QTest::newRow("heat, then cool again") << "thermal";
    }
    void automationTakesOverAfterEverySessionEnd() {
        QFETCH(QString, end);
        Automated h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, end == "battery" || end == "thermal");
        h.schedule(9, 0, 17, 0, 10, 0);
        h.launch();
        h.fake.clock.runQueued();
        QVERIFY(h.automationRuns());
        if (end == "process") {
            h.fake.processMonitor.names.insert(4242, QStringLiteral("make"));
            QVERIFY(h.app().startSleepPreventionWhileProcess(4242).ok());
        } else {
            h.item().choose({2});
            h.item().choose({2, 1});
        }
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        h.fake.clock.advance(60);

        if (end == "stop timer") {
            h.fake.clock.advance(1740);
        } else if (end == "clock set") {
            h.fake.clock.stepClock(1800);
            h.fake.clock.advance(1);
        } else if (end == "process") {
            h.fake.processMonitor.end(4242);
        } else if (end == "battery") {
            h.fake.powerSources.setBattery(15);
            h.fake.powerSources.announce();
        } else {
            h.fake.thermal.state = ThermalState::serious;
            h.fake.clock.advance(10);
        }
        QVERIFY(h.app().sessionOrigin != SessionOrigin::manual);

        // A safety rule holds the automation back as long as it applies.
        if (end == "battery") {
            h.fake.clock.advance(60);
            QVERIFY(h.app().assertionIDs.isEmpty());
            h.fake.powerSources.setMains(100);
            h.fake.powerSources.announce();
        } else if (end == "thermal") {
            h.fake.clock.advance(60);
            QVERIFY(h.app().assertionIDs.isEmpty());
            h.fake.thermal.state = ThermalState::nominal;
        }
        h.fake.clock.advance(30);
        QVERIFY(h.automationRuns());
    }

    // The window opens at 10:01 on a battery at 10 % with closed-lid mode on: the battery is read before anything
    // starts, so nothing does, and the flag is never touched.
    void noSessionOnABatteryNotYetRead() {
        Automated h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.fake.powerSources.setBattery(10);
        h.schedule(10, 1, 17, 0, 10, 0);
        h.launch();
        h.fake.clock.advance(120);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(h.fake.assertions.creations.isEmpty());
        QVERIFY(h.flag.commands.isEmpty());
        QVERIFY(!h.leaseExists());

        // The battery charges: the window's session begins, with closed-lid mode.
        h.fake.powerSources.setMains(80);
        h.fake.powerSources.announce();
        QVERIFY(h.automationRuns());
        QVERIFY(h.leaseExists());
    }

    void failedStartIsTriedAgainAtTheNextEvaluation() {
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.fake.workspace.running = {application(editorId)};
        for (const QString& type : {AssertionType::preventUserIdleDisplaySleep,
                                    AssertionType::preventUserIdleSystemSleep, AssertionType::preventDiskIdle})
            h.fake.assertions.failures.insert(type, 5);
        h.evaluate();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.app().sessionOrigin);
        QCOMPARE(h.fake.assertions.creations.size(), 3);

        // The next evaluation is the tick's, within 30 s, with nothing else happening.
        h.fake.assertions.failures.clear();
        h.fake.clock.advance(30);
        QVERIFY(h.automationRuns());
        QCOMPARE(h.fake.assertions.creations.size(), 6);
    }

    void workspaceChangesEvaluateAndRebuildTheMenu() {
        Automated h(
            {{editorId, "Editor", AppWatchCondition::frontmost}, {playerId, "Player", AppWatchCondition::running}});
        h.fake.workspace.running = {application(editorId), application(mailId)};
        h.fake.workspace.frontmost = application(mailId);
        h.launch();
        QCOMPARE(h.fake.workspace.observers.size(), size_t(1));
        QVERIFY(h.app().assertionIDs.isEmpty());

        const auto change = [&h](const std::optional<RunningApplication>& frontmost, const QStringList& running) {
            h.fake.workspace.frontmost = frontmost;
            h.fake.workspace.running.clear();
            for (const QString& identifier : running)
                h.fake.workspace.running.append(application(identifier));
            const int menus = h.item().menuSets;
            h.notifyWorkspace();
            // Every notification rebuilds the menu, on top of what a start or stop rebuilds itself.
            QVERIFY(h.item().menuSets > menus);
        };
        // Activating the ruled application starts a session; activating another ends it.
        change(application(editorId), {editorId, mailId});
        QVERIFY(h.automationRuns());
        QCOMPARE(h.item().menuTitles().mid(3, 2), (QStringList{"---", "[Awake for Editor]"}));
        change(application(mailId), {editorId, mailId});
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.item().menuTitles().mid(3, 2), (QStringList{"---", "[Waiting for Editor, Player]"}));
        change(application(editorId), {editorId, mailId});
        QVERIFY(h.automationRuns());
        // A running rule's application launches, the frontmost one goes to the background, then the player quits.
        change(application(mailId), {editorId, mailId, playerId});
        QVERIFY(h.automationRuns());
        change(application(mailId), {editorId, mailId});
        QVERIFY(h.app().assertionIDs.isEmpty());
    }

    void automationTickEvaluatesWithoutItsOwnMenu() {
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.launch();
        QVERIFY(h.app().assertionIDs.isEmpty());
        const int menus = h.item().menuSets;
        h.app().automationTick();
        QCOMPARE(h.item().menuSets, menus);
        h.fake.workspace.running = {application(editorId)};
        h.app().automationTick();
        h.fake.clock.runQueued();
        QVERIFY(h.automationRuns());
        // The start rebuilt the menu once; the tick added none.
        QCOMPARE(h.item().menuSets, menus + 1);
    }

    void launchLeavesTheSessionToTheAutomation_data() {
        QTest::addColumn<QString>("behavior");
        QTest::addColumn<bool>("automation");
        QTest::newRow("off") << "off" << true;
        QTest::newRow("restore without saved session") << "restore" << true;
        QTest::newRow("alwaysOn starts a manual session") << "alwaysOn" << false;
    }
    void launchLeavesTheSessionToTheAutomation() {
        QFETCH(QString, behavior);
        QFETCH(bool, automation);
        Automated h;
        h.schedule(9, 0, 17, 0, 10, 0);
        h.fake.settings.setString(SettingsKey::launchBehavior, behavior);
        h.launch();
        QCOMPARE(h.app().sessionOrigin,
                 std::optional<SessionOrigin>(automation ? SessionOrigin::automation : SessionOrigin::manual));
        // The window closes at 17:00: the next tick ends an automation session, never a manual one.
        h.setTimeOfDay(17, 0);
        h.fake.clock.advance(30);
        QCOMPARE(h.app().assertionIDs.isEmpty(), automation);
    }

    void statusTitles_data() {
        QTest::addColumn<bool>("scheduleOn");
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QStringList>("expected");
        const AppWatchRule editor{editorId, "Editor", AppWatchCondition::running};
        const AppWatchRule mail{mailId, "Mail", AppWatchCondition::frontmost};
        const AppWatchRule player{playerId, "Player", AppWatchCondition::running};
        QTest::newRow("nothing") << false << Rules{} << QStringList{};
        QTest::newRow("schedule only") << true << Rules{} << QStringList{"Schedule on"};
        QTest::newRow("none matching: every rule awaited")
            << false << Rules{mail, player} << QStringList{"Waiting for Mail, Player"};
        QTest::newRow("one matching: only that one")
            << false << Rules{mail, editor, player} << QStringList{"Awake for Editor"};
        QTest::newRow("matching in order, duplicates kept")
            << true << Rules{editor, mail, editor} << QStringList{"Schedule on", "Awake for Editor, Editor"};
    }
    void statusTitles() {
        QFETCH(bool, scheduleOn);
        QFETCH(Rules, rules);
        QFETCH(QStringList, expected);
        Automated h(rules);
        // An empty window: the line shows whether or not the time is inside.
        if (scheduleOn)
            h.schedule(8, 0, 8, 0, 8, 0);
        h.fake.workspace.running = {application(editorId)};
        h.fake.workspace.frontmost = application(editorId);
        QCOMPARE(h.app().automationStatusTitles(), expected);

        // In the menu: after the start lines, behind one separator, and no separator without lines; the lines are
        // the same whoever runs the session.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        QStringList menu = h.item().menuTitles();
        QCOMPARE(menu.mid(0, 3), (QStringList{"[state.on]", "---", "menu.stop"}));
        QStringList lines;
        if (!expected.isEmpty()) {
            lines.append("---");
            for (const QString& line : expected)
                lines.append("[" + line + "]");
        }
        lines.append("---");
        QCOMPARE(menu.mid(3, lines.size()), lines);
        QCOMPARE(menu.at(3 + lines.size()), QStringLiteral("menu.settings"));
    }

    void statusTitlesLookAtTheApplicationsOnlyWithRules() {
        Automated h;
        h.fake.workspace.running = {application(editorId)};
        h.app().rebuildMenu();
        h.evaluate();
        QCOMPARE(h.fake.workspace.enumerations, 0);
        h.storeRules({{editorId, "Editor", AppWatchCondition::running}});
        h.app().rebuildMenu();
        QCOMPARE(h.fake.workspace.enumerations, 1);
    }

    void automationStartNeverOpensAnAlert() {
        // A closed-lid start of the automation whose first assertion fails: nobody is watching, so no dialog opens;
        // one notification says it, and the session runs with what it holds.
        Automated h({{editorId, "Editor", AppWatchCondition::running}});
        h.fake.texts.texts.insert(QStringLiteral("state.missing.display"), QStringLiteral("No display: %1"));
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.fake.assertions.failures.insert(AssertionType::preventUserIdleDisplaySleep, 5);
        h.fake.assertions.failureReasons.insert(AssertionType::preventUserIdleDisplaySleep, QStringLiteral("none"));
        h.launch();
        QVERIFY(h.app().assertionIDs.isEmpty());

        h.fake.workspace.running = {application(editorId)};
        h.notifyWorkspace();
        QVERIFY(h.automationRuns());
        QCOMPARE(h.app().assertionIDs.size(), 2);
        QVERIFY(h.leaseExists());
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
        QCOMPARE(h.fake.notifications.shown.size(), 1);
        QVERIFY(h.item().menuTitles().contains(QStringLiteral("[No display: none]")));

        // The editor quits and comes back, and the automation ticks on: the same failure is no news.
        h.fake.workspace.running = {};
        h.notifyWorkspace();
        QVERIFY(!h.automationRuns());
        h.fake.workspace.running = {application(editorId)};
        h.notifyWorkspace();
        h.fake.clock.advance(65);
        QVERIFY(h.automationRuns());
        QCOMPARE(h.fake.notifications.shown.size(), 1);
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
    }

    void stopTimerDueInsideAnAlertStopsAfterIt() {
        Automated h;
        h.launch();
        h.app().startSleepPrevention(SessionOrigin::manual, 60);
        // An alert opened by a menu action stays open past the session's end.
        h.fake.alerts.whileOpen = [&h] {
            h.fake.clock.advance(90);
            QVERIFY(!h.app().assertionIDs.isEmpty());
            QVERIFY(h.app().stopTimer->isValid());
        };
        h.fake.alerts.responses.push_back({alertFirstButtonReturn + 1, QString()});
        h.app().startCustomDuration();
        QVERIFY(!h.app().assertionIDs.isEmpty());
        h.fake.clock.runQueued();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.app().stopTimer);
    }
};

QTEST_GUILESS_MAIN(AutomationTest)
#include "AutomationTest.moc"
