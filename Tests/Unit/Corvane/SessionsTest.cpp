/*
 * Drives the application delegate through a DelegateHarness whose fakes record power assertions,
 * alerts, notifications, settings writes, clock timers, service requests and the closed-lid flag,
 * and checks what each start or stop of a sleep-prevention session leaves behind. Each test builds
 * a fresh harness, seeds failures or settings into the fakes, then calls startSleepPrevention,
 * stopSleepPrevention or a menu choice and compares what was recorded. How a failure is reported
 * depends on who asked: alerts go to the user at the menu, notifications go out when nobody is
 * watching, and an outside caller gets neither. The closed-lid tests follow agent registration,
 * flag commands and the lease, including the rollback when setup or teardown fails part way.
 */
#include "DelegateHarness.h"
#include "QtTextCatalog.h"

#include <QtTest>

namespace {

// Short names for the three assertion kinds. The fake's failures and failureReasons maps are keyed
// by these strings, and heldKinds and missingKinds report them.
const QString display = AssertionType::preventUserIdleDisplaySleep;
const QString idle = AssertionType::preventUserIdleSystemSleep;
const QString disk = AssertionType::preventDiskIdle;
// Agent name as it appears in the fake service requests, recorded as "register " or "unregister "
// followed by this name.
const QString agentName = StandaloneWatchdogService::plistName;
// Any non-zero failure code of a power assertion.
constexpr std::int32_t refusedCode = 4;

} // namespace

// Each private slot is a test. A slot ending in _data supplies the rows that QTest feeds, one run
// per row, to the slot of the same name without the suffix.
class SessionsTest : public QObject {
    Q_OBJECT
private slots:
    // Rows cross who asked with whether one kind or all three fail. Each row gives the expected
    // alert count, the notification count and whether a session notice is set.
    void failureReachesWhoeverAsked_data() {
        QTest::addColumn<int>("requester");
        QTest::addColumn<bool>("everyKindFails");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<bool>("notice");
        const int user = static_cast<int>(Requester::user);
        const int unattended = static_cast<int>(Requester::unattended);
        const int outside = static_cast<int>(Requester::outside);
        // From the menu the user gets one alert per failed kind and no notification: one kind
        // gives 1 alert, three kinds give 3.
        QTest::newRow("menu, one kind") << user << false << 1 << 0 << false;
        QTest::newRow("menu, every kind") << user << true << 3 << 0 << false;
        // Unattended starts report through notifications instead, one per failing kind, and never
        // through alerts.
        QTest::newRow("nobody watching, one kind") << unattended << false << 0 << 1 << false;
        // With no session to show what it lacks, the menu says why nothing runs.
        QTest::newRow("nobody watching, every kind") << unattended << true << 0 << 3 << true;
        // An outside caller is told nothing either way: both counts stay 0 and no notice is set.
        QTest::newRow("outside caller, one kind") << outside << false << 0 << 0 << false;
        QTest::newRow("outside caller, every kind") << outside << true << 0 << 0 << false;
    }
    void failureReachesWhoeverAsked() {
        QFETCH(int, requester);
        QFETCH(bool, everyKindFails);
        QFETCH(int, alerts);
        QFETCH(int, notifications);
        QFETCH(bool, notice);
        DelegateHarness h;
        // The display kind fails in every row. With everyKindFails set, idle and disk fail as
        // well, so nothing at all is held.
        h.fake.assertions.failures.insert(display, refusedCode);
        if (everyKindFails) {
            h.fake.assertions.failures.insert(idle, refusedCode);
            h.fake.assertions.failures.insert(disk, refusedCode);
        }
        // A manual 1800-second start. The row's int is cast back to Requester, and that value
        // picks the reporting path.
        h.app().startSleepPrevention(SessionOrigin::manual, 1800, static_cast<Requester>(requester));
        QCOMPARE(h.fake.alerts.presentedErrors.size(), alerts);
        QCOMPARE(h.fake.notifications.shown.size(), notifications);
        QCOMPARE(h.app().sessionNotice.has_value(), notice);
        // No assertion IDs are held exactly when all three kinds failed; with only the display
        // refused, idle and disk are still held.
        QCOMPARE(h.app().assertionIDs.isEmpty(), everyKindFails);
        // Every notification, whichever kind failed, has the same title.
        if (notifications > 0)
            QCOMPARE(h.fake.notifications.shown.first().title,
                     QStringLiteral("Corvane Website could not keep the computer awake."));
        // The notice is shown in the menu wrapped in square brackets.
        if (notice)
            QVERIFY(h.item().menuTitles().contains(QStringLiteral("[%1]").arg(*h.app().sessionNotice)));
    }

