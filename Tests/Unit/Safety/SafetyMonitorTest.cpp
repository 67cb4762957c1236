/*
 * Drives the application delegate through a harness of fake platform services to test the
 * closed-lid safety monitor. It covers reading a battery level from power-source descriptions,
 * choosing a stop reason from battery and thermal state, the heartbeat tick that refreshes or
 * removes the closed-lid lease, and bringing closed-lid mode in line with a saved preference. Each
 * test builds a fresh Fixture and sets fake settings, power sources, thermal state and flag
 * behaviour. It then calls the delegate directly or advances the fake clock so its timers run.
 * Results are read from the fakes' records: flag commands, service requests, notices,
 * notifications, alerts and status-item updates.
 */
#include "DelegateHarness.h"

#include <QtTest>

// These types are registered so they can serve as QTest data-table columns.
Q_DECLARE_METATYPE(ClosedLidPowerState)
Q_DECLARE_METATYPE(ThermalState)
Q_DECLARE_METATYPE(std::optional<QVariantList>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// The watchdog agent's name is used to look up its service entry and to build the expected
// "register" and "unregister" request texts.
const QString agent = StandaloneWatchdogService::plistName;

// The delegate harness with the texts of the safety notices and short closed-lid error texts.
struct Fixture : DelegateHarness {
    Fixture() {
        fake.texts.texts.insert(QStringLiteral("safety.closedLid.battery"), QStringLiteral("Battery low"));
        fake.texts.texts.insert(QStringLiteral("safety.closedLid.thermal"), QStringLiteral("Too hot"));
        fake.texts.texts.insert(QStringLiteral("error.closedLid.verify"), QStringLiteral("Not verified"));
        fake.texts.texts.insert(QStringLiteral("error.closedLid.command"), QStringLiteral("Failed: %1"));
    }
};

// Turns an optional reason into the text the data tables use. An empty string means no stop, so a
// row expecting "" expects no reason at all.
QString reasonName(const std::optional<SleepSafetyStopReason>& reason) {
    if (!reason)
        return QString();
    return *reason == SleepSafetyStopReason::battery ? QStringLiteral("battery") : QStringLiteral("thermal");
}

// Builds one power-source description with only the two keys the level lookup reads. The values
// are QVariants, so rows can pass values of the wrong type.
QVariantMap source(const QVariant& state, const QVariant& capacity) {
    return {{QStringLiteral("Power Source State"), state}, {QStringLiteral("Current Capacity"), capacity}};
}

} // namespace

class SafetyMonitorTest : public QObject {
    Q_OBJECT
private slots:
    // No list or an empty list gives no level. The first source whose state equals the battery
    // text exactly, case included, and whose capacity is an integer wins. Entries that are not
    // maps, lack a capacity, or hold it as text or as a real are skipped. A mains source gives
    // nothing even at 3. The capacity comes back raw, so 4500 stays 4500.
    void batteryLevel_data() {
        QTest::addColumn<std::optional<QVariantList>>("sources");
        QTest::addColumn<std::optional<qint64>>("level");
        using Sources = std::optional<QVariantList>;
        using Level = std::optional<qint64>;
        const QString battery = QStringLiteral("Battery Power");
        const QString mains = QStringLiteral("AC Power");

        QTest::newRow("information unavailable") << Sources() << Level();
        QTest::newRow("no sources") << Sources(QVariantList{}) << Level();
        QTest::newRow("on battery") << Sources(QVariantList{source(battery, 55)}) << Level(55);
        QTest::newRow("mains, nearly empty") << Sources(QVariantList{source(mains, 3)}) << Level();
        QTest::newRow("second source on battery")
            << Sources(QVariantList{source(mains, 80), source(battery, 15)}) << Level(15);
        QTest::newRow("first qualifying source wins")
            << Sources(QVariantList{source(battery, 40), source(battery, 15)}) << Level(40);
        QTest::newRow("capacity as text is skipped")
            << Sources(QVariantList{source(battery, QStringLiteral("15")), source(battery, 30)}) << Level(30);
        QTest::newRow("capacity as real is skipped")
            << Sources(QVariantList{source(battery, 15.5), source(battery, 31)}) << Level(31);
        QTest::newRow("description not a dictionary")
            << Sources(QVariantList{QStringLiteral("Battery Power"), QVariant(), source(battery, 42)}) << Level(42);
        QTest::newRow("missing capacity")
            << Sources(QVariantList{QVariantMap{{"Power Source State", battery}}}) << Level();
        QTest::newRow("state not a text") << Sources(QVariantList{source(1, 10)}) << Level();
        QTest::newRow("state differs in case")
            << Sources(QVariantList{source(QStringLiteral("battery power"), 10)}) << Level();
        QTest::newRow("not divided by a maximum") << Sources(QVariantList{source(battery, 4500)}) << Level(4500);
        QTest::newRow("64-bit capacity") << Sources(QVariantList{source(battery, qint64(7))}) << Level(7);
    }
    void batteryLevel() {
        QFETCH(std::optional<QVariantList>, sources);
        QFETCH(std::optional<qint64>, level);
        Fixture f;
        f.fake.powerSources.sources = sources;
        // Each row uses a fresh fixture, so the source list is the only input that changes.
        QCOMPARE(f.app().currentBatteryLevel(), level);
    }

