/*
 * Checks that LinuxPowerSources, given a bus connection that cannot reach anyone, reads battery
 * state from a fabricated power_supply directory. Each data row lists relative file paths and
 * their contents. FixtureTree writes them under a root that the source object is built on.
 * sourceDescriptions must then return exactly the expected list of state-and-capacity maps. When
 * nothing in the tree counts, the result is an empty list; with neither tree nor bus, there is no
 * value at all.
 */
#include "FixtureTree.h"
#include "LinuxPowerSources.h"

#include <QtTest>

using Files = std::vector<std::pair<QString, QByteArray>>;
// Registers the file list as a metatype so that addColumn and QFETCH can carry it through the data
// table.
Q_DECLARE_METATYPE(Files)

namespace {

// Builds one expected description: the state text, plus the capacity wrapped as a qint64 variant.
QVariantMap source(const QString& state, qint64 capacity) {
    return {{u"Power Source State"_qs, state}, {u"Current Capacity"_qs, QVariant::fromValue(capacity)}};
}

// A bus nobody listens on, so that only the sysfs tree can answer.
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(u"unix:path=/nonexistent/corvane-test-bus"_qs, u"corvane-no-bus"_qs);
}

} // namespace

class LinuxPowerSourcesSysfsTest : public QObject {
    Q_OBJECT

private slots:
    void readsBatteriesFromTheTree_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QVariantList>("expected");

        QTest::newRow("discharging battery and mains") << Files{{u"AC/type"_qs, "Mains\n"},
                                                                {u"AC/online"_qs, "0\n"},
                                                                {u"BAT0/type"_qs, "Battery\n"},
                                                                {u"BAT0/status"_qs, "Discharging\n"},
                                                                {u"BAT0/capacity"_qs, "17\n"}}
                                                       << QVariantList{source(u"Battery Power"_qs, 17)};
        // A lone charging battery reports AC Power even though the tree has no Mains entry.
        QTest::newRow("charging is mains")
            << Files{{u"BAT0/type"_qs, "Battery\n"}, {u"BAT0/status"_qs, "Charging\n"}, {u"BAT0/capacity"_qs, "40\n"}}
            << QVariantList{source(u"AC Power"_qs, 40)};
        // Two batteries are one figure for the machine: the combined energy, on battery power while either one
        // discharges.
        QTest::newRow("two batteries: combined energy")
            << Files{{u"BAT0/type"_qs, "Battery\n"},         {u"BAT0/status"_qs, "Discharging\n"},
                     {u"BAT0/energy_now"_qs, "10000000\n"},  {u"BAT0/energy_full"_qs, "50000000\n"},
                     {u"BAT0/capacity"_qs, "20\n"},          {u"BAT1/type"_qs, "Battery\n"},
                     {u"BAT1/status"_qs, "Not charging\n"},  {u"BAT1/energy_now"_qs, "20000000\n"},
                     {u"BAT1/energy_full"_qs, "25000000\n"}, {u"BAT1/capacity"_qs, "80\n"}}
            << QVariantList{source(u"Battery Power"_qs, 40)};
        // Charge counters combine like energy: (1000000 + 3000000) / (4000000 + 4000000) gives 50.
        // One Discharging battery makes it Battery Power despite the other's Unknown status.
        QTest::newRow("two batteries: combined charge")
            << Files{{u"BAT0/type"_qs, "Battery\n"},       {u"BAT0/status"_qs, "Unknown\n"},
                     {u"BAT0/charge_now"_qs, "1000000\n"}, {u"BAT0/charge_full"_qs, "4000000\n"},
                     {u"BAT1/type"_qs, "Battery\n"},       {u"BAT1/status"_qs, "Discharging\n"},
                     {u"BAT1/charge_now"_qs, "3000000\n"}, {u"BAT1/charge_full"_qs, "4000000\n"}}
            << QVariantList{source(u"Battery Power"_qs, 50)};
        // Without counters the percentages are averaged: (100 + 45) / 2 = 72.5, which rounds to
        // 73. With neither battery discharging, the state is AC Power.
        QTest::newRow("two batteries with percentages only: their mean")
            << Files{{u"BAT0/type"_qs, "Battery\n"}, {u"BAT0/status"_qs, "Full\n"},     {u"BAT0/capacity"_qs, "100\n"},
                     {u"BAT1/type"_qs, "Battery\n"}, {u"BAT1/status"_qs, "Charging\n"}, {u"BAT1/capacity"_qs, "45\n"}}
            << QVariantList{source(u"AC Power"_qs, 73)};
        // With no capacity file, 12345000 / 50000000 is 24.69 percent, which rounds to 25.
        QTest::newRow("percentage from energy counters") << Files{{u"BAT0/type"_qs, "Battery\n"},
                                                                  {u"BAT0/status"_qs, "Discharging\n"},
                                                                  {u"BAT0/energy_now"_qs, "12345000\n"},
                                                                  {u"BAT0/energy_full"_qs, "50000000\n"}}
                                                         << QVariantList{source(u"Battery Power"_qs, 25)};
        // Every battery here is dropped: one has Device scope, one has present 0, one has a
        // capacity that is not a number. The result is an empty list that is still a value.
        QTest::newRow("peripheral, empty bay and unreadable capacity skipped")
            << Files{{u"hidpp_battery_0/type"_qs, "Battery\n"},
                     {u"hidpp_battery_0/scope"_qs, "Device\n"},
                     {u"hidpp_battery_0/status"_qs, "Discharging\n"},
                     {u"hidpp_battery_0/capacity"_qs, "5\n"},
                     {u"BAT1/type"_qs, "Battery\n"},
                     {u"BAT1/present"_qs, "0\n"},
                     {u"BAT1/capacity"_qs, "0\n"},
                     {u"BAT2/type"_qs, "Battery\n"},
                     {u"BAT2/status"_qs, "Discharging\n"},
                     {u"BAT2/capacity"_qs, "n/a\n"}}
            << QVariantList{};
        // A mains supply alone gives an empty list, not a missing answer.
        QTest::newRow("desktop without battery") << Files{{u"AC/type"_qs, "Mains\n"}} << QVariantList{};
    }

    void readsBatteriesFromTheTree() {
        QFETCH(Files, files);
        QFETCH(QVariantList, expected);
        const FixtureTree tree(files);
        const LinuxPowerSources sources(noBus(), tree.root());
        const std::optional<QVariantList> descriptions = sources.sourceDescriptions();
        QVERIFY(descriptions.has_value());
        QCOMPARE(*descriptions, expected);
    }

    // With neither a reachable bus nor an existing directory, the reader returns nullopt rather
    // than an empty list.
    void nothingWithoutBusOrTree() {
        const LinuxPowerSources sources(noBus(), u"/nonexistent/power_supply"_qs);
        QCOMPARE(sources.sourceDescriptions(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LinuxPowerSourcesSysfsTest)
#include "LinuxPowerSourcesSysfsTest.moc"