    // Starts nobody watched say a failure once, until the kind was held again; the user who clicks after a failed
    // start just asked, so hears why again, every time.
    void everyFailingMenuStartAlerts() {
        DelegateHarness h;
        // All three kinds are refused for the whole test.
        for (const QString& type : {display, idle, disk})
            h.fake.assertions.failures.insert(type, refusedCode);
        h.app().applicationDidFinishLaunching();
        // Two unattended automation starts give 3 notifications, not 6, because the second start
        // repeats the same failures for each kind.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.notifications.shown.size(), 3);
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 0);

        // Menu entry {2, 1} starts the 30-minute manual session, as the next test shows. Each
        // click alerts once per failing kind, so each click adds 3.
        h.item().choose({2, 1});
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 3);
        // A second identical click alerts again, bringing the total to 6; alerts are not
        // suppressed the way notifications are.
        h.item().choose({2, 1});
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 6);
        // Entry {2, 0} also starts a session and adds 3 more alerts. Notifications stay at the 3
        // from the automation starts.
        h.item().choose({2, 0});
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 9);
        QCOMPARE(h.fake.notifications.shown.size(), 3);
    }

    // A timed start whose alert stays open: the session counts from the click, not from the moment the alert is
    // dismissed, and while it is open the session is already the timed one the user chose.
    void timedStartCountsFromTheClickWhileItsAlertIsOpen() {
        DelegateHarness h;
        // Only the display fails, so the start presents one alert while idle and disk are already
        // held.
        h.fake.assertions.failures.insert(display, refusedCode);
        h.app().applicationDidFinishLaunching();
        // Fake clock time at the moment of the click. The session must end at this time plus 1800
        // seconds.
        const QDateTime click = h.fake.clock.now();
        std::optional<QDateTime> endWhileOpen;
        QString titleWhileOpen;
        // onPresent runs while the alert is showing. It captures the session's end and title at
        // that point, then advances the clock 19 seconds to model the user reading the alert.
        h.fake.alerts.onPresent = [&] {
            endWhileOpen = h.app().endDate;
            titleWhileOpen = h.item().title;
            QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
            QCOMPARE(h.app().heldKinds(), (QStringList{idle, disk}));
            h.fake.clock.advance(19);
        };
        h.item().choose({2, 1});
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 1);
        // The end is click + 1800, not click + 19 + 1800, so the wait at the alert is not added to
        // the session.
        QCOMPARE(endWhileOpen, std::optional<QDateTime>(click.addSecs(1800)));
        QCOMPARE(titleWhileOpen, QStringLiteral(" 30m"));
        QCOMPARE(h.app().endDate, std::optional<QDateTime>(click.addSecs(1800)));
        // The saved end is stored as seconds since 1970 for that same moment.
        QCOMPARE(h.savedEnd(), QVariant(DelegateHarness::secondsSince1970(click.addSecs(1800))));
        // Queued work refreshes the title. With 1781 seconds (29m41s) left, it still reads 30m.
        h.fake.clock.runQueued();
        QCOMPARE(h.item().title, QStringLiteral(" 30m"));
        // 19 + 1781 = 1800. The stop timer fires at the end counted from the click and releases
        // all held assertions.
        h.fake.clock.advance(1781);
        QVERIFY(h.app().assertionIDs.isEmpty());
    }

    void sameUnwatchedFailureIsShownOnceUntilItsKindWasHeld() {
        DelegateHarness h;
        // The reason template is set so that failure reasons show up in the reported text; the
        // reason also decides whether a failure counts as the same one again.
        h.fake.texts.texts.insert(QStringLiteral("error.assertion.reason"), QStringLiteral("Reason: %1"));
        h.fake.assertions.failures.insert(display, refusedCode);
        h.fake.assertions.failureReasons.insert(display, QStringLiteral("No screen saver"));
        // Three unwatched starts (automation, an unattended manual start, then automation again)
        // all fail the display with the same reason, and together give one notification.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        h.app().startSleepPrevention(SessionOrigin::manual, 1800, Requester::unattended);
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.notifications.shown.size(), 1);

        // Another reason is another cause.
        h.fake.assertions.failureReasons.insert(display, QStringLiteral("Access denied"));
        // Changing only the reason makes the failure new, so a second notification appears.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.notifications.shown.size(), 2);
        // What the user was just told in an alert is no news to a notification either.
        h.fake.assertions.failureReasons.insert(display, QStringLiteral("Gone"));
        // A manual start with no requester argument alerts about the "Gone" reason. The automation
        // start right after fails the same way and adds no notification.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.notifications.shown.size(), 2);
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 1);

        // Once the display was held, the first failure is news again.
        h.fake.assertions.failures.remove(display);
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        h.fake.assertions.failures.insert(display, refusedCode);
        h.fake.assertions.failureReasons.insert(display, QStringLiteral("No screen saver"));
        // The first reason is news again, so notifications reach 3.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.notifications.shown.size(), 3);
    }

    void sessionSaysWhatItHoldsAndWhatNot() {
        DelegateHarness h;
        // Catalog texts for the missing-kind lines; %1 takes the failure reason.
        h.fake.texts.texts.insert(QStringLiteral("state.missing.display"), QStringLiteral("No display: %1"));
        h.fake.texts.texts.insert(QStringLiteral("state.missing.idle"), QStringLiteral("No idle: %1"));
        h.fake.assertions.failures.insert(display, refusedCode);
        h.fake.assertions.failureReasons.insert(display, QStringLiteral("no screen saver"));
        // The caller is outside, so the failed display produces no alert or notification. The gap
        // shows only in the menu and the tooltip.
        h.app().startSleepPrevention(SessionOrigin::manual, 1800, Requester::outside);

        QCOMPARE(h.app().heldKinds(), QStringList({idle, disk}));
        // missingKinds pairs each kind that is not held with the reason it failed.
        QCOMPARE(h.app().missingKinds(), QList<MissingKind>({{display, QStringLiteral("no screen saver")}}));
        const QString displayLine = QStringLiteral("[No display: no screen saver]");
        QVERIFY(h.item().menuTitles().contains(displayLine));
        // The tooltip ends with each missing line, each one after a newline.
        QVERIFY(h.item().toolTip.endsWith(QStringLiteral("\nNo display: no screen saver")));

        // The provider of the idle lock goes away mid-session: said at once, and once, by a notification.
        const int menus = h.item().menuSets;
        // Losing the idle provider moves idle from held to missing, with the given reason.
        h.fake.assertions.providerChanged(idle, QStringLiteral("logind went away"));
        QCOMPARE(h.app().heldKinds(), QStringList({disk}));
        QVERIFY(h.item().menuTitles().contains(QStringLiteral("[No idle: logind went away]")));
        QCOMPARE(h.item().menuSets, menus + 1);
        QCOMPARE(h.fake.notifications.shown.size(), 1);
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
        // The same loss reported a second time adds no notification.
        h.fake.assertions.providerChanged(idle, QStringLiteral("logind went away"));
        QCOMPARE(h.fake.notifications.shown.size(), 1);

        // It comes back: held again, and the line goes.
        h.fake.assertions.providerChanged(idle, std::nullopt);
        QCOMPARE(h.app().heldKinds(), QStringList({idle, disk}));
        QVERIFY(!h.item().menuTitles().contains(QStringLiteral("[No idle: logind went away]")));

        // A stop leaves nothing missing behind.
        h.app().stop();
        QVERIFY(h.app().missingKinds().isEmpty());
        QVERIFY(!h.item().menuTitles().contains(displayLine));
    }

    void timedManualStart() {
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        // No requester argument and nothing fails, so no alert is expected.
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);

        AppDelegate& app = h.app();
        // The fake hands out IDs from 101 in creation order, one per kind.
        QCOMPARE(app.assertionIDs, QList<std::uint32_t>({101, 102, 103}));
        QCOMPARE(h.fake.assertions.creations.size(), 3);
        for (const auto& creation : h.fake.assertions.creations) {
            // Each assertion is created at level 255 under the app's name.
            QCOMPARE(creation.level, 255);
            QCOMPARE(creation.name, QStringLiteral("Corvane Website"));
        }
        // The display kind is created first.
        QCOMPARE(h.fake.assertions.creations.at(0).type, display);
        QCOMPARE(app.sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(*app.endDate, start.addSecs(1800));
        QVERIFY(app.stopTimer && app.stopTimer->isValid());
        // The stop timer is due exactly 1800 seconds after the start.
        QCOMPARE(h.secondsUntil(*app.stopTimer), 1800.0);
        // The menu is closed: the countdown wakes when the minutes shown change.
        QVERIFY(app.countdownTimer && app.countdownTimer->isValid());
        // With 1800 seconds left, the next minute boundary is 60 seconds away.
        QCOMPARE(h.secondsUntil(*app.countdownTimer), 60.0);
        QCOMPARE(h.savedActive(), QVariant(true));
        // The saved end is the start time in seconds since 1970 plus 1800.
        QCOMPARE(h.savedEnd().toDouble(), DelegateHarness::secondsSince1970(start) + 1800);
        // The start rebuilds the menu exactly once.
        QCOMPARE(h.item().menuSets, 1);
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
    }

    void openEndedAndAutomationStarts_data() {
        QTest::addColumn<bool>("automation");
        QTest::newRow("manual") << false;
        QTest::newRow("automation") << true;
    }
    void openEndedAndAutomationStarts() {
        QFETCH(bool, automation);
        DelegateHarness h;
        // A saved session from earlier, with a non-zero end, which the start must overwrite.
        h.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        h.fake.settings.setDouble(SettingsKey::savedSessionEnd, 1772449200.0);
        const SessionOrigin origin = automation ? SessionOrigin::automation : SessionOrigin::manual;
        h.app().startSleepPrevention(origin, std::nullopt);

        QCOMPARE(h.app().assertionIDs.size(), 3);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(origin));
        // An open-ended session has no end, no stop timer and no countdown, and the fake clock has
        // no live timer.
        QVERIFY(!h.app().endDate && !h.app().stopTimer && !h.app().countdownTimer);
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        // An automation session is never saved; a manual open-ended one is saved with end 0.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), !automation);
        // For both origins the earlier non-zero end is gone afterwards: the manual start writes 0,
        // and the automation start clears the old save.
        QCOMPARE(h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), 0.0);
    }

    void startEndsTheRunningSessionFirst() {
        DelegateHarness h;
        h.app().startSleepPrevention(SessionOrigin::manual, 600);
        // The automation start first releases 101 to 103 from the 600-second manual session, then
        // creates 104 to 106.
        h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
        QCOMPARE(h.fake.assertions.releases, QList<std::uint32_t>({101, 102, 103}));
        QCOMPARE(h.app().assertionIDs, QList<std::uint32_t>({104, 105, 106}));
        // Both timers of the old timed session are invalidated.
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        QVERIFY(!h.app().endDate);
        // Saved as inactive, because the new session comes from automation.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
        // The old stop timer must not end the new session.
        h.fake.clock.advance(700);
        // 700 seconds passes the old 600-second end, and all three new assertions are still held.
        QCOMPARE(h.app().assertionIDs.size(), 3);
    }

    void allPreventionSettingsOffHoldsIdleSleepOnly() {
        DelegateHarness h;
        // All three kind settings are switched off.
        for (const QString& key : {SettingsKey::preventDisplay, SettingsKey::preventIdle, SettingsKey::preventDisk})
            h.fake.settings.setBool(key, false);
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        // The delegate still holds one assertion rather than none, and it is the idle kind.
        QCOMPARE(h.fake.assertions.held.size(), 1);
        QCOMPARE(h.fake.assertions.heldTypes.value(h.app().assertionIDs.first()), idle);
    }

    void oneAssertionFails() {
        DelegateHarness h;
        // The cast to int32 wraps this hex value to the negative number compared below, and the
        // error keeps it, widened to qint64, as its code.
        h.fake.assertions.failures.insert(idle, static_cast<std::int32_t>(0xE00002C2));
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);

        QCOMPARE(h.fake.alerts.presentedErrors.size(), 1);
        const Error& error = h.fake.alerts.presentedErrors.first();
        // Assertion failures use their own error domain.
        QCOMPARE(error.domain, QStringLiteral("Corvane.PowerAssertion"));
        QCOMPARE(error.code, qint64(-536870206));
        QCOMPARE(error.description, QStringLiteral("Corvane Website could not keep the computer awake."));
        // The two other kinds are held in creation order: display, then disk.
        QCOMPARE(h.app().assertionIDs.size(), 2);
        QCOMPARE(h.fake.assertions.heldTypes.value(h.app().assertionIDs.at(0)), display);
        QCOMPARE(h.fake.assertions.heldTypes.value(h.app().assertionIDs.at(1)), disk);
        // Otherwise an ordinary session.
        QVERIFY(h.app().stopTimer && h.app().countdownTimer);
        QCOMPARE(h.savedActive(), QVariant(true));
        QCOMPARE(h.item().menuSets, 1);
    }

    void alertSaysWhichKindFailedAndWhy_data() {
        // The language column selects the catalog locale. The message and informative columns are
        // the texts the alert must show.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        // The main message depends only on the language. The informative text names the failed
        // kind and adds the system's reason on a second line.
        const QString english = QStringLiteral("Corvane Website could not keep the computer awake.");
        const QString german = QStringLiteral("Corvane Website konnte den Computer nicht wach halten.");
        const QString noScreenSaver =
            QStringLiteral("The name org.freedesktop.ScreenSaver was not provided by any .service files");
        const QString logindRefusal = QStringLiteral("Permission denied");
        const QString diskFull = QStringLiteral("Write “/home/u/.local/share/disk-activity”: No space left on device");
        QTest::newRow("display, English") << "en" << display << noScreenSaver << english
                                          << "Keeping the display awake failed.\nThe system said: " + noScreenSaver;
        QTest::newRow("display, German") << "de" << display << noScreenSaver << german
                                         << "Der Bildschirm konnte nicht wach gehalten werden.\nMeldung des Systems: " +
                                                noScreenSaver;
        QTest::newRow("idle sleep, English")
            << "en" << idle << logindRefusal << english
            << "Preventing idle system sleep failed.\nThe system said: " + logindRefusal;
        QTest::newRow("idle sleep, German")
            << "de" << idle << logindRefusal << german
            << "Der Ruhezustand bei Untätigkeit konnte nicht verhindert werden.\nMeldung des Systems: " + logindRefusal;
        QTest::newRow("disk, English") << "en" << disk << diskFull << english
                                       << "Keeping the disk from idling failed.\nThe system said: " + diskFull;
        QTest::newRow("disk, German")
            << "de" << disk << diskFull << german
            << "Die Festplatte konnte nicht am Abschalten gehindert werden.\nMeldung des Systems: " + diskFull;
        // An empty reason drops the second line and leaves only the sentence for the kind.
        QTest::newRow("no reason given, English")
            << "en" << idle << QString() << english << QStringLiteral("Preventing idle system sleep failed.");
        QTest::newRow("no reason given, German") << "de" << display << QString() << german
                                                 << QStringLiteral("Der Bildschirm konnte nicht wach gehalten werden.");
    }

    void alertSaysWhichKindFailedAndWhy() {
        QFETCH(QString, language);
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        DelegateHarness h;
        // The shipped tables of the language, through the fake catalog the delegate reads.
        const QtTextCatalog catalog{QLocale(language)};
        for (const char* key : {"error.assertion", "error.assertion.display", "error.assertion.idle",
                                "error.assertion.disk", "error.assertion.reason"})
            h.fake.texts.texts.insert(QLatin1String(key), catalog.text(QLatin1String(key)));
        h.fake.assertions.failures.insert(failing, refusedCode);
        h.fake.assertions.failureReasons.insert(failing, reason);
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);

        QCOMPARE(h.fake.alerts.presentedErrors.size(), 1);
        const Error& error = h.fake.alerts.presentedErrors.first();
        QCOMPARE(error.description, message);
        QCOMPARE(error.informativeText, informative);
        // The failure code passes through unchanged as the error code.
        QCOMPARE(error.code, qint64(refusedCode));
    }

    void everyAssertionFailsEachAlertNamesItsKind() {
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("error.assertion.display"), QStringLiteral("Display:"));
        h.fake.texts.texts.insert(QStringLiteral("error.assertion.idle"), QStringLiteral("Idle:"));
        h.fake.texts.texts.insert(QStringLiteral("error.assertion.disk"), QStringLiteral("Disk:"));
        h.fake.texts.texts.insert(QStringLiteral("error.assertion.reason"), QStringLiteral("Reason: %1"));
        // Each kind gets a distinct code (3, 4 and 5). Disk is given no reason.
        h.fake.assertions.failures = {{display, 3}, {idle, 4}, {disk, 5}};
        h.fake.assertions.failureReasons = {{display, QStringLiteral("no screensaver on the session bus")},
                                            {idle, QStringLiteral("Access denied")}};
        // One alert per kind, presented in the order display, idle, disk.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        QCOMPARE(h.fake.alerts.presentedErrors.size(), 3);
        QCOMPARE(h.fake.alerts.presentedErrors.at(0).informativeText,
                 QStringLiteral("Display:\nReason: no screensaver on the session bus"));
        QCOMPARE(h.fake.alerts.presentedErrors.at(1).informativeText, QStringLiteral("Idle:\nReason: Access denied"));
        // With no reason, the informative text is the kind line alone, with no trailing newline.
        QCOMPARE(h.fake.alerts.presentedErrors.at(2).informativeText, QStringLiteral("Disk:"));
        for (const Error& error : std::as_const(h.fake.alerts.presentedErrors))
            QCOMPARE(error.description, QStringLiteral("Corvane Website could not keep the computer awake."));
    }

    void everyAssertionFails() {
        DelegateHarness h;
        // Closed-lid mode is on and the menu is built first, so its titles can be compared after
        // the failed start.
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().rebuildMenu();
        const QStringList menuBefore = h.item().menuTitles();
        // A saved session with a non-zero end, which a start that holds nothing must still clear.
        h.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        h.fake.settings.setDouble(SettingsKey::savedSessionEnd, 1772449200.0);
        h.fake.assertions.failures = {{display, 1}, {idle, 2}, {disk, 3}};
        QList<int> assertionsHeldAtAlerts;
        h.fake.alerts.onPresent = [&] { assertionsHeldAtAlerts.append(static_cast<int>(h.app().assertionIDs.size())); };
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);

        QCOMPARE(h.fake.alerts.presentedErrors.size(), 3);
        // The third alert is for disk, whose code is 3.
        QCOMPARE(h.fake.alerts.presentedErrors.at(2).code, qint64(3));
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.app().sessionOrigin && !h.app().endDate);
        // No session origin, end or live timer remains.
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        // No closed-lid mode, no saved session and no menu rebuild.
        QVERIFY(h.flag.commands.isEmpty());
        QVERIFY(!h.leaseExists());
        QVERIFY(!h.fake.services.requests.contains(QStringLiteral("register ") + agentName));
        // The old saved session is cleared even though nothing started.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
        QCOMPARE(h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), 0.0);
        // menuSets stays at the 1 from rebuildMenu above, and the titles are unchanged.
        QCOMPARE(h.item().menuSets, 1);
        QCOMPARE(h.item().menuTitles(), menuBefore);
    }

    void closedLidStart() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        // A leftover notice, which a successful closed-lid start must clear.
        h.app().standaloneNotice = QStringLiteral("old problem");
        h.app().startSleepPrevention(SessionOrigin::manual, 3600);

        // Closed-lid setup registers the agent once and sends one command that sets the flag to
        // true.
        QCOMPARE(h.fake.services.requests, QStringList{QStringLiteral("register ") + agentName});
        QCOMPARE(h.flag.commands, QList<bool>{true});
        // The lease is in place while closed-lid mode runs.
        QVERIFY(h.leaseExists());
        QCOMPARE(h.flag.state, ClosedLidPowerState::enabled);
        QVERIFY(!h.app().standaloneNotice);
        QVERIFY(h.app().closedLidPowerEnabled());
        // The icon switches to the filled symbol while closed-lid power is on.
        QCOMPARE(h.item().image->symbolName, QStringLiteral("cup.and.heat.waves.fill"));
    }

    void closedLidStartFails_data() {
        QTest::addColumn<bool>("automation");
        QTest::addColumn<QString>("failing");
        // Rows cover each failing setup step for both origins, plus, for a manual start, a flag
        // that is already set before the start begins.
        QTest::newRow("manual, registration") << false << "register";
        QTest::newRow("manual, command") << false << "command";
        QTest::newRow("automation, registration") << true << "register";
        QTest::newRow("automation, command") << true << "command";
        QTest::newRow("manual, flag set elsewhere") << false << "external";
        // The rollback's clear fails too: the lease stays and so does the agent, which keeps trying to clear.
        QTest::newRow("manual, command and rollback") << false << "command and rollback";
    }
    void closedLidStartFails() {
        QFETCH(bool, automation);
        QFETCH(QString, failing);
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        QString description;
        if (failing == QLatin1String("register")) {
            description = QStringLiteral("agent refused");
            // The agent refuses registration, so no flag command is sent at all.
            h.agent().registerFailure = Error{QStringLiteral("test"), 1, description};
        } else if (failing == QLatin1String("command")) {
            description = QStringLiteral("Command failed: sudo: a password is required");
            // Only the set command fails. The rollback's clear can still succeed.
            h.flag.setFailure = Error{QStringLiteral("Corvane.ClosedLidPowerError"), 0, description};
        } else if (failing == QLatin1String("command and rollback")) {
            description = QStringLiteral("Command failed: sudo: a password is required");
            // failCommands makes the rollback's clear fail as well as the set.
            h.flag.failCommands(Error{QStringLiteral("Corvane.ClosedLidPowerError"), 0, description});
        } else {
            description = QStringLiteral("Sleep is already disabled elsewhere.");
            // The flag is already enabled before the start, and the delegate reports that with the
            // description below.
            h.flag.state = ClosedLidPowerState::enabled;
        }
        // An unregistration failure after the failed start is dropped.
        h.agent().unregisterFailure = Error{QStringLiteral("test"), 2, QStringLiteral("cannot unregister")};
        const SessionOrigin origin = automation ? SessionOrigin::automation : SessionOrigin::manual;
        h.app().startSleepPrevention(origin, std::nullopt);

        // Each kind of failure leaves its description as the notice, shows it in the menu in
        // brackets, and raises an alert only for a manual start.
        QCOMPARE(h.app().standaloneNotice, std::optional<QString>(description));
        QCOMPARE(h.fake.alerts.presentedErrors.size(), automation ? 0 : 1);
        if (!automation)
            QCOMPARE(h.fake.alerts.presentedErrors.first().description, description);
        // The session goes on with its assertions, without closed-lid mode.
        QCOMPARE(h.app().assertionIDs.size(), 3);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(origin));
        // Only when the rollback's clear also fails is the lease kept.
        const bool leaseKept = failing == QLatin1String("command and rollback");
        QCOMPARE(h.leaseExists(), leaseKept);
        QVERIFY(!h.app().closedLidPowerEnabled());
        // Unregistering is attempted after a command failure or an already-set flag. It is not
        // attempted after a failed registration, and not while the lease is kept.
        const bool unregistered = failing != QLatin1String("register") && !leaseKept;
        QCOMPARE(h.fake.services.requests.contains(QStringLiteral("unregister ") + agentName), unregistered);
        if (failing == QLatin1String("register"))
            QVERIFY(h.flag.commands.isEmpty());
        QVERIFY(h.item().menuTitles().contains(QStringLiteral("[%1]").arg(description)));
    }

    void restartWhileClosedLidRuns() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        // Restarting tears closed-lid mode down and sets it up again, giving flag commands true,
        // false, true and requests register, unregister, register.
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        QCOMPARE(h.flag.commands, QList<bool>({true, false, true}));
        QCOMPARE(h.fake.services.requests,
                 QStringList({"register " + agentName, "unregister " + agentName, "register " + agentName}));
        QVERIFY(h.leaseExists());
        QCOMPARE(h.flag.state, ClosedLidPowerState::enabled);
    }

    void stopReleasesEverything() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        const int menus = h.item().menuSets;
        // Passing true also clears the saved session.
        h.app().stopSleepPrevention(true);

        QCOMPARE(h.fake.assertions.releases, QList<std::uint32_t>({101, 102, 103}));
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(!h.app().sessionOrigin && !h.app().endDate && !h.app().stopTimer && !h.app().countdownTimer);
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        QVERIFY(!h.leaseExists());
        // The flag is cleared and the agent is no longer registered.
        QCOMPARE(h.flag.state, ClosedLidPowerState::disabled);
        QCOMPARE(h.agent().status, ServiceStatus::notRegistered);
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
        // The saved end is written as a Double 0 rather than removed.
        QCOMPARE(h.savedEnd().typeId(), QMetaType::Double);
        QCOMPARE(h.savedEnd().toDouble(), 0.0);
        // The look follows, the menu does not: callers rebuild it.
        QCOMPARE(h.item().image->symbolName, QStringLiteral("cup.and.saucer"));
        QCOMPARE(h.item().menuSets, menus);
    }

    void stopKeepingTheSavedSession() {
        DelegateHarness h;
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        const QVariant end = h.savedEnd();
        // Passing false releases the assertions but leaves the saved session untouched, including
        // the exact saved end.
        h.app().stopSleepPrevention(false);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.savedActive(), QVariant(true));
        QCOMPARE(h.savedEnd(), end);
    }

    // Each write of the settings rewrites and syncs the whole file: a start or a stop makes at most one, and one
    // that changes nothing makes none.
    void startsAndStopsWriteTheSettingsAtMostOnce_data() {
        // Each row lists steps and, index by index, the number of settings writes each step may
        // make.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("writes");
        // The first stop writes once. The second stop changes nothing, so it writes nothing.
        QTest::newRow("timed start, stop, stop again")
            << QStringList{u"start 1800"_qs, u"stop"_qs, u"stop"_qs} << QList<int>{1, 1, 0};
        // Each start over a running manual session writes once, not once for the stop and again
        // for the start.
        QTest::newRow("start while a session runs")
            << QStringList{u"start"_qs, u"start 1800"_qs, u"start"_qs} << QList<int>{1, 1, 1};
        // Automation after a manual session writes once, to clear the save. After a stop there is
        // nothing left to change, so it writes nothing.
        QTest::newRow("automation after a manual session")
            << QStringList{u"start"_qs, u"automation"_qs, u"stop"_qs, u"automation"_qs} << QList<int>{1, 1, 0, 0};
        // "keep" stops with false, which leaves the saved session as it is and writes nothing.
        QTest::newRow("stop keeping the saved session") << QStringList{u"start"_qs, u"keep"_qs} << QList<int>{1, 0};
        // A start that holds nothing, coming after one that ran, writes once to clear that
        // session's save.
        QTest::newRow("start that holds nothing after one that ran")
            << QStringList{u"start"_qs, u"refused"_qs} << QList<int>{1, 1};
    }

    void startsAndStopsWriteTheSettingsAtMostOnce() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, writes);
        DelegateHarness h;
        for (int index = 0; index < steps.size(); ++index) {
            // A step is a word with optional seconds. For example, "start 1800" passes 1800 and a
            // plain "start" passes nullopt.
            const QStringList step = steps.at(index).split(u' ');
            const int before = h.fake.settings.writes;
            if (step.first() == u"start")
                h.app().startSleepPrevention(SessionOrigin::manual, step.size() > 1
                                                                        ? std::optional<qint64>(step.at(1).toLongLong())
                                                                        : std::nullopt);
            else if (step.first() == u"automation")
                h.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
            else if (step.first() == u"refused") {
                // All three kinds are refused from this step on.
                h.fake.assertions.failures = {{display, refusedCode}, {idle, refusedCode}, {disk, refusedCode}};
                h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
            } else
                h.app().stopSleepPrevention(step.first() == u"stop");
            // The step text is the failure message, so a mismatch names the step that wrote too
            // often or too rarely.
            QVERIFY2(h.fake.settings.writes - before == writes.at(index), qPrintable(steps.at(index)));
        }
    }

    void stopWithoutSession() {
        DelegateHarness h;
        // A registered agent with no session running.
        h.agent().status = ServiceStatus::enabled;
        h.app().stopSleepPrevention(true);
        QVERIFY(h.fake.assertions.releases.isEmpty());
        QVERIFY(h.flag.commands.isEmpty());
        // The stop still unregisters the agent, even though it releases nothing and sends no flag
        // command.
        QCOMPARE(h.fake.services.requests, QStringList{QStringLiteral("unregister ") + agentName});
        QCOMPARE(h.savedActive(), QVariant(false));
        // The stop sets the icon exactly once.
        QCOMPARE(h.item().imageSets, 1);
    }

    void closedLidTeardownFails_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("clearing the flag") << "command";
        QTest::newRow("unregistering") << "unregister";
    }
    void closedLidTeardownFails() {
        QFETCH(QString, failing);
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        QVERIFY(h.leaseExists());
        const QString description = QStringLiteral("teardown failed");
        // Makes either the flag clear or the agent's unregistration fail during the stop.
        if (failing == QLatin1String("command"))
            h.flag.failCommands(Error{QStringLiteral("test"), 0, description});
        else
            h.agent().unregisterFailure = Error{QStringLiteral("test"), 0, description};
        h.app().stopSleepPrevention(true);

        // The teardown error becomes the standalone notice, with no alert.
        QCOMPARE(h.app().standaloneNotice, std::optional<QString>(description));
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
        // The rest of the stop completes, assertions included.
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(h.fake.assertions.held.isEmpty());
        // The countdown and the stop timer are gone; a lease still owned keeps its heartbeat, whose tick tries again.
        QCOMPARE(h.fake.clock.validTimerCount(), failing == QLatin1String("command") ? 1 : 0);
        // A flag that could not be cleared keeps its lease and its agent, so sleep still comes back later.
        if (failing == QLatin1String("command")) {
            QVERIFY(h.leaseExists());
            QCOMPARE(h.agent().status, ServiceStatus::enabled);
            QVERIFY(!h.fake.services.requests.contains(QStringLiteral("unregister ") + agentName));
        } else {
            // A failed unregistration after a successful clear still removes the lease.
            QVERIFY(!h.leaseExists());
        }
    }

    void successfulStopKeepsTheNotice() {
        DelegateHarness h;
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        // The notice is set after the start, so only the stop could clear it. A stop whose
        // teardown succeeds leaves it in place.
        h.app().standaloneNotice = QStringLiteral("earlier problem");
        h.app().stopSleepPrevention(true);
        QCOMPARE(h.app().standaloneNotice, std::optional<QString>(QStringLiteral("earlier problem")));
    }
};

// The QTest entry point runs without a GUI application object. The moc include supplies the
// meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(SessionsTest)
#include "SessionsTest.moc"
