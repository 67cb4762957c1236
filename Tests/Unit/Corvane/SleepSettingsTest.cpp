/*
 * Tests for SleepSettings and two name lookups: the defaults and their value types, the assertion
 * types chosen from three prevent flags, how a session's end is saved, how the rule list is read,
 * migrated from the older single-identifier key and saved, and the display names of watched and
 * running applications. Each test builds its own MemorySettingsStore and FakeWorkspace, so no
 * state passes between tests. Data-driven slots come in pairs: the _data slot adds columns and
 * rows, and the slot of the same name reads the current row with QFETCH and runs once per row.
 */
#include "AppDisplayName.h"
#include "ApplicationName.h"
#include "FakeApplication.h"
#include "FakeWorkspace.h"
#include "MemorySettingsStore.h"
#include "SleepSettings.h"

#include <QtTest>

namespace {

using Rules = QList<AppWatchRule>;

// One readable rule in the stored JSON form, used where a test needs a valid stored list that
// should win over the older key.
const QByteArray editorRunning =
    R"([{"bundleIdentifier":"org.example.Editor","displayName":"Editor","condition":"running"}])";

// A store with the defaults registered and the two rule keys as given; a null QVariant leaves a key unwritten.
void prepare(MemorySettingsStore& store, const QVariant& rules, const QVariant& legacy) {
    // Defaults go in first so that the raw writes below sit on top of them; setRaw stores the
    // value exactly as given, which is how the tests place bytes, text or malformed JSON that the
    // encoder would never produce.
    store.registerDefaults(SleepSettings::defaultValues());
    // An invalid QVariant means never written, which is a different case from an empty string or
    // an empty list; both of those are rows of their own.
    if (rules.isValid())
        store.setRaw(QStringLiteral("appWatchRules"), rules);
    if (legacy.isValid())
        store.setRaw(QStringLiteral("appBundleID"), legacy);
}

} // namespace

