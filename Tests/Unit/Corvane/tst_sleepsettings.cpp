/*
 * Tests SleepSettings against an in-memory settings store. It covers the table of registered
 * defaults and the kind of each value, the list of power-assertion names built from three
 * preference flags, and how a saved session and its end are written. A last table checks how the
 * application name is taken from bundle information. Each test builds its own store, so nothing
 * carries over between rows.
 */
#include "ApplicationName.h"
#include "FakeApplication.h"
#include "MemorySettingsStore.h"
#include "SleepSettings.h"

#include <QtTest>

class SleepSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void defaultValuesHaveTheirKeysTypes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("preventDisplay") << "preventDisplay" << QVariant(true);
        QTest::newRow("preventIdle") << "preventIdle" << QVariant(true);
        QTest::newRow("preventDisk") << "preventDisk" << QVariant(true);
        QTest::newRow("showRemaining") << "showRemaining" << QVariant(true);
        QTest::newRow("scheduleEnabled") << "scheduleEnabled" << QVariant(false);
        QTest::newRow("scheduleStartHour") << "scheduleStartHour" << QVariant(9);
        QTest::newRow("scheduleStartMinute") << "scheduleStartMinute" << QVariant(0);
        QTest::newRow("scheduleEndHour") << "scheduleEndHour" << QVariant(18);
        QTest::newRow("scheduleEndMinute") << "scheduleEndMinute" << QVariant(0);
        QTest::newRow("appBundleID") << "appBundleID" << QVariant(QString());
        QTest::newRow("launchBehavior") << "launchBehavior" << QVariant(QStringLiteral("restore"));
        QTest::newRow("savedSessionActive") << "savedSessionActive" << QVariant(false);
        QTest::newRow("savedSessionEnd") << "savedSessionEnd" << QVariant(0.0);
        QTest::newRow("stopOnLowBattery") << "stopOnLowBattery" << QVariant(true);
        QTest::newRow("lowBatteryThreshold") << "lowBatteryThreshold" << QVariant(20);
        QTest::newRow("preventClosedLidSleep") << "preventClosedLidSleep" << QVariant(false);
    }
    // Each row looks its key up in the defaults map, so a missing key fails with the key's name.
    void defaultValuesHaveTheirKeysTypes() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QVariantMap defaults = SleepSettings::defaultValues();
        QVERIFY2(defaults.contains(key), qPrintable(key));
        const QVariant actual = defaults.value(key);
        // Same value and same kind: an integer default must not arrive as a real or a text.
        QCOMPARE(actual, value);
        // An int default may come back as a 64-bit integer. Any other mismatch of type ids fails
        // and prints the actual type name.
        const bool sameKind = actual.typeId() == value.typeId() ||
                              (value.typeId() == QMetaType::Int && actual.typeId() == QMetaType::LongLong);
        QVERIFY2(sameKind, actual.typeName());
    }

    void defaultValuesLeaveTheRuleListUnregistered() {
        const QVariantMap defaults = SleepSettings::defaultValues();
        // 16 is the row count of the defaults table above, so an extra key would fail here. The
        // rule list has no default at all.
        QCOMPARE(defaults.size(), 16);
        QVERIFY(!defaults.contains(QStringLiteral("appWatchRules")));
    }

    // The list keeps a fixed order: display, system, disk. The idle flag gives the system entry.
    // With all three flags off, the list falls back to the system entry alone instead of being
    // empty.
    void assertionTypes_data() {
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("disk");
        QTest::addColumn<QStringList>("expected");
        const QString d = QStringLiteral("PreventUserIdleDisplaySleep");
        const QString s = QStringLiteral("PreventUserIdleSystemSleep");
        const QString k = QStringLiteral("PreventDiskIdle");
        QTest::newRow("all on, fixed order") << true << true << true << QStringList{d, s, k};
        QTest::newRow("all off falls back to system") << false << false << false << QStringList{s};
        QTest::newRow("disk only") << false << false << true << QStringList{k};
        QTest::newRow("display only") << true << false << false << QStringList{d};
        QTest::newRow("display and disk") << true << false << true << QStringList{d, k};
    }
    void assertionTypes() {
        QFETCH(bool, display);
        QFETCH(bool, idle);
        QFETCH(bool, disk);
        QFETCH(QStringList, expected);
        MemorySettingsStore store;
        // Defaults are registered first, so every key these rows do not set reads its default
        // value.
        store.registerDefaults(SleepSettings::defaultValues());
        store.setBool(QStringLiteral("preventDisplay"), display);
        store.setBool(QStringLiteral("preventIdle"), idle);
        store.setBool(QStringLiteral("preventDisk"), disk);
        // For example, display and disk on with idle off gives {display, disk} and no system
        // entry.
        QCOMPARE(SleepSettings(store).assertionTypes(), expected);
    }

    // Changing the store after the settings object is built shows in the next call, so the flags
    // must not be cached. All three defaults are on, which gives 3 entries; turning display off
    // leaves system and disk.
    void assertionTypesReadTheStoreAfresh() {
        MemorySettingsStore store;
        store.registerDefaults(SleepSettings::defaultValues());
        SleepSettings settings(store);
        QCOMPARE(settings.assertionTypes().size(), 3);
        store.setBool(QStringLiteral("preventDisplay"), false);
        const QStringList expected{QStringLiteral("PreventUserIdleSystemSleep"), QStringLiteral("PreventDiskIdle")};
        QCOMPARE(settings.assertionTypes(), expected);
    }

    // Without an end, the session is still marked active. The end is written as the integer 0, not
    // as a real, and reading it back as a double gives 0.0. The earlier 1234.5 shows that the old
    // value is overwritten.
    void saveSessionWithoutEndWritesTheInteger0() {
        MemorySettingsStore store;
        store.setDouble(QStringLiteral("savedSessionEnd"), 1234.5);
        SleepSettings(store).saveSession(std::nullopt);
        QCOMPARE(store.written(QStringLiteral("savedSessionActive")), QVariant(true));
        const QVariant end = store.written(QStringLiteral("savedSessionEnd"));
        QCOMPARE(end.toLongLong(), 0);
        QVERIFY2(end.typeId() == QMetaType::LongLong || end.typeId() == QMetaType::Int, end.typeName());
        QCOMPARE(store.doubleForKey(QStringLiteral("savedSessionEnd")), 0.0);
    }

    // With an end, the session is stored as a double of seconds. The 250 ms of the time give the
    // .25 fraction of the expected value.
    void saveSessionWithEndWritesRealSecondsWithFraction() {
        MemorySettingsStore store;
        const QDateTime end = QDateTime(QDate(2026, 3, 2), QTime(10, 30, 0, 250), Qt::UTC);
        SleepSettings(store).saveSession(end);
        QCOMPARE(store.written(QStringLiteral("savedSessionActive")), QVariant(true));
        const QVariant saved = store.written(QStringLiteral("savedSessionEnd"));
        QCOMPARE(saved.typeId(), QMetaType::Double);
        QCOMPARE(saved.toDouble(), 1772447400.25);
    }

    // A display name that is text wins, even when it is empty. A display name that is not text is
    // skipped in favour of the bundle name. A bundle name that is missing or not text gives the
    // fixed fallback name.
    void applicationName_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expected");
        const QString display = QStringLiteral("CFBundleDisplayName");
        const QString name = QStringLiteral("CFBundleName");
        QTest::newRow("display name first")
            << QVariantMap{{display, "Corvane Website"}, {name, "CorvaneWebsite"}} << "Corvane Website";
        QTest::newRow("empty display name is kept")
            << QVariantMap{{display, QString()}, {name, "CorvaneWebsite"}} << "";
        QTest::newRow("non-text display name falls through")
            << QVariantMap{{display, 7}, {name, "CorvaneWebsite"}} << "CorvaneWebsite";
        QTest::newRow("bundle name only") << QVariantMap{{name, "CorvaneWebsite"}} << "CorvaneWebsite";
        QTest::newRow("non-text bundle name") << QVariantMap{{name, QByteArray("x")}} << "Corvane";
        QTest::newRow("neither") << QVariantMap{} << "Corvane";
    }
    void applicationName() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, expected);
        FakeBundleInfo bundle;
        bundle.values = info;
        // The scope operator calls the free function, not this slot of the same name.
        const QString name = ::applicationName(bundle);
        QCOMPARE(name, expected);
    }
};

QTEST_GUILESS_MAIN(SleepSettingsTest)
#include "tst_sleepsettings.moc"
