/*
 * Tests for the status-bar item and its menu, run through a DelegateHarness that supplies fakes
 * (bundle, clock, texts, settings, alerts, updates, about panel, application) and a recording
 * status item. Each test builds a fresh harness and drives the app, either by calling its methods
 * or by choosing menu items through index paths. It then compares menu titles, actions and key
 * equivalents, the image, tooltip and title, or what the fakes logged. Texts the fake lacks come
 * back as their keys, so expectations name keys unless a test inserts a translation. menuTitles
 * renders separators as "---" and the state and notice rows in square brackets.
 */
#include "DelegateHarness.h"

#include <QtTest>

namespace {

// Accepts both int and long long, so the check holds whichever integer width the menu uses to
// store a duration.
bool isInteger(const QVariant& value) {
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

} // namespace

class StatusMenuTest : public QObject {
    Q_OBJECT
private slots:
    // Builds the idle menu after launch and checks that only the start row has a submenu, with
    // four fixed durations, a separator and a custom entry.
    void menuWithoutSession() {
        DelegateHarness h;
        // With this key present and launch run, the menu has a menu.checkUpdates row; the notice
        // test, built without either, has none.
        h.fake.bundle.values.insert(h.fake.updates.publicKeyInfoKey(), QStringLiteral("key"));
        h.app().applicationDidFinishLaunching();
        QCOMPARE(h.item().menuTitles(), QStringList({"[state.off]", "---", "menu.start", "---", "menu.checkUpdates",
                                                     "menu.settings", "About Corvane Website", "menu.quit"}));
        // Indices below follow the titles above: 2 is start, 4 check for updates, 5 settings, 6
        // about, 7 quit.
        const QList<MenuItem>& items = h.item().menu.items;
        QCOMPARE(items.at(0).action, MenuAction::none);
        QCOMPARE(items.at(2).action, MenuAction::none);
        QVERIFY(items.at(2).enabled);
        QCOMPARE(items.at(4).action, MenuAction::checkForUpdates);
        QCOMPARE(items.at(5).action, MenuAction::showPreferences);
        QCOMPARE(items.at(5).keyEquivalent, QStringLiteral(","));
        QCOMPARE(items.at(6).action, MenuAction::showAbout);
        QVERIFY(items.at(6).keyEquivalent.isEmpty());
        QCOMPARE(items.at(7).action, MenuAction::quit);
        QCOMPARE(items.at(7).keyEquivalent, QStringLiteral("q"));
        // Only the start row at index 2 may carry a submenu; comparing addresses checks identity,
        // not equal contents.
        for (const MenuItem& item : items)
            QVERIFY(item.submenu.isEmpty() || &item == &items.at(2));

        const QList<MenuItem>& durations = items.at(2).submenu;
        QCOMPARE(durations.size(), 6);
        const QStringList titles{"duration.untilStopped", "duration.30minutes", "duration.1hour", "duration.2hours"};
        // The 0 for index 0 is never compared; that item is checked for an invalid value instead.
        const QList<qint64> seconds{0, 1800, 3600, 7200};
        for (int index = 0; index < 4; ++index) {
            const MenuItem& item = durations.at(index);
            QCOMPARE(item.title, titles.at(index));
            QCOMPARE(item.action, MenuAction::start);
            QVERIFY(item.keyEquivalent.isEmpty());
            if (index == 0) {
                // The until-stopped item carries no value, and starting with it leaves endDate
                // unset (checked below), meaning an open-ended session.
                QVERIFY(!item.representedObject.isValid());
            } else {
                QVERIFY(isInteger(item.representedObject));
                QCOMPARE(item.representedObject.toLongLong(), seconds.at(index));
            }
        }
        QVERIFY(durations.at(4).separator);
        QCOMPARE(durations.at(5).title, QStringLiteral("duration.custom"));
        QCOMPARE(durations.at(5).action, MenuAction::startCustomDuration);
        QVERIFY(!durations.at(5).representedObject.isValid());

        // Chosen as the user chooses them, each duration item reaches the delegate's start with its length (the
        // menu is rebuilt by every choice, so the items are looked up again), and the custom one its dialog.
        for (int index = 0; index < 4; ++index) {
            // A path {2, i} picks submenu item i of row 2. Once a session runs, row 2 is
            // menu.stop, so the following {2} stops it and clears the assertions.
            h.item().choose({2, index});
            QVERIFY(!h.app().assertionIDs.isEmpty());
            if (index == 0)
                QVERIFY(!h.app().endDate);
            else
                QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(seconds.at(index)));
            h.item().choose({2});
            QVERIFY(h.app().assertionIDs.isEmpty());
        }
        // The custom entry opens exactly one alert, and that alert has a text field for typing a
        // length.
        h.item().choose({2, 5});
        QCOMPARE(h.fake.alerts.requests.size(), 1);
        QVERIFY(h.fake.alerts.requests.first().textField);
    }

