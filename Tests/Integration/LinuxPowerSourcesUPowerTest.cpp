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
    void initTestCase() {
        QCOMPARE(bus_.start(), QString());
        connection_ = std::make_unique<QDBusConnection>(bus_.connect(u"system"_qs));
        QVERIFY(connection_->isConnected());
    }

    void cleanup() { mock_.reset(); }

    void readsBatteriesFromUPower_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QVariantList>("expected");

        // Each device: kind:name:percentage.
        QTest::newRow("discharging battery, rounded")
            << QStringList{u"ac:line_power_AC:0"_qs, u"discharging:battery_BAT0:17.5"_qs}
            << QVariantList{source(u"Battery Power"_qs, 18)};
        QTest::newRow("charging battery is mains")
            << QStringList{u"charging:battery_BAT0:40.4"_qs} << QVariantList{source(u"AC Power"_qs, 40)};
        QTest::newRow("two batteries in bus order")
            << QStringList{u"discharging:battery_BAT0:81.2"_qs, u"discharging:battery_BAT1:9.8"_qs}
            << QVariantList{source(u"Battery Power"_qs, 81), source(u"Battery Power"_qs, 10)};
        QTest::newRow("mouse battery skipped")
            << QStringList{u"peripheral:battery_mouse:5"_qs, u"charging:battery_BAT0:60"_qs}
            << QVariantList{source(u"AC Power"_qs, 60)};
        // UPower answered: a desktop with no battery, even if the sysfs tree says otherwise.
        QTest::newRow("mains only") << QStringList{u"ac:line_power_AC:0"_qs} << QVariantList{};
    }

    void readsBatteriesFromUPower() {
        QFETCH(QStringList, devices);
        QFETCH(QVariantList, expected);
        startUPower();
        for (const QString& device : devices) {
            const QStringList parts = device.split(u':');
            const QString kind = parts.at(0);
            const QString name = parts.at(1);
            const double percentage = parts.at(2).toDouble();
            QDBusMessage reply;
            if (kind == u"ac")
                reply = callMock(*connection_, upower, upowerPath, u"AddAC"_qs, {name, u"Mains"_qs});
            else if (kind == u"charging")
                reply = callMock(*connection_, upower, upowerPath, u"AddChargingBattery"_qs,
                                 {name, u"Battery"_qs, percentage, qint64(3600)});
            else
                reply = callMock(*connection_, upower, upowerPath, u"AddDischargingBattery"_qs,
                                 {name, u"Battery"_qs, percentage, qint64(3600)});
            QCOMPARE(reply.errorMessage(), QString());
            if (kind == u"peripheral") {
                const QVariantMap properties{{u"PowerSupply"_qs, QVariant::fromValue(QDBusVariant(false))}};
                QCOMPARE(
                    callMock(*connection_, upower, upowerPath, u"SetDeviceProperties"_qs,
                             {QVariant::fromValue(QDBusObjectPath(upowerPath + u"/devices/"_qs + name)), properties})
                        .errorMessage(),
                    QString());
            }
        }

        const FixtureTree tree(sysfsBattery);
        const LinuxPowerSources sources(*connection_, tree.root());
        const std::optional<QVariantList> descriptions = sources.sourceDescriptions();
        QVERIFY(descriptions.has_value());
        QCOMPARE(*descriptions, expected);
    }

    void fallsBackToSysfsWithoutUPower() {
        const FixtureTree tree(sysfsBattery);
        const LinuxPowerSources sources(*connection_, tree.root());
        QCOMPARE(sources.upowerDescriptions(), std::nullopt);
        QCOMPARE(sources.sourceDescriptions(), std::optional<QVariantList>({source(u"Battery Power"_qs, 3)}));
    }

private:
    void startUPower() {
        mock_ = std::make_unique<DBusMock>();
        QCOMPARE(mock_->start(bus_, true, {u"-t"_qs, u"upower"_qs}, upower), QString());
    }

    PrivateBus bus_;
    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<DBusMock> mock_;
};

QTEST_GUILESS_MAIN(LinuxPowerSourcesUPowerTest)
#include "LinuxPowerSourcesUPowerTest.moc"