    // The battery wins when its rule is on and the level is at or below the threshold: 20 at a
    // threshold of 20 stops, 21 does not. Otherwise serious or critical heat stops, while fair and
    // nominal do not. A level of 0 at threshold 0 still stops. On mains there is no level, so only
    // heat can stop.
    void stopReason_data() {
        QTest::addColumn<bool>("stopOnLowBattery");
        QTest::addColumn<QVariantList>("sources");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<ThermalState>("thermal");
        QTest::addColumn<QString>("reason");
        const auto onBattery = [](int percent) {
            return QVariantList{source(QStringLiteral("Battery Power"), percent)};
        };
        const QVariantList mains{source(QStringLiteral("AC Power"), 2)};

        QTest::newRow("at the threshold") << true << onBattery(20) << 20 << ThermalState::nominal << "battery";
        QTest::newRow("above the threshold, fair") << true << onBattery(21) << 20 << ThermalState::fair << "";
        QTest::newRow("battery rule off, serious") << false << onBattery(1) << 20 << ThermalState::serious << "thermal";
        QTest::newRow("battery rule off, nominal") << false << onBattery(1) << 20 << ThermalState::nominal << "";
        QTest::newRow("low battery beats critical")
            << true << onBattery(5) << 20 << ThermalState::critical << "battery";
        QTest::newRow("mains power, nearly empty") << true << mains << 20 << ThermalState::nominal << "";
        QTest::newRow("mains power, critical") << true << mains << 20 << ThermalState::critical << "thermal";
        QTest::newRow("empty battery, threshold 0") << true << onBattery(0) << 0 << ThermalState::nominal << "battery";
        QTest::newRow("threshold 0, 1 % left") << true << onBattery(1) << 0 << ThermalState::fair << "";
    }
    void stopReason() {
        QFETCH(bool, stopOnLowBattery);
        QFETCH(QVariantList, sources);
        QFETCH(int, threshold);
        QFETCH(ThermalState, thermal);
        QFETCH(QString, reason);
        Fixture f;
        f.fake.settings.setBool(SettingsKey::stopOnLowBattery, stopOnLowBattery);
        f.fake.settings.setInteger(SettingsKey::lowBatteryThreshold, threshold);
        f.fake.powerSources.sources = sources;
        f.fake.thermal.state = thermal;
        QCOMPARE(reasonName(f.app().currentSafetyStopReason()), reason);
    }

    // One delegate answers differently after each change, so the reason is computed on every call.
    // At 50 % there is no reason. A threshold of 60 then gives a battery stop. With the rule off,
    // serious heat gives a thermal stop.
    void stopReasonReadsAfreshEachTime() {
        Fixture f;
        f.fake.powerSources.setBattery(50);
        QCOMPARE(reasonName(f.app().currentSafetyStopReason()), QString());
        f.fake.settings.setInteger(SettingsKey::lowBatteryThreshold, 60);
        QCOMPARE(reasonName(f.app().currentSafetyStopReason()), QStringLiteral("battery"));
        f.fake.settings.setBool(SettingsKey::stopOnLowBattery, false);
        f.fake.thermal.state = ThermalState::serious;
        QCOMPARE(reasonName(f.app().currentSafetyStopReason()), QStringLiteral("thermal"));
    }