    // A timed session's header shows the remaining time as minutes:seconds and adds an extend row
    // at index 3. No launch runs here, so no update row appears.
    void menuDuringSessions_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("open-ended") << qint64(0)
                                    << QStringList({"[state.on]", "---", "menu.stop", "---", "menu.settings",
                                                    "About Corvane Website", "menu.quit"});
        QTest::newRow("timed") << qint64(1800)
                               << QStringList({"[On, 30:00 left]", "---", "menu.stop", "menu.extend30", "---",
                                               "menu.settings", "About Corvane Website", "menu.quit"});
    }
    void menuDuringSessions() {
        QFETCH(qint64, seconds);
        QFETCH(QStringList, titles);
        DelegateHarness h;
        // Zero seconds is passed as an invalid QVariant, the same value the until-stopped menu
        // item carries.
        h.app().start(seconds ? QVariant::fromValue<qint64>(seconds) : QVariant());
        QCOMPARE(h.item().menuTitles(), titles);
        QCOMPARE(h.item().menu.items.at(2).action, MenuAction::stop);
        if (seconds)
            QCOMPARE(h.item().menu.items.at(3).action, MenuAction::extendThirtyMinutes);
    }

    // A standalone notice gets separators on both sides, between the start section and the
    // settings section.
    void noticeHasItsOwnSeparator() {
        DelegateHarness h;
        h.app().standaloneNotice = QStringLiteral("Sleep is already disabled elsewhere.");
        h.app().rebuildMenu();
        QCOMPARE(h.item().menuTitles(),
                 QStringList({"[state.off]", "---", "menu.start", "---", "[Sleep is already disabled elsewhere.]",
                              "---", "menu.settings", "About Corvane Website", "menu.quit"}));
    }

    // Drives each idle and session item through choose and checks the operation that each one
    // reaches.
    void menuItemsReachTheirOperations() {
        DelegateHarness h;
        h.fake.bundle.values.insert(h.fake.updates.publicKeyInfoKey(), QStringLiteral("key"));
        h.app().applicationDidFinishLaunching();

        h.item().choose({2, 1});
        QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(1800));
        // During a 30-minute session, row 3 is menu.extend30, so the end moves from now + 1800 to
        // now + 3600.
        h.item().choose({3});
        QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(3600));
        h.item().choose({2});
        QVERIFY(h.app().assertionIDs.isEmpty());
        // Stopping also persists the inactive state, which is read back as false.
        QCOMPARE(h.savedActive(), QVariant(false));

        h.item().choose({2, 0});
        QVERIFY(!h.app().assertionIDs.isEmpty() && !h.app().endDate);
        h.item().choose({2});
        // Submenu item 3 is two hours, so the stop timer is set 7200 s ahead.
        h.item().choose({2, 3});
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), 7200.0);
        h.item().choose({2});

        h.item().choose({2, 5});
        QCOMPARE(h.fake.alerts.requests.size(), 1);
        // Back in the idle launched menu: 4 checks for updates, 6 shows about, 5 opens settings
        // (nothing is asserted for it), and 7 terminates once.
        h.item().choose({4});
        QCOMPARE(h.fake.updates.checks, 1);
        h.item().choose({6});
        QCOMPARE(h.fake.aboutPanel.shown.size(), 1);
        h.item().choose({5});
        h.item().choose({7});
        QCOMPARE(h.fake.application.log.count(QStringLiteral("terminate")), 1);
    }

    // Rows cover the item's look per state. A lease whose flag is enabled overrides the symbol,
    // tooltip and state, even after a session ends. A disabled or unknown flag looks the same as
    // having no lease. The compact title appears only for timed sessions with showRemaining on:
    // 5400 s gives " 1h30m" and, in the state row, "On, 90:00 left".
    void look_data() {
        QTest::addColumn<qint64>("seconds"); // -1 no session, 0 open-ended
        QTest::addColumn<QString>("lease");  // "", "enabled", "disabled", "unknown"
        QTest::addColumn<bool>("showRemaining");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("orange");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("state");
        QTest::newRow("off") << qint64(-1) << "" << true << "cup.and.saucer" << false << "Off"
                             << ""
                             << "state.off";
        QTest::newRow("open-ended") << qint64(0) << "" << true << "cup.and.saucer.fill" << true << "Awake"
                                    << ""
                                    << "state.on";
        QTest::newRow("timed") << qint64(5400) << "" << true << "cup.and.saucer.fill" << true << "Awake"
                               << " 1h30m"
                               << "On, 90:00 left";
        QTest::newRow("timed, remaining hidden")
            << qint64(5400) << "" << false << "cup.and.saucer.fill" << true << "Awake"
            << ""
            << "On, 90:00 left";
        QTest::newRow("closed lid, timed")
            << qint64(5400) << "enabled" << true << "cup.and.heat.waves.fill" << true << "Lid"
            << " 1h30m"
            << "state.closedLid.active";
        QTest::newRow("closed lid, open-ended")
            << qint64(0) << "enabled" << true << "cup.and.heat.waves.fill" << true << "Lid"
            << ""
            << "state.closedLid.active";
        QTest::newRow("closed lid left after the session")
            << qint64(-1) << "enabled" << true << "cup.and.heat.waves.fill" << true << "Lid"
            << ""
            << "state.closedLid.active";
        QTest::newRow("lease, flag disabled")
            << qint64(5400) << "disabled" << true << "cup.and.saucer.fill" << true << "Awake"
            << " 1h30m"
            << "On, 90:00 left";
        QTest::newRow("lease, flag unknown")
            << qint64(0) << "unknown" << true << "cup.and.saucer.fill" << true << "Awake"
            << ""
            << "state.on";
    }
    void look() {
        QFETCH(qint64, seconds);
        QFETCH(QString, lease);
        QFETCH(bool, showRemaining);
        QFETCH(QString, symbol);
        QFETCH(bool, orange);
        QFETCH(QString, toolTip);
        QFETCH(QString, title);
        QFETCH(QString, state);
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("status.tooltip.off"), QStringLiteral("Off"));
        h.fake.texts.texts.insert(QStringLiteral("status.tooltip.awake"), QStringLiteral("Awake"));
        h.fake.texts.texts.insert(QStringLiteral("status.tooltip.closedLid"), QStringLiteral("Lid"));
        h.fake.settings.setBool(SettingsKey::showRemaining, showRemaining);
        // A negative seconds value means no session is started.
        if (seconds >= 0)
            h.app().start(seconds ? QVariant::fromValue<qint64>(seconds) : QVariant());
        // Leaves a lease whose flag state is taken from the lease column.
        if (!lease.isEmpty())
            h.leaveLease(0, lease == QLatin1String("enabled")    ? ClosedLidPowerState::enabled
                            : lease == QLatin1String("disabled") ? ClosedLidPowerState::disabled
                                                                 : ClosedLidPowerState::unknown);
        // Rebuilds so the lease, which start did not see, reaches the item's look.
        h.app().rebuildMenu();

        const RecordingStatusItem& item = h.item();
        QVERIFY(item.image);
        QCOMPARE(item.image->symbolName, symbol);
        QCOMPARE(item.image->accessibilityDescription, toolTip);
        // An orange row is expressed only as a palette colour being set; its value is checked in
        // the presentation tests.
        QCOMPARE(item.image->paletteColor.has_value(), orange);
        QCOMPARE(item.toolTip, toolTip);
        QCOMPARE(item.title, title);
        // The image sits beside the title exactly when a title is shown, and stands alone
        // otherwise.
        QCOMPARE(item.imagePosition, title.isEmpty() ? ImagePosition::imageOnly : ImagePosition::imageLeading);
        QCOMPARE(h.app().stateTitle(), state);
        // The first menu row repeats stateTitle in brackets.
        QCOMPARE(item.menuTitles().at(0), QStringLiteral("[%1]").arg(state));
    }

    // While a session holds the lease, a countdown tick must not read the flag. A flag set to
    // enabled outside the lease then neither turns closed-lid power on nor changes the symbol.
    void flagIsReadOnlyWithALease() {
        DelegateHarness h;
        h.flag.state = ClosedLidPowerState::enabled;
        h.app().start(QVariant::fromValue<qint64>(600));
        h.flag.reads = 0;
        h.app().countdownTick();
        QCOMPARE(h.flag.reads, 0);
        QVERIFY(!h.app().closedLidPowerEnabled());
        QCOMPARE(h.item().image->symbolName, QStringLiteral("cup.and.saucer.fill"));
    }

    // With no button, start still sets the menu once but leaves the image, tooltip and title
    // untouched.
    void withoutButtonOnlyTheMenuChanges() {
        DelegateHarness h;
        h.item().buttonPresent = false;
        h.app().start(QVariant::fromValue<qint64>(600));
        QCOMPARE(h.item().imageSets, 0);
        QVERIFY(h.item().toolTip.isEmpty());
        QVERIFY(h.item().title.isEmpty());
        QCOMPARE(h.item().menuSets, 1);
    }

    // When the symbol is not known, no image is set, yet the tooltip (its key, since no text was
    // inserted) and the title are still applied. 600 s gives " 10m".
    void unknownSymbolStillSetsTheRest() {
        DelegateHarness h;
        h.item().knownSymbols.clear();
        h.app().start(QVariant::fromValue<qint64>(600));
        QVERIFY(!h.item().image);
        QCOMPARE(h.item().toolTip, QStringLiteral("status.tooltip.awake"));
        QCOMPARE(h.item().title, QStringLiteral(" 10m"));
    }

    // Remaining time is rounded up to whole seconds before formatting. 61.2 s gives 62, shown as
    // "1:02"; 59.01 s gives 60, shown as "1:00". Past instants clamp to "0:00".
    void remainingText_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 minutes") << qint64(1800000) << "30:00";
        QTest::newRow("61.2 s") << qint64(61200) << "1:02";
        QTest::newRow("59.01 s") << qint64(59010) << "1:00";
        QTest::newRow("0.3 s") << qint64(300) << "0:01";
        QTest::newRow("now") << qint64(0) << "0:00";
        QTest::newRow("past") << qint64(-5000) << "0:00";
        QTest::newRow("2 hours") << qint64(7200000) << "120:00";
    }
    void remainingText() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        DelegateHarness h;
        QCOMPARE(h.app().remainingText(h.fake.clock.now().addMSecs(milliseconds)), expected);
    }

    // The version is shown only when the bundle value is text; a missing value or an int gives an
    // empty version.
    void about_data() {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QVariant(QStringLiteral("1.2.3")) << "1.2.3";
        QTest::newRow("missing") << QVariant() << "";
        QTest::newRow("not a text") << QVariant(2) << "";
    }
    void about() {
        QFETCH(QVariant, version);
        QFETCH(QString, shown);
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("about.credits"), QStringLiteral("Made with care."));
        // Removed first so that the "missing" row really lacks the key, whatever the fake bundle
        // starts with.
        h.fake.bundle.values.remove(QStringLiteral("CFBundleShortVersionString"));
        if (version.isValid())
            h.fake.bundle.values.insert(QStringLiteral("CFBundleShortVersionString"), version);
        h.app().showAbout();
        QCOMPARE(h.fake.aboutPanel.shown.size(), 1);
        const AboutPanelOptions& options = h.fake.aboutPanel.shown.first();
        QCOMPARE(options.applicationName, QStringLiteral("Corvane Website"));
        QCOMPARE(options.applicationVersion, shown);
        QCOMPARE(options.credits, QStringLiteral("Made with care."));
        // Showing about also logs a single activate on the application, and nothing else.
        QCOMPARE(h.fake.application.log, QStringList{QStringLiteral("activate")});
    }

    void aboutNamesCopyrightAndLicence_data() {
        QTest::addColumn<QVariant>("year");
        QTest::addColumn<QVariant>("license");
        QTest::addColumn<QString>("copyrightLine");
        QTest::addColumn<QString>("licenseLine");
        QTest::newRow("both") << QVariant(QStringLiteral("2026")) << QVariant(QStringLiteral("MIT")) << "(C) 2026"
                              << "Licence MIT";
        QTest::newRow("none configured") << QVariant() << QVariant() << ""
                                         << "";
        QTest::newRow("not texts") << QVariant(2026) << QVariant(true) << ""
                                   << "";
    }
    void aboutNamesCopyrightAndLicence() {
        QFETCH(QVariant, year);
        QFETCH(QVariant, license);
        QFETCH(QString, copyrightLine);
        QFETCH(QString, licenseLine);
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("about.copyright"), QStringLiteral("(C) %1"));
        h.fake.texts.texts.insert(QStringLiteral("about.license"), QStringLiteral("Licence %1"));
        h.fake.bundle.values.insert(QStringLiteral("CorvaneCopyrightYear"), year);
        h.fake.bundle.values.insert(QStringLiteral("CorvaneLicense"), license);
        h.app().showAbout();
        const AboutPanelOptions& options = h.fake.aboutPanel.shown.first();
        QCOMPARE(options.copyright, copyrightLine);
        QCOMPARE(options.license, licenseLine);
    }

    // Without the public key no update controller exists, and a check neither runs one nor creates
    // one.
    void updateCheckWithoutControllerDoesNothing() {
        DelegateHarness h;
        h.app().checkForUpdates();
        QCOMPARE(h.fake.updates.checks, 0);
        QCOMPARE(h.fake.updates.controllersMade, 0);
    }
};

// Runs without a GUI application, since the harness fakes every visible part.
QTEST_GUILESS_MAIN(StatusMenuTest)
#include "StatusMenuTest.moc"
