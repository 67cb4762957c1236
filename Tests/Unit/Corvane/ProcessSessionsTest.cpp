/*
 * Tests how the app delegate runs a sleep-prevention session bound to another process's lifetime,
 * and what it does when the machine wakes. Each test builds its own DelegateHarness and seeds fake
 * texts, process names, settings or assertion failures. It then drives the delegate's start, stop
 * or wake paths and checks assertion IDs, menu titles, the saved session, the lease file and live
 * process watches. A process exit is simulated with the fake monitor's end(). A suspend is
 * simulated by moving the fake clock without running any timer, then calling wake().
 */
#include "DelegateHarness.h"

#include <QtTest>

namespace {

// Process id the tests register with the fake monitor; the failure test uses 999, which is never
// registered, so its watch cannot start.
constexpr qint64 builder = 4242;

} // namespace

/// Sessions bound to another process, and what runs when the machine wakes.
class ProcessSessionsTest : public QObject {
    Q_OBJECT
private slots:
    void sessionLastsWhileTheProcessRuns() {
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("state.on.whileProcess"), QStringLiteral("Awake while %1 runs"));
        h.fake.processMonitor.names.insert(builder, QStringLiteral("make"));
        // A saved active session is seeded first so the test can show that a process-bound start
        // clears it rather than writing one.
        h.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        h.fake.settings.setDouble(SettingsKey::savedSessionEnd, 0.0);

        QVERIFY(h.app().startSleepPreventionWhileProcess(builder).ok());
        // Default settings yield three assertions, the same count the wake tests expect from a
        // timed session.
        QCOMPARE(h.app().assertionIDs.size(), 3);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QVERIFY(!h.app().endDate);
        QCOMPARE(h.item().menu.items.first().title, QStringLiteral("Awake while make runs"));
        // Open-ended in the menu: Stop, no Extend.
        QVERIFY(h.item().menuTitles().contains(QStringLiteral("menu.stop")));
        QVERIFY(!h.item().menuTitles().contains(QStringLiteral("menu.extend30")));
        // Nothing to resume at the next launch: the saved session is cleared, as by every start, and not written.
        QCOMPARE(h.savedActive(), QVariant(false));

