#include "DBusDoubles.h"
#include "FixtureTree.h"
#include "LinuxPowerSources.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QtTest>

#include <memory>

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

QVariantMap source(const QString& state, qint64 capacity) {
    return {{u"Power Source State"_qs, state}, {u"Current Capacity"_qs, QVariant::fromValue(capacity)}};
}

// A sysfs tree that disagrees with every UPower row, so a test sees which of the two answered.
const std::vector<std::pair<QString, QByteArray>> sysfsBattery{
    {u"BAT9/type"_qs, "Battery\n"}, {u"BAT9/status"_qs, "Discharging\n"}, {u"BAT9/capacity"_qs, "3\n"}};

} // namespace

class LinuxPowerSourcesUPowerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(dbus_.start(u"system"_qs), QString()); }

    void cleanup() { mock_.reset(); }

    // The level is the whole machine's: UPower's display device combines all system batteries; the devices
    // themselves (here disagreeing with it) are not read one by one.
    void readsTheDisplayDevice_data() {
        QTest::addColumn<uint>("type");
        QTest::addColumn<uint>("state");
        QTest::addColumn<double>("percentage");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QVariantList>("expected");

        QTest::newRow("two batteries discharging, combined and rounded")
            << 2u << 2u << 45.5 << true << QVariantList{source(u"Battery Power"_qs, 46)};
        QTest::newRow("charging is mains") << 2u << 1u << 40.4 << true << QVariantList{source(u"AC Power"_qs, 40)};
        QTest::newRow("fully charged is mains")
            << 2u << 4u << 100.0 << true << QVariantList{source(u"AC Power"_qs, 100)};
        // UPower answered: a desktop with no battery, even if the sysfs tree or a mouse says otherwise.
        QTest::newRow("no system battery") << 0u << 0u << 0.0 << false << QVariantList{};
        QTest::newRow("battery type but not present") << 2u << 2u << 0.0 << false << QVariantList{};
    }
    void readsTheDisplayDevice() {
        QFETCH(uint, type);
        QFETCH(uint, state);
        QFETCH(double, percentage);
        QFETCH(bool, present);
        QFETCH(QVariantList, expected);
        startUPower();
        QCOMPARE(callMock(dbus_.connection(), upower, upowerPath, u"AddDischargingBattery"_qs,
                          {u"battery_BAT0"_qs, u"Battery"_qs, 81.2, qint64(3600)})
                     .errorMessage(),
                 QString());
        QCOMPARE(callMock(dbus_.connection(), upower, upowerPath, u"AddDischargingBattery"_qs,
                          {u"battery_BAT1"_qs, u"Battery"_qs, 9.8, qint64(3600)})
                     .errorMessage(),
                 QString());
        QCOMPARE(callMock(dbus_.connection(), upower, upowerPath, u"SetupDisplayDevice"_qs,
                          {type, state, percentage, 40.0, 80.0, 10.0, qint64(3600), qint64(0), present, u""_qs, 1u})
                     .errorMessage(),
                 QString());

        const FixtureTree tree(sysfsBattery);
        const LinuxPowerSources sources(dbus_.connection(), tree.root());
        const std::optional<QVariantList> descriptions = sources.sourceDescriptions();
        QVERIFY(descriptions.has_value());
        QCOMPARE(*descriptions, expected);
    }

    // Followed, the display device is read once without waiting and then kept current by its PropertiesChanged
    // signal alone; each change of the description is announced (not the energy figures UPower keeps moving), and
    // nothing after the following stopped.
    void followsTheDisplayDeviceByItsSignals() {
        startUPower();
        setUpDisplayDevice(2u, 50.0);
        const FixtureTree tree(sysfsBattery);
        LinuxPowerSources sources(dbus_.connection(), tree.root());
        int announced = 0;
        QVERIFY(!sources.awaitingFirstReading());
        sources.observeChanges([&announced] { ++announced; });
        // The first read is on its way: nothing is known yet, it says so, and nobody waited for it.
        QCOMPARE(sources.sourceDescriptions(), std::nullopt);
        QVERIFY(sources.awaitingFirstReading());
        QTRY_COMPARE(announced, 1);
        QVERIFY(!sources.awaitingFirstReading());
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 50)}));

        setDeviceProperties({{u"Percentage"_qs, 9.6}});
        QTRY_COMPARE(announced, 2);
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 10)}));
        // The signals arrive in order: by the time the state's change is announced, the rate's has been seen.
        setDeviceProperties({{u"EnergyRate"_qs, 12.5}, {u"Percentage"_qs, 10.2}});
        setDeviceProperties({{u"State"_qs, 1u}});
        QTRY_COMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"AC Power"_qs, 10)}));
        QCOMPARE(announced, 3);

        sources.observeChanges({});
        const int before = announced;
        setDeviceProperties({{u"State"_qs, 2u}});
        // Asked again while nobody follows, UPower answers the call itself.
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 10)}));
        QTest::qWait(200);
        QCOMPARE(announced, before);
    }

    // No UPower on the bus: the failed first read is announced, and the sysfs tree answers from then on.
    void followingWithoutUPowerReadsSysfs() {
        const FixtureTree tree(sysfsBattery);
        LinuxPowerSources sources(dbus_.connection(), tree.root());
        bool announced = false;
        sources.observeChanges([&announced] { announced = true; });
        QTRY_VERIFY(announced);
        // A read that failed is a reading too: nobody waits on it any longer.
        QVERIFY(!sources.awaitingFirstReading());
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 3)}));
        sources.observeChanges({});
    }

    // A handler that stops the following while it runs, as the application does when the rule is no longer needed.
    void stopsFollowingFromItsOwnAnnouncement() {
        startUPower();
        setUpDisplayDevice(2u, 50.0);
        const FixtureTree tree(sysfsBattery);
        LinuxPowerSources sources(dbus_.connection(), tree.root());
        int announced = 0;
        sources.observeChanges([&] {
            ++announced;
            sources.observeChanges({});
        });
        QTRY_COMPARE(announced, 1);
        setDeviceProperties({{u"Percentage"_qs, 20.0}});
        QTest::qWait(200);
        QCOMPARE(announced, 1);
    }

    void fallsBackToSysfsWithoutUPower() {
        const FixtureTree tree(sysfsBattery);
        const LinuxPowerSources sources(dbus_.connection(), tree.root());
        QCOMPARE(sources.upowerDescriptions(), std::nullopt);
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 3)}));
    }

private:
    void setUpDisplayDevice(uint state, double percentage) {
        QCOMPARE(callMock(dbus_.connection(), upower, upowerPath, u"SetupDisplayDevice"_qs,
                          {2u, state, percentage, 40.0, 80.0, 10.0, qint64(3600), qint64(0), true, u""_qs, 1u})
                     .errorMessage(),
                 QString());
    }
    void setDeviceProperties(const QVariantMap& properties) {
        QCOMPARE(callMock(dbus_.connection(), upower, upowerPath, u"SetDeviceProperties"_qs,
                          {QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/UPower/devices/DisplayDevice"_qs)),
                           properties})
                     .errorMessage(),
                 QString());
    }
    void startUPower() {
        mock_ = std::make_unique<DBusMock>();
        QCOMPARE(mock_->start(dbus_.bus(), true, {u"-t"_qs, u"upower"_qs}, upower), QString());
    }

    PrivateBusFixture dbus_;
    std::unique_ptr<DBusMock> mock_;
};

QTEST_GUILESS_MAIN(LinuxPowerSourcesUPowerTest)
#include "LinuxPowerSourcesUPowerTest.moc"
