/*
 * Data-driven checks that LinuxThermalMonitor, given a folder of thermal zones laid out as sysfs
 * lays them out, reduces the zones' temperatures and trip points to a single ThermalState. Each
 * row builds a FixtureTree from a list of files, constructs the monitor on the tree's root and
 * compares its state with the row's expected value. laptopZone produces one zone's files, and
 * operator+ joins such lists so that several zones or extra files share one tree. Further cases
 * cover a root that does not exist and zones reached through symbolic links.
 */
#include "LinuxThermalMonitor.h"
#include "FixtureTree.h"

#include <QtTest>

using Files = std::vector<std::pair<QString, QByteArray>>;
// Registering Files as a meta-type lets QTest data columns hold it and lets QFETCH read it back.
Q_DECLARE_METATYPE(Files)

namespace {

// A zone with the trips a typical laptop firmware reports: active at 50 °C and 60 °C, passive at 85 °C (listed
// after a higher hot trip, so the lowest must be found, not the first), critical at 105 °C.
Files laptopZone(const QString& zone, const QByteArray& temperature) {
    // Values are in millidegrees, so "105000" is 105 °C, and each one ends in a newline as sysfs
    // files do.
    return {{zone + u"/type"_qs, "x86_pkg_temp\n"},          {zone + u"/temp"_qs, temperature + '\n'},
            {zone + u"/trip_point_0_type"_qs, "critical\n"}, {zone + u"/trip_point_0_temp"_qs, "105000\n"},
            {zone + u"/trip_point_1_type"_qs, "hot\n"},      {zone + u"/trip_point_1_temp"_qs, "95000\n"},
            {zone + u"/trip_point_2_type"_qs, "passive\n"},  {zone + u"/trip_point_2_temp"_qs, "85000\n"},
            {zone + u"/trip_point_3_type"_qs, "active\n"},   {zone + u"/trip_point_3_temp"_qs, "60000\n"},
            {zone + u"/trip_point_4_type"_qs, "active\n"},   {zone + u"/trip_point_4_temp"_qs, "50000\n"}};
}

// Takes left by value and appends right, so a chain such as a + b + c builds one list without
// changing its operands.
Files operator+(Files left, const Files& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

class LinuxThermalMonitorTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a file list with a state. For example, 84999 is below the passive trip at
    // 85000 but not below the active trip at 50000, so the expected state is fair.
    void mapsTemperaturesToStates_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<ThermalState>("expected");

        const QString zone = QStringLiteral("thermal_zone0");
        // 49999 is one millidegree short of the lowest active trip, so no trip is reached.
        QTest::newRow("below every trip") << laptopZone(zone, "49999") << ThermalState::nominal;
        QTest::newRow("at the lowest active trip") << laptopZone(zone, "50000") << ThermalState::fair;
        QTest::newRow("between active and passive") << laptopZone(zone, "84999") << ThermalState::fair;
        QTest::newRow("at the passive trip") << laptopZone(zone, "85000") << ThermalState::serious;
        // 100000 lies past the hot trip at 95000 and short of critical at 105000, yet the state
        // stays serious, so the hot trip adds no state of its own.
        QTest::newRow("above the hot trip") << laptopZone(zone, "100000") << ThermalState::serious;
        QTest::newRow("at the critical trip") << laptopZone(zone, "105000") << ThermalState::critical;
        // The tree holds only a cooling device and no thermal_zone folder at all.
        QTest::newRow("no zones") << Files{{u"cooling_device0/type"_qs, "Fan\n"}} << ThermalState::nominal;
        // Without any trip files, even 120 °C cannot raise the state.
        QTest::newRow("zone without trips") << Files{{zone + u"/temp"_qs, "120000\n"}} << ThermalState::nominal;
        // The three zones alone would give nominal at 30 °C, serious at 90 °C and fair at 55 °C;
        // the expected result is the highest of the three.
        QTest::newRow("highest zone wins")
            << laptopZone(u"thermal_zone0"_qs, "30000") + laptopZone(u"thermal_zone1"_qs, "90000") +
                   laptopZone(u"thermal_zone2"_qs, "55000")
            << ThermalState::serious;
        // zone0's temperature cannot be parsed, so only zone1 counts; at 51 °C it is past the 50
        // °C active trip.
        QTest::newRow("unreadable temperature skipped")
            << laptopZone(u"thermal_zone0"_qs, "garbage") + laptopZone(u"thermal_zone1"_qs, "51000")
            << ThermalState::fair;
        // The critical trip has a type but no temperature, and the passive trip at 90 °C is not
        // reached at 70 °C; nominal shows that the critical trip is not counted as reached.
        QTest::newRow("missing trip temperature skipped") << Files{{zone + u"/temp"_qs, "70000\n"},
                                                                   {zone + u"/trip_point_0_type"_qs, "critical\n"},
                                                                   {zone + u"/trip_point_1_type"_qs, "passive\n"},
                                                                   {zone + u"/trip_point_1_temp"_qs, "90000\n"}}
                                                          << ThermalState::nominal;
        // Trip temperatures of 0 and -273200 would be reached at any real temperature, including
        // 40 °C; nominal shows that such values are ignored.
        QTest::newRow("placeholder trips ignored") << Files{{zone + u"/temp"_qs, "40000\n"},
                                                            {zone + u"/trip_point_0_type"_qs, "critical\n"},
                                                            {zone + u"/trip_point_0_temp"_qs, "0\n"},
                                                            {zone + u"/trip_point_1_type"_qs, "passive\n"},
                                                            {zone + u"/trip_point_1_temp"_qs, "-273200\n"}}
                                                   << ThermalState::nominal;
        // 110 °C is past the critical trip, but the zone's mode file reads "disabled", so the zone
        // does not count.
        QTest::newRow("disabled zone ignored")
            << laptopZone(zone, "110000") + Files{{zone + u"/mode"_qs, "disabled\n"}} << ThermalState::nominal;
    }

    // The FixtureTree outlives the monitor's call, so its files are still on disk while
    // thermalState reads them.
    void mapsTemperaturesToStates() {
        QFETCH(Files, files);
        QFETCH(ThermalState, expected);
        const FixtureTree tree(files);
        QCOMPARE(LinuxThermalMonitor(tree.root()).thermalState(), expected);
    }

    // A root that does not exist gives nominal rather than an error.
    void missingRootIsNominal() {
        QCOMPARE(LinuxThermalMonitor(QStringLiteral("/nonexistent/thermal")).thermalState(), ThermalState::nominal);
    }

    // The zone's files live under devices/virtual/thermal and only a link to them sits under
    // class; 86 °C is past the 85 °C passive trip, so serious proves the link was followed.
    void zonesBehindSymbolicLinksAreRead() {
        // The real class directory holds links into /sys/devices.
        const FixtureTree tree(laptopZone(u"devices/virtual/thermal/thermal_zone3"_qs, "86000"));
        QVERIFY(QDir().mkpath(tree.path(u"class"_qs)));
        QVERIFY(
            QFile::link(tree.path(u"devices/virtual/thermal/thermal_zone3"_qs), tree.path(u"class/thermal_zone3"_qs)));
        QCOMPARE(LinuxThermalMonitor(tree.path(u"class"_qs)).thermalState(), ThermalState::serious);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application, and the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(LinuxThermalMonitorTest)
#include "LinuxThermalMonitorTest.moc"