        // Snapshot of menu rebuilds, so the process ending can be shown to rebuild the menu
        // exactly once.
        const int menus = h.item().menuSets;
        // Simulates the watched process exiting, which should release every assertion, clear the
        // process fields and drop the watch.
        h.fake.processMonitor.end(builder);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QVERIFY(h.fake.assertions.held.isEmpty());
        QVERIFY(!h.app().sessionProcess && !h.app().sessionProcessName);
        QCOMPARE(h.item().menuSets, menus + 1);
        QCOMPARE(h.fake.processMonitor.liveWatches(), 0);
    }

    void stoppingOrReplacingEndsTheWatchNotTheProcess_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("stop from the menu") << false;
        QTest::newRow("another start") << true;
    }
    void stoppingOrReplacingEndsTheWatchNotTheProcess() {
        QFETCH(bool, replace);
        DelegateHarness h;
        h.fake.processMonitor.names.insert(builder, QStringLiteral("make"));
        QVERIFY(h.app().startSleepPreventionWhileProcess(builder).ok());
        QCOMPARE(h.fake.processMonitor.liveWatches(), 1);

        // Replacing starts a timed 1800-second session, which writes a saved session; that is why
        // only this branch expects savedActive true.
        if (replace)
            h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        else
            h.app().stop();
        QCOMPARE(h.fake.processMonitor.liveWatches(), 0);
        // The name is still registered with the monitor, showing the process itself was left
        // running.
        QVERIFY(h.fake.processMonitor.names.contains(builder));
        QVERIFY(!h.app().sessionProcessName);
        // The old process ending later does not touch whatever runs now.
        const QList<std::uint32_t> held = h.app().assertionIDs;
        h.fake.processMonitor.end(builder);
        QCOMPARE(h.app().assertionIDs, held);
        if (replace)
            QCOMPARE(h.savedActive(), QVariant(true));
    }

    void processThatCannotBeWatchedChangesNothing() {
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("error.process"), QStringLiteral("No process %1."));
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        const QList<std::uint32_t> held = h.app().assertionIDs;

        // With no name registered for 999, the watch fails and the error text gets the raw pid:
        // "No process 999.".
        const Status started = h.app().startSleepPreventionWhileProcess(999);
        QVERIFY(!started.ok());
        QCOMPARE(started.error().description, QStringLiteral("No process 999."));
        QCOMPARE(h.app().assertionIDs, held);
        // The earlier timed session keeps its end date and its assertions.
        QVERIFY(h.app().endDate);
    }

    void noAssertionMeansFailureAndNoWatch() {
        DelegateHarness h;
        h.fake.processMonitor.names.insert(builder, QStringLiteral("make"));
        // Every assertion type is made to fail, disk idle included because preventDisk is enabled
        // below, so no assertion at all can be taken.
        for (const QString& type : {AssertionType::preventUserIdleDisplaySleep,
                                    AssertionType::preventUserIdleSystemSleep, AssertionType::preventDiskIdle})
            h.fake.assertions.failures.insert(type, -536870212);
        h.fake.settings.setBool(SettingsKey::preventDisk, true);

        const Status started = h.app().startSleepPreventionWhileProcess(builder);
        QVERIFY(!started.ok());
        QCOMPARE(started.error().domain, QStringLiteral("Corvane.PowerAssertion"));
        // A failed assertion must leave no watch behind.
        QCOMPARE(h.fake.processMonitor.liveWatches(), 0);
        QVERIFY(h.app().assertionIDs.isEmpty());
    }

    void nameFallsBackToTheProcessId() {
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("state.on.whileProcess"), QStringLiteral("Awake while %1 runs"));
        // An empty name makes the title fall back to the pid, giving "Awake while 4242 runs".
        h.fake.processMonitor.names.insert(builder, QString());
        QVERIFY(h.app().startSleepPreventionWhileProcess(builder).ok());
        QCOMPARE(h.app().stateTitle(), QStringLiteral("Awake while 4242 runs"));
    }

    void wakeAfterTheEndEndsTheSessionAtOnce() {
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        // Suspended for an hour: the clock moved, no timer ran.
        h.fake.clock.setNow(h.fake.clock.now().addSecs(3600));
        QVERIFY(!h.app().assertionIDs.isEmpty());

        // The hour that passed is beyond the 1800-second end, so wake must end the session at once
        // and clear both timers.
        h.fake.systemSleep.wake();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.savedActive(), QVariant(false));
        QVERIFY(!h.app().stopTimer && !h.app().countdownTimer);
    }

    void wakeBeforeTheEndKeepsTheSession() {
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        // 600 of 1800 seconds have passed, leaving 1200 seconds, which the menu shows as 20:00.
        h.fake.clock.setNow(h.fake.clock.now().addSecs(600));
        h.fake.systemSleep.wake();
        QCOMPARE(h.app().assertionIDs.size(), 3);
        QCOMPARE(h.item().menu.items.first().title, QStringLiteral("On, 20:00 left"));
    }

    void wakeRefreshesTheLeaseFirst() {
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        h.startSession(true);
        h.fake.clock.setNow(h.fake.clock.now().addSecs(1200));
        // After 1200 seconds without a timer running, the lease is older than 90 seconds.
        QVERIFY(h.leaseDate() < h.fake.clock.now().addSecs(-90));

        h.fake.systemSleep.wake();
        QVERIFY(h.leaseExists());
        // Wake rewrites the lease at the current time, and the session keeps its three assertions.
        QCOMPARE(h.leaseDate(), h.fake.clock.now());
        QCOMPARE(h.app().assertionIDs.size(), 3);
    }
};

QTEST_GUILESS_MAIN(ProcessSessionsTest)
#include "ProcessSessionsTest.moc"