// QTest runs each private slot as a test function; with QTEST_GUILESS_MAIN below, no GUI
// application object is created.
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
        QTest::newRow("preventWhileFullscreen") << "preventWhileFullscreen" << QVariant(false);
        QTest::newRow("preventWhileAudio") << "preventWhileAudio" << QVariant(false);
    }
    void defaultValuesHaveTheirKeysTypes() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QVariantMap defaults = SleepSettings::defaultValues();
        QVERIFY2(defaults.contains(key), qPrintable(key));
        const QVariant actual = defaults.value(key);
        // Same value and same kind: an integer default must not arrive as a real or a text.
        QCOMPARE(actual, value);
        // QVariant compares numbers by value, so QCOMPARE alone would accept a default of 9.0 for
        // 9; the type check rejects that. A 64-bit integer is still accepted where an int is
        // expected, so 9 stored as LongLong passes.
        const bool sameKind = actual.typeId() == value.typeId() ||
                              (value.typeId() == QMetaType::Int && actual.typeId() == QMetaType::LongLong);
        QVERIFY2(sameKind, actual.typeName());
    }

    void defaultValuesLeaveTheRuleListUnregistered() {
        const QVariantMap defaults = SleepSettings::defaultValues();
        // 18 is the number of rows in defaultValuesHaveTheirKeysTypes_data, so a default added
        // without a matching row fails here.
        QCOMPARE(defaults.size(), 18);
        // The rule list needs no default: the appWatchRulesValue rows tell a list that was never
        // written apart from a stored empty one.
        QVERIFY(!defaults.contains(QStringLiteral("appWatchRules")));
    }

    void assertionTypes_data() {
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("disk");
        QTest::addColumn<bool>("idleOnly");
        QTest::addColumn<QStringList>("expected");
        // The expected lists always keep the order display, system, disk, whichever flags are on.
        const QString d = QStringLiteral("PreventUserIdleDisplaySleep");
        const QString s = QStringLiteral("PreventUserIdleSystemSleep");
        const QString k = QStringLiteral("PreventDiskIdle");
        QTest::newRow("all on, fixed order") << true << true << true << false << QStringList{d, s, k};
        // When no kind is chosen, the system idle assertion alone is returned, so a session never
        // holds nothing.
        QTest::newRow("all off falls back to system") << false << false << false << false << QStringList{s};
        QTest::newRow("disk only") << false << false << true << false << QStringList{k};
        QTest::newRow("display only") << true << false << false << false << QStringList{d};
        QTest::newRow("display and disk") << true << false << true << false << QStringList{d, k};
        // With idleOnly, the result is the system assertion alone whatever the flags say, even
        // when idle itself is switched off (next row).
        QTest::newRow("sound alone: idle only, display free") << true << true << true << true << QStringList{s};
        QTest::newRow("sound alone with idle switched off") << true << false << true << true << QStringList{s};
    }
    void assertionTypes() {
        QFETCH(bool, display);
        QFETCH(bool, idle);
        QFETCH(bool, disk);
        QFETCH(bool, idleOnly);
        QFETCH(QStringList, expected);
        MemorySettingsStore store;
        FakeWorkspace workspace;
        store.registerDefaults(SleepSettings::defaultValues());
        store.setBool(QStringLiteral("preventDisplay"), display);
        store.setBool(QStringLiteral("preventIdle"), idle);
        store.setBool(QStringLiteral("preventDisk"), disk);
        QCOMPARE(SleepSettings(store, workspace).assertionTypes(idleOnly), expected);
    }

    // The SleepSettings object is built before the store changes; the second call must see
    // preventDisplay turned off, so no answer is cached between calls.
    void assertionTypesReadTheStoreAfresh() {
        MemorySettingsStore store;
        FakeWorkspace workspace;
        store.registerDefaults(SleepSettings::defaultValues());
        SleepSettings settings(store, workspace);
        // With every default on, the no-argument call gives all three kinds.
        QCOMPARE(settings.assertionTypes().size(), 3);
        store.setBool(QStringLiteral("preventDisplay"), false);
        const QStringList expected{QStringLiteral("PreventUserIdleSystemSleep"), QStringLiteral("PreventDiskIdle")};
        QCOMPARE(settings.assertionTypes(), expected);
    }

    void saveSessionWithoutEndWritesTheInteger0() {
        MemorySettingsStore store;
        FakeWorkspace workspace;
        // A prior real value is written first, so the test can tell that the save replaced it.
        store.setDouble(QStringLiteral("savedSessionEnd"), 1234.5);
        SleepSettings(store, workspace).saveSession(std::nullopt);
        QCOMPARE(store.written(QStringLiteral("savedSessionActive")), QVariant(true));
        const QVariant end = store.written(QStringLiteral("savedSessionEnd"));
        QCOMPARE(end.toLongLong(), 0);
        // A session without an end is saved as an integer 0, as Int or LongLong, and doubleForKey
        // still reads it back as 0.0.
        QVERIFY2(end.typeId() == QMetaType::LongLong || end.typeId() == QMetaType::Int, end.typeName());
        QCOMPARE(store.doubleForKey(QStringLiteral("savedSessionEnd")), 0.0);
    }

    void saveSessionWithEndWritesRealSecondsWithFraction() {
        MemorySettingsStore store;
        FakeWorkspace workspace;
        // 2026-03-02 10:30:00 UTC is 1772409600 + 37800 = 1772447400 seconds since 1970, and the
        // 250 ms become .25, giving 1772447400.25 stored as a double.
        const QDateTime end = QDateTime(QDate(2026, 3, 2), QTime(10, 30, 0, 250), Qt::UTC);
        SleepSettings(store, workspace).saveSession(end);
        QCOMPARE(store.written(QStringLiteral("savedSessionActive")), QVariant(true));
        const QVariant saved = store.written(QStringLiteral("savedSessionEnd"));
        QCOMPARE(saved.typeId(), QMetaType::Double);
        QCOMPARE(saved.toDouble(), 1772447400.25);
    }

    void appWatchRulesValue_data() {
        QTest::addColumn<QVariant>("storedRules");  // invalid: never written
        QTest::addColumn<QVariant>("storedLegacy"); // invalid: never written
        // A non-empty name places org.example.Editor in the running list under that name; empty
        // leaves it not running.
        QTest::addColumn<QString>("runningName");   // name of a running org.example.Editor; empty: not running
        QTest::addColumn<Rules>("expected");
        QTest::addColumn<bool>("migrates");
        const AppWatchRule editor{"org.example.Editor", "Editor", AppWatchCondition::running};
        const QVariant none;
        const QVariant editorId = QStringLiteral("org.example.Editor");
        QTest::newRow("nothing stored, no older setting") << none << none << "" << Rules{} << false;
        QTest::newRow("nothing stored, older setting empty") << none << QVariant(QString()) << "" << Rules{} << false;
        QTest::newRow("stored list") << QVariant(editorRunning) << none << "" << Rules{editor} << false;
        // Any stored list, even an empty one, hides the older key: the rules stay empty although
        // the legacy identifier names a running application.
        QTest::newRow("stored empty list hides the older setting")
            << QVariant(QByteArray("[]")) << editorId << "Running Editor" << Rules{} << false;
        QTest::newRow("stored list hides the older setting")
            << QVariant(editorRunning) << QVariant("org.example.Other") << "" << Rules{editor} << false;
        // Bytes that parse as JSON but lack a rule's fields read as no rules.
        QTest::newRow("unreadable bytes, older setting empty")
            << QVariant(QByteArray("[{\"bundleIdentifier\":\"a\"}]")) << QVariant(QString()) << "" << Rules{} << false;
        // When migrating, the rule is named after the running application first, and after the
        // installed bundle only when nothing with that identifier runs (next row).
        QTest::newRow("older setting, named by the running application")
            << none << editorId << "Running Editor"
            << Rules{{"org.example.Editor", "Running Editor", AppWatchCondition::running}} << true;
        QTest::newRow("older setting, named by the installed application")
            << none << editorId << "" << Rules{{"org.example.Editor", "Installed Editor", AppWatchCondition::running}}
            << true;
        // The user's list, even one that cannot be read, is never replaced by the older setting.
        QTest::newRow("older setting under unreadable bytes")
            << QVariant(QByteArray("not json")) << editorId << "" << Rules{} << false;
        QTest::newRow("older setting under a list with a trailing comma")
            << QVariant(QByteArray("[{\"bundleIdentifier\":\"a\",\"displayName\":\"A\",\"condition\":\"running\"},]"))
            << editorId << "Running Editor" << Rules{} << false;
        // A list stored as text rather than bytes is not read as a list, but it still blocks
        // migration of the older key.
        QTest::newRow("older setting under a list stored as text")
            << QVariant(QStringLiteral("[]")) << editorId << "" << Rules{} << false;
        QTest::newRow("older setting without a name falls back to the identifier")
            << none << QVariant("org.example.Unknown") << ""
            << Rules{{"org.example.Unknown", "org.example.Unknown", AppWatchCondition::running}} << true;
        // The legacy identifier is copied exactly, spaces included, into both the identifier and
        // the name.
        QTest::newRow("older setting kept exactly, not trimmed")
            << none << QVariant(" org.example.Unknown ") << ""
            << Rules{{" org.example.Unknown ", " org.example.Unknown ", AppWatchCondition::running}} << true;
    }
    void appWatchRulesValue() {
        QFETCH(QVariant, storedRules);
        QFETCH(QVariant, storedLegacy);
        QFETCH(QString, runningName);
        QFETCH(Rules, expected);
        QFETCH(bool, migrates);
        MemorySettingsStore store;
        prepare(store, storedRules, storedLegacy);
        FakeWorkspace workspace;
        if (!runningName.isEmpty())
            workspace.running = {{"org.example.Editor", runningName, ActivationPolicy::regular}};
        // An installed bundle for the editor, reached through its location, supplies the fallback
        // name "Installed Editor".
        workspace.locations.insert("org.example.Editor", "/apps/org.example.Editor.desktop");
        workspace.bundles.insert("/apps/org.example.Editor.desktop", {"org.example.Editor", "Installed Editor"});

        const SleepSettings settings(store, workspace);
        QCOMPARE(settings.appWatchRulesValue(), expected);
        // After a migration the list must be stored in encoded form and the older key emptied.
        if (migrates) {
            // Stored in list form, the older setting emptied: the second read reads the list and writes nothing.
            const Result<Rules> stored = decodeAppWatchRules(store.written("appWatchRules").toByteArray());
            QVERIFY(stored);
            QCOMPARE(stored.value(), expected);
            QCOMPARE(store.written("appBundleID"), QVariant(QString()));
            // The older key is written again after migration; the second read must ignore it,
            // because a stored list now exists.
            store.setRaw("appBundleID", "org.example.Later");
        }
        const QVariant rulesBefore = store.written("appWatchRules");
        const QVariant legacyBefore = store.written("appBundleID");
        QCOMPARE(settings.appWatchRulesValue(), expected);
        // For rows that do not migrate, the first read must leave the stored list exactly as it
        // was, or still unwritten.
        if (!migrates)
            QCOMPARE(rulesBefore, storedRules);
        // The second read writes nothing to either key, whether or not the first read migrated.
        QCOMPARE(store.written("appWatchRules"), rulesBefore);
        QCOMPARE(store.written("appBundleID"), legacyBefore);
    }

    void saveAppWatchRulesWritesTheListAndEmptiesTheOlderSetting() {
        MemorySettingsStore store;
        FakeWorkspace workspace;
        prepare(store, QVariant(), QVariant("org.example.Old"));
        // The rules are deliberately out of order (b before a); the read-back below expects the
        // same order, so saving neither sorts nor reorders them.
        const Rules rules{{"b", "B", AppWatchCondition::frontmost}, {"a", "A", AppWatchCondition::running}};
        SleepSettings(store, workspace).saveAppWatchRules(rules);
        QCOMPARE(store.written("appWatchRules").typeId(), QMetaType::QByteArray);
        QCOMPARE(store.written("appWatchRules").toByteArray(), encodeAppWatchRules(rules).value());
        QCOMPARE(store.written("appBundleID"), QVariant(QString()));
        QCOMPARE(SleepSettings(store, workspace).appWatchRulesValue(), rules);

        SleepSettings(store, workspace).saveAppWatchRules({});
        // An empty list is saved as "[]", not left unwritten, so later reads do not fall back to
        // the older key.
        QCOMPARE(store.written("appWatchRules").toByteArray(), QByteArray("[]"));
        QCOMPARE(SleepSettings(store, workspace).appWatchRulesValue(), Rules{});
    }

    void unreadableRulesAreKeptBeforeTheyAreReplaced_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Rules>("saved");
        // copyFails makes the store refuse to take a copy; replaced says whether the save should
        // go ahead and return a value.
        QTest::addColumn<bool>("copyFails");
        QTest::addColumn<bool>("replaced");
        const QVariant trailingComma(QByteArray("[{\"bundleIdentifier\":\"a\",\"condition\":\"running\"},]"));
        const QVariant wrongShape(QByteArray("{\"rules\":[]}"));
        const QVariant text(QStringLiteral("[{\"bundleIdentifier\":\"a\"}]"));
        const Rules one{{"b", "B", AppWatchCondition::frontmost}};
        // Saving no rules over rules that read as none changes nothing: they stay as they are.
        QTest::newRow("no rules over a trailing comma") << trailingComma << Rules{} << false << false;
        QTest::newRow("no rules over the wrong shape") << wrongShape << Rules{} << false << false;
        QTest::newRow("no rules over text") << text << Rules{} << false << false;
        QTest::newRow("a rule over a trailing comma") << trailingComma << one << false << true;
        QTest::newRow("a rule over text") << text << one << false << true;
        // If the unreadable value cannot be copied, the save is refused: the stored value and the
        // older key stay as they were.
        QTest::newRow("a rule, but no copy can be made") << trailingComma << one << true << false;
    }
    void unreadableRulesAreKeptBeforeTheyAreReplaced() {
        QFETCH(QVariant, stored);
        QFETCH(Rules, saved);
        QFETCH(bool, copyFails);
        QFETCH(bool, replaced);
        MemorySettingsStore store;
        FakeWorkspace workspace;
        prepare(store, stored, QVariant("org.example.Old"));
        store.failCopies = copyFails;
        const SleepSettings settings(store, workspace);
        // Precondition for every row: the stored value is one the settings cannot read.
        QVERIFY(settings.appWatchRulesUnreadable());

        const std::optional<QString> kept = settings.saveAppWatchRules(saved);
        // saveAppWatchRules returns a value exactly when it replaced unreadable rules after
        // copying them, and nothing otherwise.
        QCOMPARE(kept.has_value(), replaced);
        if (!replaced) {
            QCOMPARE(store.written("appWatchRules"), stored);
            QCOMPARE(store.written("appBundleID"), QVariant("org.example.Old"));
            return;
        }
        // The copy was taken before anything was written, and holds the unreadable value as it was.
        QCOMPARE(store.copies.size(), 1);
        // Each copy is a map from key to value; the unreadable list must be in it exactly as it
        // was stored.
        QCOMPARE(store.copies.constFirst().value("appWatchRules"), stored);
        QCOMPARE(settings.appWatchRulesValue(), saved);
        QVERIFY(!settings.appWatchRulesUnreadable());
        // Readable now: the next save replaces it without another copy.
        QCOMPARE(settings.saveAppWatchRules({}), std::optional<QString>());
        QCOMPARE(store.copies.size(), 1);
        QCOMPARE(store.written("appWatchRules").toByteArray(), QByteArray("[]"));
    }

    void appDisplayName_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("empty identifier") << ""
                                          << "";
        // The editor's running entry has a prohibited activation policy and still provides the
        // name, so the policy does not filter running applications.
        QTest::newRow("running name beats the installed one") << "org.example.Editor"
                                                              << "Editor (running)";
        // Two running instances share this identifier; the first in the list gives the name.
        QTest::newRow("first running instance with that identifier") << "org.example.Twice"
                                                                     << "First";
        // A running entry with an empty name falls through to the installed bundle's name.
        QTest::newRow("running without a name: installed name") << "org.example.Nameless"
                                                                << "Nameless App";
        QTest::newRow("not running: installed name") << "org.example.Installed"
                                                     << "Installed App";
        QTest::newRow("installed entry without a name") << "org.example.NoName"
                                                        << "";
        // This location has no bundle entry, so the lookup finds no application and returns
        // nothing.
        QTest::newRow("location that is no application") << "org.example.Broken"
                                                         << "";
        QTest::newRow("neither running nor installed") << "org.example.Missing"
                                                       << "";
        // Identifiers are compared case-sensitively: the upper-case form matches nothing.
        QTest::newRow("letter case counts") << "ORG.EXAMPLE.EDITOR"
                                            << "";
    }
    void appDisplayName() {
        QFETCH(QString, identifier);
        QFETCH(QString, expected);
        FakeWorkspace workspace;
        workspace.running = {{"org.example.Other", "Other", ActivationPolicy::regular},
                             {"org.example.Editor", "Editor (running)", ActivationPolicy::prohibited},
                             {"org.example.Twice", "First", ActivationPolicy::regular},
                             {"org.example.Twice", "Second", ActivationPolicy::regular},
                             {"org.example.Nameless", "", ActivationPolicy::regular}};
        // Installing maps the identifier to a path and that path to a bundle record holding the
        // identifier and a name.
        const auto install = [&workspace](const QString& id, const QString& name) {
            workspace.locations.insert(id, "/apps/" + id + ".desktop");
            workspace.bundles.insert("/apps/" + id + ".desktop", {id, name});
        };
        install("org.example.Editor", "Editor (installed)");
        install("org.example.Nameless", "Nameless App");
        install("org.example.Installed", "Installed App");
        install("org.example.NoName", "");
        workspace.locations.insert("org.example.Broken", "/apps/broken.txt");
        const std::optional<QString> name = ::appDisplayName(workspace, identifier);
        QCOMPARE(name.value_or(QString()), expected);
        // An empty expected value stands for nullopt; an empty name is never returned as a value.
        QCOMPARE(name.has_value(), !expected.isEmpty());
    }

    void applicationName_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expected");
        const QString display = QStringLiteral("CFBundleDisplayName");
        const QString name = QStringLiteral("CFBundleName");
        QTest::newRow("display name first")
            << QVariantMap{{display, "Corvane Website"}, {name, "CorvaneWebsite"}} << "Corvane Website";
        // A display name that is present but empty is returned as is; only a value that is not
        // text falls through to the bundle name.
        QTest::newRow("empty display name is kept")
            << QVariantMap{{display, QString()}, {name, "CorvaneWebsite"}} << "";
        QTest::newRow("non-text display name falls through")
            << QVariantMap{{display, 7}, {name, "CorvaneWebsite"}} << "CorvaneWebsite";
        QTest::newRow("bundle name only") << QVariantMap{{name, "CorvaneWebsite"}} << "CorvaneWebsite";
        // When neither key holds text, the built-in name "Corvane" is used.
        QTest::newRow("non-text bundle name") << QVariantMap{{name, QByteArray("x")}} << "Corvane";
        QTest::newRow("neither") << QVariantMap{} << "Corvane";
    }
    void applicationName() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, expected);
        FakeBundleInfo bundle;
        bundle.values = info;
        const QString name = ::applicationName(bundle);
        QCOMPARE(name, expected);
    }
};

// The moc output is included at the end because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(SleepSettingsTest)
#include "SleepSettingsTest.moc"