    // The battery is followed exactly while its rule has something to end, here closed-lid mode; a low level it
    // announces ends the session at once, not at the heartbeat's next tick, and the following ends with it.
    void announcedLowBatteryEndsClosedLidAtOnce_data() {
        QTest::addColumn<bool>("stopOnLowBattery");
        QTest::addColumn<bool>("closedLid");
        QTest::addColumn<bool>("followed");
        QTest::newRow("rule on, closed-lid mode") << true << true << true;
        QTest::newRow("rule off") << false << true << false;
        QTest::newRow("no closed-lid mode: nothing for the rule to end") << true << false << false;
    }
    void announcedLowBatteryEndsClosedLidAtOnce() {
        QFETCH(bool, stopOnLowBattery);
        QFETCH(bool, closedLid);
        QFETCH(bool, followed);
        Fixture f;
        f.fake.settings.setBool(SettingsKey::stopOnLowBattery, stopOnLowBattery);
        // Nothing watches power-source announcements before a session starts.
        QVERIFY(!f.fake.powerSources.observed());
        f.startSession(closedLid);
        // Watching starts only when the rule is on and the session uses closed-lid mode.
        QCOMPARE(f.fake.powerSources.observed(), followed);

        f.fake.powerSources.setBattery(5);
        f.fake.powerSources.announce();
        // Empty assertion IDs show the session ended on the announcement itself. Without watching,
        // nothing reacts and the session keeps its assertions.
        QCOMPARE(f.app().assertionIDs.isEmpty(), followed);
        if (!followed)
            return;
        // After the stop, the notice holds the battery text, the lease is removed, the flag is
        // cleared and watching ends. No valid timer is left either, so the heartbeat has stopped
        // too.
        QCOMPARE(f.app().standaloneNotice, std::optional<QString>(QStringLiteral("Battery low")));
        QVERIFY(!f.leaseExists());
        QCOMPARE(f.flag.state, ClosedLidPowerState::disabled);
        QVERIFY(!f.fake.powerSources.observed());
        QCOMPARE(f.fake.clock.validTimerCount(), 0);
    }

    // An announcement that changes nothing leaves closed-lid mode and its lease as they are.
    void announcedHealthyBatteryKeepsClosedLid() {
        Fixture f;
        f.fake.powerSources.setBattery(80);
        f.startSession(true);
        const QDateTime leaseDate = f.leaseDate();
        // Three seconds pass, so a rewritten lease would carry a newer date. The unchanged date
        // shows the announcement did not refresh it.
        f.fake.clock.setNow(f.fake.clock.now().addSecs(3));
        f.fake.powerSources.setBattery(79);
        f.fake.powerSources.announce();
        QVERIFY(!f.app().assertionIDs.isEmpty());
        QCOMPARE(f.flag.state, ClosedLidPowerState::enabled);
        QCOMPARE(f.leaseDate(), leaseDate);
        QVERIFY(f.fake.powerSources.observed());
    }

    // Without a lease the tick returns before reading anything. The low battery, critical heat and
    // old notice are all ignored. The zero read counts show that no source, sensor or flag was
    // consulted, and the menu was not rebuilt.
    void tickWithoutLeaseDoesNothing() {
        Fixture f;
        f.fake.powerSources.setBattery(5);
        f.fake.thermal.state = ThermalState::critical;
        f.app().standaloneNotice = QStringLiteral("earlier problem");
        const int menuSets = f.item().menuSets;

        f.app().standaloneSafetyTick();

        QCOMPARE(f.app().standaloneNotice, std::optional<QString>(QStringLiteral("earlier problem")));
        QCOMPARE(f.item().menuSets, menuSets);
        QCOMPARE(f.fake.powerSources.reads, 0);
        QCOMPARE(f.fake.thermal.reads, 0);
        QCOMPARE(f.flag.reads, 0);
        QVERIFY(f.flag.commands.isEmpty());
    }

