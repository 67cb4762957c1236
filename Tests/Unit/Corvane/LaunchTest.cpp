/*
 * Checks what the delegate does at construction, at launch in applicationDidFinishLaunching, and
 * at termination, using a DelegateHarness whose fakes record each effect. The fakes record
 * settings, assertions, service requests, closed-lid commands, timers, notifications and menus.
 * Tests preset them with a saved session, schedule, lease age, agent status, launch arguments or
 * bundle values, launch, and compare what was recorded. runQueued is called wherever the delegate
 * defers work past the current handler. Timer checks read each armed timer's interval from the
 * fake clock, which stands at 10:00 at launch. Saved ends are seconds since 1970, so restore rows
 * are written relative to launchTime.
 */
#include "DelegateHarness.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The fake clock starts at 2026-03-02 10:00:00 UTC.
constexpr double launchTime = 1772445600.0;
// Each service request is logged as "register " or "unregister " followed by this name.
const QString agentName = StandaloneWatchdogService::plistName;

} // namespace

// Declaring the enums as metatypes lets the data tables carry them as QFETCH columns.
Q_DECLARE_METATYPE(ServiceStatus)

Q_DECLARE_METATYPE(SettingsFileProblem::Kind)

class LaunchTest : public QObject {
    Q_OBJECT
private slots:
    // Construction must leave all other work to applicationDidFinishLaunching; each check below is
    // one effect that must not have happened yet.
    void constructionCreatesOnlyTheStatusItem() {
        DelegateHarness h(false);
        QCOMPARE(h.fake.statusBar.made, 1);
        QVERIFY(h.app().statusItem != nullptr);
        QVERIFY(h.fake.settings.registeredDefaults().isEmpty());
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        QVERIFY(h.fake.assertions.creations.isEmpty());
        QVERIFY(h.fake.services.requests.isEmpty());
        QVERIFY(h.flag.commands.isEmpty());
        QCOMPARE(h.item().imageSets, 0);
        QVERIFY(!h.item().hasMenu);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.app().standaloneNotice);
        QVERIFY(!h.app().updaterController);
    }

    // Built from the fake platform without a harness, so the lease location and the 20
    // verification attempts are the production defaults, and construction runs no process.
    void productionConstructorUsesTheDefaultLease() {
        FakePlatform fake;
        AppDelegate delegate(fake.platform);
        QCOMPARE(delegate.standalonePowerController.leaseURL(), StandalonePowerController::defaultLeaseURL());
        QCOMPARE(delegate.standalonePowerController.verificationAttempts(), 20);
        QVERIFY(fake.processes.invocations.isEmpty());
    }

    void launchRunsItsStepsBeforeTheLaunchBehaviour() {
        // A failing assertion type makes the launch behaviour's start send a notification, showing what was done
        // before.
        DelegateHarness h(false);
        h.fake.settings.setString(SettingsKey::launchBehavior, QStringLiteral("alwaysOn"));
        // Only the display assertion fails, so the start still holds the other two.
        h.fake.assertions.failures.insert(AssertionType::preventUserIdleDisplaySleep, -536870211);
        // The agent is registered but no lease exists, so the launch unregisters it before the
        // session starts.
        h.agent().status = ServiceStatus::enabled;
        int menusAtNotice = -1;
        int timersAtNotice = -1;
        QStringList requestsAtNotice;
        QStringList applicationLogAtNotice;
        // The callback snapshots the fakes at the first notification, which the failed assertion
        // sends.
        h.fake.notifications.onNotify = [&] {
            menusAtNotice = h.item().menuSets;
            timersAtNotice = h.fake.clock.validTimerCount();
            requestsAtNotice = h.fake.services.requests;
            applicationLogAtNotice = h.fake.application.log;
        };
        h.app().applicationDidFinishLaunching();

        // The first menu, then the session's own: a start tells of its failures once it is set up.
        QCOMPARE(menusAtNotice, 2);
        // Without a lease and with nothing for the automation to watch, no timer has work.
        QCOMPARE(timersAtNotice, 0);
        QCOMPARE(requestsAtNotice, QStringList{QStringLiteral("unregister ") + agentName});
        // The activation policy is set to accessory before the session starts.
        QCOMPARE(applicationLogAtNotice, QStringList{QStringLiteral("accessory")});
        // The defaults were registered before the session asked which assertions to hold.
        QCOMPARE(h.fake.assertions.creations.size(), 3);
        // Three creations were attempted, and the failed one leaves two IDs.
        QCOMPARE(h.app().assertionIDs.size(), 2);
        QCOMPARE(h.item().menuSets, 2);
    }

    // A timer is armed only while its handler has work: an idle application with nothing configured has none.
    // Each row gives the intervals of the timers armed after the launch (the clock stands at 10:00).
    void launchArmsOnlyTimersWithWork_data() {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("rule");
        QTest::addColumn<bool>("lease");
        QTest::addColumn<QList<double>>("intervals");
        // Builds the settings of an enabled schedule from its start and end times.
        const auto schedule = [](int startHour, int startMinute, int endHour, int endMinute) {
            return QVariantMap{{SettingsKey::scheduleEnabled, true},
                               {SettingsKey::scheduleStartHour, startHour},
                               {SettingsKey::scheduleStartMinute, startMinute},
                               {SettingsKey::scheduleEndHour, endHour},
                               {SettingsKey::scheduleEndMinute, endMinute}};
        };
        QTest::newRow("nothing configured") << QVariantMap() << false << false << QList<double>();
        QTest::newRow("a rule for an application not running") << QVariantMap() << true << false << QList<double>();
        // From 10:00 to 11:30 is 5400 s.
        QTest::newRow("schedule ahead: its start") << schedule(11, 30, 12, 0) << false << false << QList<double>{5400};
        // From 10:00 to 22:00 is 12 h, 43200 s; a window that crosses midnight keeps its start
        // tonight.
        QTest::newRow("schedule over midnight: its start tonight")
            << schedule(22, 0, 6, 0) << false << false << QList<double>{43200};
        // 8:00 has already passed, so the next start is tomorrow's, 22 h or 79200 s away.
        QTest::newRow("schedule behind: tomorrow's start")
            << schedule(8, 0, 9, 15) << false << false << QList<double>{79200};
        QTest::newRow("schedule off") << QVariantMap{{SettingsKey::scheduleEnabled, false}} << false << false
                                      << QList<double>();
        // Inside the window an automation session runs: the thermal rule can end it, and the kernel does not say
        // when the state changes.
        QTest::newRow("inside the schedule") << schedule(9, 0, 17, 0) << false << false << QList<double>{30};
        // A lease 5 s old is kept, and its heartbeat is armed 10 s ahead.
        QTest::newRow("closed-lid lease owned: the heartbeat") << QVariantMap() << false << true << QList<double>{10};
        // The workspace announces fullscreen windows and the sound server playing streams: no tick waits for them.
        QTest::newRow("fullscreen and sound triggers on, nothing to trigger")
            << QVariantMap{{SettingsKey::preventWhileFullscreen, true}, {SettingsKey::preventWhileAudio, true}} << false
            << false << QList<double>();
    }

    void launchArmsOnlyTimersWithWork() {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, rule);
        QFETCH(bool, lease);
        QFETCH(QList<double>, intervals);
        DelegateHarness h;
        h.fake.settings.setValues(settings);
        // A watch rule for an application that never runs gives the automation nothing to poll.
        if (rule)
            SleepSettings(h.fake.settings, h.fake.workspace)
                .saveAppWatchRules({{u"org.example.NeverRuns"_qs, u"Never"_qs, AppWatchCondition::frontmost}});
        if (lease)
            h.leaveLease(5);
        h.app().applicationDidFinishLaunching();
        // Work the launch queued is run before the timers are read.
        h.fake.clock.runQueued();

        QList<double> armed;
        // These are the four timers the delegate holds; the validTimerCount check below confirms
        // no timer is armed outside them.
        for (const Timer* timer : {h.app().standaloneSafetyTimer.get(), h.app().automationTimer.get(),
                                   h.app().countdownTimer.get(), h.app().stopTimer.get()}) {
            if (timer && timer->isValid())
                armed.append(h.secondsUntil(*timer));
        }
        // Sorting makes a row independent of which field holds which timer.
        std::sort(armed.begin(), armed.end());
        QCOMPARE(armed, intervals);
        QCOMPARE(h.fake.clock.validTimerCount(), intervals.size());
    }

    // The schedule's timer fires at its start minute and the automation starts; the next wake-up is for the thermal
    // rule while the session runs, and the end minute ends it.
    void scheduleWakesAtItsStartAndEnd() {
        DelegateHarness h;
        // A schedule from 10:05 to 10:06, with its start 300 s away.
        h.fake.settings.setValues({{SettingsKey::scheduleEnabled, true},
                                   {SettingsKey::scheduleStartHour, 10},
                                   {SettingsKey::scheduleStartMinute, 5},
                                   {SettingsKey::scheduleEndHour, 10},
                                   {SettingsKey::scheduleEndMinute, 6}});
        h.app().applicationDidFinishLaunching();
        QVERIFY(h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(299);
        QVERIFY(h.app().assertionIDs.isEmpty());
        // 300 s after 10:00 the start minute arrives and the automation session begins.
        h.fake.clock.advance(1);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::automation));
        // At 10:06 the end minute stops the session.
        h.fake.clock.advance(60);
        QVERIFY(h.app().assertionIDs.isEmpty());
        // Tomorrow's start is the only timer left.
        QCOMPARE(h.fake.clock.validTimerCount(), 1);
        // From 10:06 to tomorrow's 10:05 is 24 h − 60 s = 86340 s.
        QCOMPARE(h.secondsUntil(*h.app().automationTimer), 86340.0);
    }

    // Fullscreen windows and playing sound start and end the automation's session as they are announced, with no
    // timer armed before; once the session is over, no timer is left.
    void fullscreenAndSoundActOnTheirAnnouncements_data() {
        QTest::addColumn<bool>("fullscreen");
        QTest::newRow("a fullscreen window") << true;
        QTest::newRow("sound playing") << false;
    }
    void fullscreenAndSoundActOnTheirAnnouncements() {
        QFETCH(bool, fullscreen);
        DelegateHarness h;
        h.fake.settings.setValues(
            {{SettingsKey::preventWhileFullscreen, true}, {SettingsKey::preventWhileAudio, true}});
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        // Changes the fake's state, sends its announcement, then runs the queued handling it
        // triggers.
        const auto announce = [&h, fullscreen](bool on) {
            if (fullscreen) {
                h.fake.workspace.fullscreen = on;
                h.fake.workspace.notify();
            } else {
                h.fake.audio.playing = on ? QStringList{QStringLiteral("Music")} : QStringList{};
                h.fake.audio.notify();
            }
            h.fake.clock.runQueued();
        };
        announce(true);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::automation));
        QVERIFY(!h.app().assertionIDs.isEmpty());
        announce(false);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        // The same again after a long quiet spell: nothing ran meanwhile, and the announcement alone acts.
        h.fake.clock.advance(3600);
        announce(true);
        QVERIFY(!h.app().assertionIDs.isEmpty());
    }

    void safetyTimerRefreshesTheLease() {
        DelegateHarness h;
        h.leaveLease(5);
        h.app().applicationDidFinishLaunching();
        // The lease was fresh at launch and kept; 10 s later the heartbeat rewrites its date to
        // the current time.
        h.fake.clock.advance(10);
        QCOMPARE(h.leaseDate(), h.fake.clock.now());
    }

    void imagePositionIsImageOnlyWithAButton_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("button") << true;
        QTest::newRow("no button") << false;
    }
    void imagePositionIsImageOnlyWithAButton() {
        QFETCH(bool, button);
        DelegateHarness h;
        h.item().buttonPresent = button;
        h.item().imagePosition = ImagePosition::imageLeading;
        h.app().applicationDidFinishLaunching();
        // Only with a button present is the position switched to imageOnly and the image set; the
        // menu is built once either way.
        QCOMPARE(h.item().imagePosition == ImagePosition::imageOnly, h.item().buttonPresent);
        QCOMPARE(h.item().imageSets, h.item().buttonPresent ? 1 : 0);
        QCOMPARE(h.item().menuSets, 1);
    }

    void updateController_data() {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("created");
        // The key must be a text with something other than white space. Bytes or a number are
        // refused even with the same characters, and surrounding line breaks are accepted.
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("spaces and line breaks") << QVariant(QStringLiteral(" \n\t\r\n ")) << false;
        QTest::newRow("not a text") << QVariant(QByteArray("bWFnaWM=")) << false;
        QTest::newRow("a number") << QVariant(42) << false;
        QTest::newRow("key") << QVariant(QStringLiteral("bWFnaWM=")) << true;
        QTest::newRow("key with line break") << QVariant(QStringLiteral("\nbWFnaWM=\n")) << true;
    }
    void updateController() {
        QFETCH(QVariant, key);
        QFETCH(bool, created);
        DelegateHarness h;
        if (key.isValid())
            h.fake.bundle.values.insert(h.fake.updates.publicKeyInfoKey(), key);
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.app().updaterController != nullptr, created);
        QCOMPARE(h.fake.updates.controllersMade, created ? 1 : 0);
        // The update check appears in the menu only when the controller exists.
        QCOMPARE(h.item().menuTitles().contains(QStringLiteral("menu.checkUpdates")), created);
    }

    void closedLidRecovery_data() {
        // leaseAge is how many seconds ago the lease was written; −1 leaves no lease at all.
        QTest::addColumn<double>("leaseAge");
        QTest::addColumn<ServiceStatus>("agentBefore");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<bool>("leaseAfter");
        QTest::addColumn<ServiceStatus>("agentAfter");
        const QString reg = QStringLiteral("register ") + agentName;
        const QString unreg = QStringLiteral("unregister ") + agentName;
        // commands: true for set, false for clear.
        QTest::newRow("no lease, agent left registered") << -1.0 << ServiceStatus::enabled << QStringList{unreg}
                                                         << QList<bool>{} << false << ServiceStatus::notRegistered;
        QTest::newRow("no lease, nothing registered") << -1.0 << ServiceStatus::notRegistered << QStringList{}
                                                      << QList<bool>{} << false << ServiceStatus::notRegistered;
        // A lease 120 s old is stale: the agent is registered so the clear command can run, then
        // unregistered, and the lease is removed.
        QTest::newRow("stale lease") << 120.0 << ServiceStatus::notRegistered << QStringList{reg, unreg}
                                     << QList<bool>{false} << false << ServiceStatus::notRegistered;
        // A lease 30 s old is kept, and the agent is registered to serve it.
        QTest::newRow("fresh lease") << 30.0 << ServiceStatus::notRegistered << QStringList{reg} << QList<bool>{}
                                     << true << ServiceStatus::enabled;
        // With the agent already registered, nothing is asked of the service.
        QTest::newRow("fresh lease, agent already registered")
            << 30.0 << ServiceStatus::enabled << QStringList{} << QList<bool>{} << true << ServiceStatus::enabled;
    }
    void closedLidRecovery() {
        QFETCH(double, leaseAge);
        QFETCH(ServiceStatus, agentBefore);
        QFETCH(QStringList, requests);
        QFETCH(QList<bool>, commands);
        QFETCH(bool, leaseAfter);
        QFETCH(ServiceStatus, agentAfter);
        DelegateHarness h;
        if (leaseAge >= 0)
            h.leaveLease(leaseAge);
        h.agent().status = agentBefore;
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.fake.services.requests, requests);
        QCOMPARE(h.flag.commands, commands);
        QCOMPARE(h.leaseExists(), leaseAfter);
        QCOMPARE(h.agent().status, agentAfter);
        // A recovery without error sets no notice.
        QVERIFY(!h.app().standaloneNotice);
    }

    void closedLidRecoveryStopsAtTheFirstError_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<QString>("notice");
        const QString reg = QStringLiteral("register ") + agentName;
        // A failed registration stops before any closed-lid command is sent.
        QTest::newRow("registration") << "register" << QStringList{reg} << QList<bool>{} << "agent refused";
        // A failed clear command stops before unregistering, and its message becomes the notice.
        QTest::newRow("recovery") << "command" << QStringList{reg} << QList<bool>{false}
                                  << "Command failed: sudo: a password is required";
    }
    void closedLidRecoveryStopsAtTheFirstError() {
        QFETCH(QString, failing);
        QFETCH(QStringList, requests);
        QFETCH(QList<bool>, commands);
        QFETCH(QString, notice);
        DelegateHarness h;
        // A stale lease needs both the registration and the clear command.
        h.leaveLease(120);
        if (failing == QLatin1String("register"))
            h.agent().registerFailure = Error{QStringLiteral("test"), 1, QStringLiteral("agent refused")};
        else
            h.flag.failCommands(Error{QStringLiteral("test"), 0, notice});
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.fake.services.requests, requests);
        QCOMPARE(h.flag.commands, commands);
        // Because recovery stopped, the lease stays.
        QVERIFY(h.leaseExists());
        QCOMPARE(h.app().standaloneNotice, std::optional<QString>(notice));
        // Launching went on: the menu shows the notice and the lease that stays has its heartbeat.
        QVERIFY(h.item().menuTitles().contains(QStringLiteral("[%1]").arg(notice)));
        QCOMPARE(h.fake.clock.validTimerCount(), 1);
        // The one armed timer is that lease's heartbeat, 10 s away.
        QCOMPARE(h.secondsUntil(*h.app().standaloneSafetyTimer), 10.0);
    }

    void unregisteringWithoutLeaseFailsIntoTheNotice() {
        DelegateHarness h;
        // The agent is awaiting approval rather than enabled and no lease exists; the launch still
        // asks to unregister it, and the failure's message is kept as the notice.
        h.agent().status = ServiceStatus::requiresApproval;
        h.agent().unregisterFailure = Error{QStringLiteral("test"), 3, QStringLiteral("cannot unregister")};
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.fake.services.requests, QStringList{QStringLiteral("unregister ") + agentName});
        QCOMPARE(h.app().standaloneNotice, std::optional<QString>(QStringLiteral("cannot unregister")));
    }

    void launchBehaviour_data() {
        QTest::addColumn<QVariant>("behavior");
        QTest::addColumn<bool>("savedActive");
        QTest::addColumn<QVariant>("savedEnd");
        QTest::addColumn<qint64>("session");
        QTest::addColumn<bool>("activeAfter");
        QTest::addColumn<double>("endAfter");
        // session: -1 none, 0 open-ended, otherwise the timed length in seconds.
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        const QVariant restore(QStringLiteral("restore"));
        // A saved end of 0, integer or real, restores an open-ended session.
        QTest::newRow("restore, open-ended") << restore << true << QVariant(0) << qint64(0) << true << 0.0;
        QTest::newRow("restore, open-ended as real") << restore << true << QVariant(0.0) << qint64(0) << true << 0.0;
        // An end 0.4 s ahead rounds up to a whole second: a 1 s session, with the saved end
        // rewritten to launchTime + 1.
        QTest::newRow("restore, 0.4 s ahead")
            << restore << true << QVariant(launchTime + 0.4) << qint64(1) << true << launchTime + 1;
        // 1800.5 s likewise rounds up to 1801 s.
        QTest::newRow("restore, 1800.5 s ahead")
            << restore << true << QVariant(launchTime + 1800.5) << qint64(1801) << true << launchTime + 1801;
        // An end at or before now starts nothing and clears the saved session to inactive and 0.
        QTest::newRow("restore, now") << restore << true << QVariant(launchTime) << qint64(-1) << false << 0.0;
        QTest::newRow("restore, past") << restore << true << QVariant(launchTime - 3600) << qint64(-1) << false << 0.0;
        // With nothing marked active there is no session, and the saved end stays as written.
        QTest::newRow("restore, nothing saved")
            << restore << false << QVariant(launchTime + 600) << qint64(-1) << false << launchTime + 600;
        // Ends that are not finite, or lie too far ahead, start nothing but are left as saved,
        // active flag included.
        QTest::newRow("restore, not a number") << restore << true << QVariant(nan) << qint64(-1) << true << nan;
        QTest::newRow("restore, infinite") << restore << true << QVariant(inf) << qint64(-1) << true << inf;
        QTest::newRow("restore, too far") << restore << true << QVariant(1e300) << qint64(-1) << true << 1e300;
        // A setting that is not text counts as restore.
        QTest::newRow("no text value means restore") << QVariant(3) << true << QVariant(0) << qint64(0) << true << 0.0;
        QTest::newRow("off keeps the saved session")
            << QVariant(QStringLiteral("off")) << true << QVariant(launchTime + 600) << qint64(-1) << true
            << launchTime + 600;
        // The value is matched case-sensitively, so "Restore" is unknown and acts as off.
        QTest::newRow("unknown value is off") << QVariant(QStringLiteral("Restore")) << true
                                              << QVariant(launchTime + 600) << qint64(-1) << true << launchTime + 600;
        // alwaysOn starts open-ended and replaces the saved end with 0.
        QTest::newRow("alwaysOn replaces a timed save")
            << QVariant(QStringLiteral("alwaysOn")) << true << QVariant(launchTime + 600) << qint64(0) << true << 0.0;
        QTest::newRow("alwaysOn without a save")
            << QVariant(QStringLiteral("alwaysOn")) << false << QVariant() << qint64(0) << true << 0.0;
    }
    void launchBehaviour() {
        QFETCH(QVariant, behavior);
        QFETCH(bool, savedActive);
        QFETCH(QVariant, savedEnd);
        QFETCH(qint64, session);
        QFETCH(bool, activeAfter);
        QFETCH(double, endAfter);
        DelegateHarness h;
        h.fake.settings.setRaw(SettingsKey::launchBehavior, behavior);
        h.fake.settings.setBool(SettingsKey::savedSessionActive, savedActive);
        if (savedEnd.isValid())
            h.fake.settings.setRaw(SettingsKey::savedSessionEnd, savedEnd);
        h.app().applicationDidFinishLaunching();

        AppDelegate& app = h.app();
        QCOMPARE(!app.assertionIDs.isEmpty(), session >= 0);
        if (session >= 0)
            QCOMPARE(app.sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(app.endDate.has_value(), session > 0);
        if (session > 0) {
            QCOMPARE(*app.endDate, h.fake.clock.now().addSecs(session));
            QCOMPARE(h.secondsUntil(*app.stopTimer), double(session));
        }
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), activeAfter);
        const double end = h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd);
        // NaN never compares equal, so a NaN end is checked with isnan.
        if (std::isnan(endAfter))
            QVERIFY(std::isnan(end));
        else
            QCOMPARE(end, endAfter);
    }

    // The saved end 0.4 s ahead is rounded up to launchTime + 1, so the session still runs 0.999 s
    // after launch and stops at exactly 1 s.
    void restoredSessionEndsAtTheSavedSecond() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        h.fake.settings.setDouble(SettingsKey::savedSessionEnd, launchTime + 0.4);
        h.app().applicationDidFinishLaunching();
        QVERIFY(!h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(0.999);
        QVERIFY(!h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(0.001);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
    }

    void failedRestoreLosesTheSavedSession() {
        DelegateHarness h;
        // Every assertion type fails, so the restore holds nothing.
        for (const QString& type : {AssertionType::preventUserIdleDisplaySleep,
                                    AssertionType::preventUserIdleSystemSleep, AssertionType::preventDiskIdle})
            h.fake.assertions.failures.insert(type, 5);
        h.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        h.fake.settings.setDouble(SettingsKey::savedSessionEnd, launchTime + 600);
        h.app().applicationDidFinishLaunching();
        QVERIFY(h.app().assertionIDs.isEmpty());
        // Nobody watches a launch: notifications and the menu's notice, never an alert.
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
        QCOMPARE(h.fake.notifications.shown.size(), 3);
        QVERIFY(h.app().sessionNotice);
        // A failed restore leaves the saved session cleared to inactive and 0, not kept for the
        // next launch.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
        QCOMPARE(h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), 0.0);
    }

    void showSettingsArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("queued");
        const QString program = QStringLiteral("/usr/bin/CorvaneWebsite");
        QTest::newRow("none") << QStringList{program} << false;
        // Any argument equal to "--show-settings" counts, the first one included; the match is
        // exact and case-sensitive.
        QTest::newRow("exact") << QStringList{program, "--show-settings"} << true;
        QTest::newRow("among others") << QStringList{program, "-x", "--show-settings", "y"} << true;
        QTest::newRow("as the program path") << QStringList{"--show-settings"} << true;
        QTest::newRow("other case") << QStringList{program, "--Show-Settings"} << false;
        QTest::newRow("appended") << QStringList{program, "--show-settings=1"} << false;
        QTest::newRow("leading space") << QStringList{program, " --show-settings"} << false;
        QTest::newRow("prefix only") << QStringList{program, "--show-setting"} << false;
    }
    void showSettingsArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, queued);
        DelegateHarness h;
        h.fake.application.launchArguments = arguments;
        h.app().applicationDidFinishLaunching();
        // Queued for after the launch handler, not run within it.
        QCOMPARE(h.fake.clock.queuedCount(), queued ? 1 : 0);
        h.fake.clock.runQueued();
        QCOMPARE(h.fake.clock.queuedCount(), 0);
    }

    void queuedSettingsOpeningOutlivedByNothing() {
        DelegateHarness h;
        h.fake.application.launchArguments.append(QStringLiteral("--show-settings"));
        h.app().applicationDidFinishLaunching();
        // The delegate is destroyed before the queued opening runs; the queue must still drain to
        // empty without it.
        h.delegate.reset();
        h.fake.clock.runQueued();
        QCOMPARE(h.fake.clock.queuedCount(), 0);
    }

    void terminationKeepsTheSavedSession() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().applicationDidFinishLaunching();
        // Told to terminate, the fake application calls back into applicationWillTerminate, which
        // is where teardown happens.
        h.fake.application.onTerminate = [&] { h.app().applicationWillTerminate(); };
        h.app().start(QVariant::fromValue<qint64>(3600));
        const QDateTime end = *h.app().endDate;
        QVERIFY(h.leaseExists());
        const int menus = h.item().menuSets;

        // Quitting releases the assertions, removes the lease, disables the closed-lid state and
        // unregisters the agent, without building the menu again.
        h.app().quit();
        QCOMPARE(h.fake.application.log.last(), QStringLiteral("terminate"));
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(h.fake.assertions.held.isEmpty());
        QVERIFY(!h.leaseExists());
        QCOMPARE(h.flag.state, ClosedLidPowerState::disabled);
        QCOMPARE(h.agent().status, ServiceStatus::notRegistered);
        QCOMPARE(h.item().menuSets, menus);
        // Termination keeps the saved timed session, so the next launch can restore it.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), true);
        QCOMPARE(h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), DelegateHarness::secondsSince1970(end));
    }

    void settingsFileProblemNamesTheFileOnceInTheMenu_data() {
        QTest::addColumn<SettingsFileProblem::Kind>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("not written") << SettingsFileProblem::Kind::notWritten
                                     << "[Cannot save to /home/u/.config/quenmoor/CorvaneWebsite.conf]";
        QTest::newRow("too large to read") << SettingsFileProblem::Kind::tooLarge
                                           << "[Not read, too large: /home/u/.config/quenmoor/CorvaneWebsite.conf]";
    }
    void settingsFileProblemNamesTheFileOnceInTheMenu() {
        QFETCH(SettingsFileProblem::Kind, kind);
        QFETCH(QString, line);
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("error.settings.write"), QStringLiteral("Cannot save to %1"));
        h.fake.texts.texts.insert(QStringLiteral("error.settings.tooLarge"), QStringLiteral("Not read, too large: %1"));
        h.app().applicationDidFinishLaunching();
        // The launch installs the settings' file-problem observer that the test calls below.
        QVERIFY(h.fake.settings.fileProblemObserver);

        // Reported from the middle of a write: the menu follows once the handler that wrote has returned.
        h.fake.settings.fileProblemObserver(
            SettingsFileProblem{kind, QStringLiteral("/home/u/.config/quenmoor/CorvaneWebsite.conf")});
        // Before runQueued the menu must not yet name the file.
        QVERIFY(!h.item().menuTitles().contains(line));
        h.fake.clock.runQueued();
        QCOMPARE(h.item().menuTitles().count(line), 1);
        QCOMPARE(h.fake.notifications.shown.size(), 1);
        // The notification's title is the menu line without its enclosing brackets.
        QCOMPARE(h.fake.notifications.shown.constFirst().title, line.mid(1, line.size() - 2));
        // Another session's menu still names the file, once.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        QCOMPARE(h.item().menuTitles().count(line), 1);

        // nullopt reports that the problem is gone; after the queued update the line disappears.
        h.fake.settings.fileProblemObserver(std::nullopt);
        h.fake.clock.runQueued();
        QVERIFY(!h.item().menuTitles().contains(line));
    }

    void quitFromTheMenu() {
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        const QStringList titles = h.item().menuTitles();
        // choose takes a path of indexes; here it is the top-level index of the quit entry.
        h.item().choose({static_cast<int>(titles.indexOf(QStringLiteral("menu.quit")))});
        QCOMPARE(h.fake.application.log.count(QStringLiteral("terminate")), 1);
    }
};

QTEST_GUILESS_MAIN(LaunchTest)
#include "LaunchTest.moc"