    // Lease present, no safety reason: the lease is refreshed and the flag put back when it is not set.
    void tickKeepsClosedLidHealthy_data() {
        // When the flag is already set, the lease is only refreshed. When it was cleared, one
        // enable command sets it again.
        QTest::addColumn<ClosedLidPowerState>("flagBefore");
        QTest::addColumn<bool>("commandsTakeEffect");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("leaseAfter");
        QTest::addColumn<ClosedLidPowerState>("flagAfter");

        QTest::newRow("in force: refresh only") << ClosedLidPowerState::enabled << true << QList<bool>{} << QString()
                                                << true << ClosedLidPowerState::enabled;
        QTest::newRow("cleared by another program: set again")
            << ClosedLidPowerState::disabled << true << QList<bool>{true} << QString() << true
            << ClosedLidPowerState::enabled;
        // If the flag can't be read and commands don't take effect, the enable command fails its
        // verification and a clearing command follows. The lease is then removed and the verify
        // error becomes the notice.
        QTest::newRow("unreadable: enable fails and rolls back")
            << ClosedLidPowerState::unknown << false << QList<bool>{true, false} << QStringLiteral("Not verified")
            << false << ClosedLidPowerState::unknown;
    }
    void tickKeepsClosedLidHealthy() {
        QFETCH(ClosedLidPowerState, flagBefore);
        QFETCH(bool, commandsTakeEffect);
        QFETCH(QList<bool>, commands);
        QFETCH(QString, notice);
        QFETCH(bool, leaseAfter);
        QFETCH(ClosedLidPowerState, flagAfter);

        Fixture f;
        f.startSession(true);
        f.flag.state = flagBefore;
        f.flag.commandsTakeEffect = commandsTakeEffect;
        f.fake.powerSources.setBattery(80);
        f.fake.thermal.state = ThermalState::fair;
        f.app().standaloneNotice = QStringLiteral("earlier problem");
        // Records are cleared after setup, so only the tick's commands and redraws are counted.
        f.resetRecords();
        const int menuSets = f.item().menuSets;

        // The heartbeat's timer runs while closed-lid mode holds the lease.
        f.fake.clock.advance(10);

        QCOMPARE(f.flag.commands, commands);
        // An empty expected notice means the earlier notice was cleared by the healthy tick. In
        // the failing row it is replaced.
        QCOMPARE(f.app().standaloneNotice.value_or(QString()), notice);
        QCOMPARE(f.leaseExists(), leaseAfter);
        if (leaseAfter)
            QCOMPARE(f.leaseDate(), f.fake.clock.now());
        QCOMPARE(f.flag.state, flagAfter);
        // The menu is rebuilt in every row here because each row changes the notice that was set
        // before the tick.
        QVERIFY(f.item().menuSets > menuSets);
        // The session itself goes on either way.
        QVERIFY(!f.app().assertionIDs.isEmpty());
        // Nobody watches a tick: a problem is a notification, once, and never an alert.
        QCOMPARE(f.fake.notifications.shown.size(), notice.isEmpty() ? 0 : 1);
        // A second tick with the same outcome must not notify again.
        f.app().standaloneSafetyTick();
        QCOMPARE(f.fake.notifications.shown.size(), notice.isEmpty() ? 0 : 1);
        QVERIFY(f.fake.alerts.presentedErrors.isEmpty());
    }

    // A heartbeat that only refreshes the lease redraws nothing: the menu and the icon already show closed-lid mode.
    void quietHeartbeatRedrawsNothing() {
        Fixture f;
        f.startSession(true);
        // All four kinds of status-item update are added up, so any redraw during the 30 s would
        // show.
        const int redraws = f.item().menuSets + f.item().imageSets + f.item().toolTipSets + f.item().titleSets;
        f.fake.clock.advance(30);
        QCOMPARE(f.leaseDate(), f.fake.clock.now());
        QCOMPARE(f.item().menuSets + f.item().imageSets + f.item().toolTipSets + f.item().titleSets, redraws);
        QCOMPARE(f.flag.state, ClosedLidPowerState::enabled);
    }

    void tickKeepsRefreshingAnAdoptedLease() {
        // A lease younger than 90 s survived from an earlier run: the ticks treat it as their own.
        Fixture f;
        // The lease is left in place without starting a session, so only the manual ticks below
        // can refresh it.
        f.leaveLease(10);
        for (int tick = 0; tick < 3; ++tick) {
            f.fake.clock.advance(10);
            f.app().standaloneSafetyTick();
            // Each tick moves the lease date to the clock's current time and sends no flag
            // command.
            QCOMPARE(f.leaseDate(), f.fake.clock.now());
        }
        QVERIFY(f.flag.commands.isEmpty());
        QVERIFY(!f.app().standaloneNotice);
    }

    // Lease present and a safety reason: the session ends and the flag goes back, whoever started it.
    void tickStopsOnSafetyReason_data() {
        // The last row makes clearing the flag fail. Its error description becomes the notice.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("clearFails");
        QTest::addColumn<QString>("notice");
        QTest::newRow("low battery") << "battery" << false << "Battery low";
        QTest::newRow("thermal pressure") << "thermal" << false << "Too hot";
        QTest::newRow("giving the flag back fails") << "battery" << true << "Failed: denied";
    }
    void tickStopsOnSafetyReason() {
        QFETCH(QString, reason);
        QFETCH(bool, clearFails);
        QFETCH(QString, notice);

        Fixture f;
        f.startSession(true);
        // Preconditions: the session is saved as active and the agent is enabled, so the stop's
        // effect on both can be seen.
        QVERIFY(f.fake.settings.boolForKey(SettingsKey::savedSessionActive));
        QCOMPARE(f.fake.services.entry(agent).status, ServiceStatus::enabled);
        const QList<std::uint32_t> held = f.app().assertionIDs;
        if (reason == QStringLiteral("battery"))
            f.fake.powerSources.setBattery(20);
        else
            f.fake.thermal.state = ThermalState::serious;
        if (clearFails)
            f.flag.clearFailure =
                Error{QStringLiteral("Corvane.ClosedLidPowerError"), 0, QStringLiteral("Failed: denied")};
        f.resetRecords();
        const QDateTime leaseDate = f.leaseDate();
        const int menuSets = f.item().menuSets;

        // The heartbeat's timer runs while closed-lid mode holds the lease.
        f.fake.clock.advance(10);

        QCOMPARE(f.app().standaloneNotice, std::optional<QString>(notice));
        QVERIFY(f.app().assertionIDs.isEmpty());
        // Exactly the assertions held before the tick are released.
        QCOMPARE(f.fake.assertions.releases, held);
        QVERIFY(!f.fake.settings.boolForKey(SettingsKey::savedSessionActive));
        // One clearing command is sent, whether or not it succeeds.
        QCOMPARE(f.flag.commands, QList<bool>{false});
        QVERIFY(f.item().menuSets > menuSets);
        if (clearFails) {
            // The lease stays, unrefreshed, for the next tick and the watchdog; so does the agent.
            QVERIFY(f.leaseExists());
            QCOMPARE(f.leaseDate(), leaseDate);
            QCOMPARE(f.fake.services.entry(agent).status, ServiceStatus::enabled);
        } else {
            QVERIFY(!f.leaseExists());
            QCOMPARE(f.flag.state, ClosedLidPowerState::disabled);
            // Once the flag is cleared, the agent is unregistered and no other service request is
            // made.
            QCOMPARE(f.fake.services.requests, QStringList{QStringLiteral("unregister ") + agent});
        }
    }

    // A safety stop applies both to a closed-lid session started by automation and to a lease left
    // behind with no session.
    void safetyStopAlsoEndsAnAutomationSessionAndALeaseAlone_data() {
        QTest::addColumn<bool>("automationSession");
        QTest::newRow("automation session") << true;
        QTest::newRow("lease without session") << false;
    }
    void safetyStopAlsoEndsAnAutomationSessionAndALeaseAlone() {
        QFETCH(bool, automationSession);
        Fixture f;
        if (automationSession) {
            f.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
            f.app().startSleepPrevention(SessionOrigin::automation, std::nullopt);
            QVERIFY(f.leaseExists());
        } else {
            f.leaveLease(30);
        }
        f.fake.thermal.state = ThermalState::critical;

        // The tick is called directly here rather than through the clock.
        f.app().standaloneSafetyTick();

        QCOMPARE(f.app().standaloneNotice, std::optional<QString>(QStringLiteral("Too hot")));
        QVERIFY(f.app().assertionIDs.isEmpty());
        QVERIFY(!f.leaseExists());
        QCOMPARE(f.flag.state, ClosedLidPowerState::disabled);
        // With the lease gone, later ticks are back to one existence test.
        f.resetRecords();
        f.app().standaloneSafetyTick();
        QCOMPARE(f.fake.thermal.reads, 0);
    }

    // Saving the settings brings closed-lid mode in line with the preference and the session.
    void applyPreference_data() {
        // With a session, turning the preference on registers the agent and enables the flag, and
        // turning it off unregisters and clears. Without a session, a left-over lease is given
        // back and its agent unregistered even with the preference on. When nothing is owned, no
        // request is sent. A refused registration leaves the flag off. A refused clear keeps both
        // the agent and the lease.
        QTest::addColumn<bool>("sessionRunning");
        QTest::addColumn<bool>("closedLidBefore");
        QTest::addColumn<bool>("leaseFromEarlier");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("registrationFails");
        QTest::addColumn<bool>("clearFails");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("leaseAfter");
        QTest::addColumn<ClosedLidPowerState>("flagAfter");
        QTest::addColumn<QString>("notice");

        const QStringList reg{QStringLiteral("register ") + agent};
        const QStringList unreg{QStringLiteral("unregister ") + agent};
        QTest::newRow("switched on during a session") << true << false << false << true << false << false << reg << true
                                                      << ClosedLidPowerState::enabled << QString();
        QTest::newRow("switched off during a session") << true << true << false << false << false << false << unreg
                                                       << false << ClosedLidPowerState::disabled << QString();
        QTest::newRow("on without a session gives an old flag back")
            << false << false << true << true << false << false << unreg << false << ClosedLidPowerState::disabled
            << QString();
        QTest::newRow("on without a session, nothing owned")
            << false << false << false << true << false << false << QStringList{} << false
            << ClosedLidPowerState::disabled << QString();
        QTest::newRow("registration refused: no enable")
            << true << false << false << true << true << false << reg << false << ClosedLidPowerState::disabled
            << QStringLiteral("registration refused");
        QTest::newRow("clearing fails: agent kept")
            << true << true << false << false << false << true << QStringList{} << true << ClosedLidPowerState::enabled
            << QStringLiteral("clear refused");
    }
    void applyPreference() {
        QFETCH(bool, sessionRunning);
        QFETCH(bool, closedLidBefore);
        QFETCH(bool, leaseFromEarlier);
        QFETCH(bool, preference);
        QFETCH(bool, registrationFails);
        QFETCH(bool, clearFails);
        QFETCH(QStringList, requests);
        QFETCH(bool, leaseAfter);
        QFETCH(ClosedLidPowerState, flagAfter);
        QFETCH(QString, notice);

        Fixture f;
        if (leaseFromEarlier) {
            f.leaveLease(30);
            // The left-over lease is paired with an enabled agent entry, so giving it back has an
            // agent to unregister.
            f.fake.services.entry(agent).status = ServiceStatus::enabled;
        }
        if (sessionRunning)
            f.startSession(closedLidBefore);
        const QList<std::uint32_t> held = f.app().assertionIDs;
        f.fake.settings.setBool(SettingsKey::preventClosedLidSleep, preference);
        // A stale notice that must be cleared when nothing fails.
        f.app().standaloneNotice = QStringLiteral("earlier problem");
        if (registrationFails)
            f.fake.services.entry(agent).registerFailure =
                Error{QStringLiteral("org.freedesktop.systemd1"), 1, QStringLiteral("registration refused")};
        if (clearFails)
            f.flag.clearFailure = Error{QStringLiteral("test"), 1, QStringLiteral("clear refused")};
        f.resetRecords();

        f.app().applyStandalonePreferenceToActiveSession();

        QCOMPARE(f.fake.services.requests, requests);
        QCOMPARE(f.leaseExists(), leaseAfter);
        QCOMPARE(f.flag.state, flagAfter);
        QCOMPARE(f.app().standaloneNotice.value_or(QString()), notice);
        // Unlike a tick, a failure here also produces exactly one alert with the same description
        // as the notice.
        if (notice.isEmpty()) {
            QVERIFY(f.fake.alerts.presentedErrors.isEmpty());
        } else {
            QCOMPARE(f.fake.alerts.presentedErrors.size(), 1);
            QCOMPARE(f.fake.alerts.presentedErrors.first().description, notice);
        }
        // The session is never touched.
        QCOMPARE(f.app().assertionIDs, held);
        // Releases may appear only in rows with no running session.
        QVERIFY(f.fake.assertions.releases.isEmpty() || !sessionRunning);
    }
};

QTEST_GUILESS_MAIN(SafetyMonitorTest)
#include "SafetyMonitorTest.moc"
