/*
 * Qt Test cases that check how the preferences window controller loads values from a fake settings
 * store, writes them back on each user change, and then calls its onSave callback, and how the app
 * delegate creates, reopens and wires that window. Each test builds a SettingsWindowFixture or
 * DelegateHarness, seeds fake settings, services, texts or clock, opens the window, performs one
 * user action, and inspects the store's written values, service requests, presented alerts and the
 * save count. Data-driven tests pair a _data slot that adds rows with a body that reads them back
 * through QFETCH.
 */
#include "DelegateHarness.h"
#include "SettingsWindowFixture.h"

#include <QtTest>

#include <functional>

namespace {

// Every key a save writes, in the order it writes them (the rule list included).
const QStringList savedKeys{
    SettingsKey::preventDisplay,      SettingsKey::preventIdle,           SettingsKey::preventDisk,
    SettingsKey::showRemaining,       SettingsKey::launchBehavior,        SettingsKey::scheduleEnabled,
    SettingsKey::scheduleStartHour,   SettingsKey::scheduleStartMinute,   SettingsKey::scheduleEndHour,
    SettingsKey::scheduleEndMinute,   SettingsKey::appWatchRules,         SettingsKey::stopOnLowBattery,
    SettingsKey::lowBatteryThreshold, SettingsKey::preventClosedLidSleep, SettingsKey::preventWhileFullscreen,
    SettingsKey::preventWhileAudio};

// Walks savedKeys rather than the store, keeping each key that has a valid written value, so the
// result follows savedKeys' order; comparing it with savedKeys checks that every key is present,
// not the order the store received them.
QStringList writtenKeys(const MemorySettingsStore& store) {
    QStringList written;
    for (const QString& key : savedKeys)
        if (store.written(key).isValid())
            written.append(key);
    return written;
}

// How a user changes one value control, keyboard or mouse alike.
using UserChange = std::function<void(PreferencesWindowController&)>;

// setCurrentIndex alone does not emit activated, which Qt emits only for a user's pick; emitting
// it by hand makes the controller react as if the user chose the item.
void choose(QComboBox* popup, int index) {
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

} // namespace

// Registers the std::function alias with Qt's metatype system so QTest::addColumn and QFETCH can
// carry a UserChange in data rows.
Q_DECLARE_METATYPE(UserChange)

class PreferencesValuesTest : public QObject {
    Q_OBJECT
private slots:
    // Seeds only some keys and expects the rest to show defaults, such as idle on, remaining on,
    // 9:00 to 18:00, a 20% threshold and fullscreen off; then checks that loading wrote nothing
    // and asked nothing.
    void loadFillsEveryControlAndSavesNothing() {
        SettingsWindowFixture f;
        f.fake.settings.setBool(SettingsKey::preventDisplay, false);
        f.fake.settings.setBool(SettingsKey::preventDisk, false);
        f.fake.settings.setBool(SettingsKey::scheduleEnabled, true);
        f.fake.settings.setString(SettingsKey::launchBehavior, QStringLiteral("alwaysOn"));
        f.fake.settings.setBool(SettingsKey::stopOnLowBattery, false);
        f.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        f.fake.settings.setBool(SettingsKey::preventWhileAudio, true);
        f.fake.services.entry(QStringLiteral("main")).status = ServiceStatus::enabled;
        f.storeRules({SettingsWindowFixture::rule(QStringLiteral("org.gnome.Builder"), QStringLiteral("Builder"))});
        // Snapshots the written value of every saved key plus the two session keys, so a write to
        // any of them during loading shows up as a difference from the snapshot taken before the
        // window opens.
        const auto stored = [&f] {
            QVariantMap values;
            for (const QString& key :
                 savedKeys + QStringList{SettingsKey::savedSessionActive, SettingsKey::savedSessionEnd})
                values.insert(key, f.fake.settings.written(key));
            return values;
        };
        const QVariantMap before = stored();
        PreferencesWindowController& w = f.open();

        QVERIFY(!w.displayCheck->isChecked());
        QVERIFY(w.idleCheck->isChecked());
        QVERIFY(!w.diskCheck->isChecked());
        QVERIFY(w.showRemainingCheck->isChecked());
        // Index 2 is the "alwaysOn" item, the same mapping launchBehaviorChoice uses: 0 restore, 1
        // off, 2 alwaysOn.
        QCOMPARE(w.launchBehaviorPopup->currentIndex(), 2);
        // Follows the login service status set to enabled above, not any settings key.
        QVERIFY(w.launchAtLoginCheck->isChecked());
        QVERIFY(w.scheduleCheck->isChecked());
        QCOMPARE(w.startPicker->time(), QTime(9, 0));
        QCOMPARE(w.endPicker->time(), QTime(18, 0));
        QVERIFY(!w.batteryCheck->isChecked());
        QCOMPARE(w.batteryPopup->currentText(), QStringLiteral("20%"));
        QVERIFY(w.closedLidCheck->isChecked());
        QVERIFY(!w.fullscreenCheck->isChecked());
        QVERIFY(w.audioCheck->isChecked());
        QCOMPARE(w.appRules.size(), 1);
        QCOMPARE(w.appRules.first().displayName, QStringLiteral("Builder"));

        // Loading (in the constructor and again here) fires no save and asks nothing of the login item.
        w.reloadValues();
        // A reload must neither call onSave nor send a register or unregister request.
        QCOMPARE(f.saves, 0);
        QVERIFY(f.fake.services.requests.isEmpty());
        QCOMPARE(stored(), before);
        QVERIFY(f.fake.alerts.presentedErrors.isEmpty());
    }

    // A single click must write every saved key and send the login item request before onSave
    // runs, and call onSave exactly once.
    void oneClickWritesEveryValueThenCallsOnSaveOnce() {
        SettingsWindowFixture f;
        f.fake.settings.setInteger(SettingsKey::lowBatteryThreshold, 30);
        f.fake.settings.setString(SettingsKey::launchBehavior, QStringLiteral("alwaysOn"));
        f.storeRules({SettingsWindowFixture::rule(QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"))});
        PreferencesWindowController& w = f.open();
        // What was stored when onSave ran: everything, and the login item already asked.
        QStringList writtenAtSave;
        QStringList requestsAtSave;
        // Records the store and the requests at the moment onSave fires, which proves that the
        // writes and the service request happen before the callback, not after it.
        f.onSave = [&] {
            writtenAtSave = writtenKeys(f.fake.settings);
            requestsAtSave = f.fake.services.requests;
        };
        // Clears the stored rules after loading, so the storedRules comparison below can only pass
        // if the save rewrote the list from w.appRules.
        f.fake.settings.setRaw(SettingsKey::appWatchRules, QVariant());

        w.idleCheck->click();

        // One click gives one save even though sixteen keys are written.
        QCOMPARE(f.saves, 1);
        QCOMPARE(writtenAtSave, savedKeys);
        // The login checkbox is off because the service entry is not enabled, so the save asks to
        // unregister.
        QCOMPARE(requestsAtSave, QStringList{QStringLiteral("unregister main")});
        QCOMPARE(f.fake.settings.boolForKey(SettingsKey::preventIdle), false);
        // Keys the user never touched are written back with their shown values; display defaults
        // to on here.
        QCOMPARE(f.fake.settings.written(SettingsKey::preventDisplay), QVariant(true));
        QCOMPARE(f.fake.settings.written(SettingsKey::launchBehavior), QVariant(QStringLiteral("alwaysOn")));
        QCOMPARE(f.fake.settings.written(SettingsKey::lowBatteryThreshold).toLongLong(), 30);
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleStartHour).toLongLong(), 9);
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleEndHour).toLongLong(), 18);
        QCOMPARE(f.storedRules(), w.appRules);
        // A save that does not choose "off" leaves the saved session keys unwritten.
        QVERIFY(f.fake.settings.written(SettingsKey::savedSessionActive).isNull());

        // Nothing changed in between, and still every save asks the service again.
        w.idleCheck->click();
        QCOMPARE(f.saves, 2);
        QCOMPARE(f.fake.services.requests,
                 QStringList({QStringLiteral("unregister main"), QStringLiteral("unregister main")}));
    }

    // Rules the controller cannot parse load as an empty list, but each save writes the raw value
    // and the appBundleID key back unchanged until the user edits the rules; the first edited save
    // copies the raw value once and shows one alert.
    void unreadableRulesSurviveSavesUntilEditedThenAreKeptOnce() {
        SettingsWindowFixture f;
        // The alert text is this template with %1 filled by the place the fake store reports for
        // the copy, as the expected description below shows.
        f.fake.texts.texts.insert(QStringLiteral("settings.rulesKept"), QStringLiteral("Kept in %1"));
        const QVariant unreadable(QByteArray("[{\"bundleIdentifier\":\"a\",\"condition\":\"running\"},]"));
        f.fake.settings.setRaw(SettingsKey::appWatchRules, unreadable);
        f.fake.settings.setRaw(SettingsKey::appBundleID, QStringLiteral("org.example.Old"));
        PreferencesWindowController& w = f.open();
        QVERIFY(w.appRules.isEmpty());

        w.idleCheck->click();
        w.diskCheck->click();
        // Two clicks, two saves, and each writes the unreadable value back as stored.
        QCOMPARE(f.saves, 2);
        QCOMPARE(f.fake.settings.written(SettingsKey::appWatchRules), unreadable);
        QCOMPARE(f.fake.settings.written(SettingsKey::appBundleID), QVariant(QStringLiteral("org.example.Old")));
        // No copy is made while the rules are left alone.
        QVERIFY(f.fake.settings.copies.isEmpty());
        QVERIFY(f.fake.alerts.presentedErrors.isEmpty());

        // The user's first change of the rules: the old text is kept first, and the user told where, once.
        w.appRules.append(SettingsWindowFixture::rule(QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR")));
        // Appending to appRules does not save by itself, so the save is called directly; it counts
        // as a save like a click does.
        w.saveImmediately();
        QCOMPARE(f.fake.settings.copies.size(), 1);
        QCOMPARE(f.fake.settings.copies.constFirst().value(SettingsKey::appWatchRules), unreadable);
        QCOMPARE(f.storedRules(), w.appRules);
        QCOMPARE(f.fake.alerts.presentedErrors.size(), 1);
        QCOMPARE(f.fake.alerts.presentedErrors.constFirst().description,
                 QStringLiteral("Kept in memory.unreadable-rules1"));
        // A later save keeps the single alert: the copy and the message happen only on the first
        // edited save.
        w.idleCheck->click();
        QCOMPARE(f.fake.alerts.presentedErrors.size(), 1);
        // Two clicks, plus saveImmediately, plus this click gives 4 saves.
        QCOMPARE(f.saves, 4);
    }

    // Each row pairs a user action with the key it should write and the expected value; the login
    // item row has an empty key, which tells the body to check the service request instead.
    void everyValueControlSavesOncePerUserChange_data() {
        QTest::addColumn<UserChange>("change");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Takes a pointer to a checkbox member, so each row names its box and the click runs on
        // the window the test body opens.
        const auto click = [](QCheckBox* PreferencesWindowController::*check) {
            return UserChange([check](PreferencesWindowController& w) { (w.*check)->click(); });
        };
        // Display, idle, disk and remaining are on by default, so one click writes false.
        QTest::newRow("display") << click(&PreferencesWindowController::displayCheck) << SettingsKey::preventDisplay
                                 << QVariant(false);
        QTest::newRow("idle") << click(&PreferencesWindowController::idleCheck) << SettingsKey::preventIdle
                              << QVariant(false);
        QTest::newRow("disk") << click(&PreferencesWindowController::diskCheck) << SettingsKey::preventDisk
                              << QVariant(false);
        QTest::newRow("remaining") << click(&PreferencesWindowController::showRemainingCheck)
                                   << SettingsKey::showRemaining << QVariant(false);
        QTest::newRow("launch behaviour")
            << UserChange([](PreferencesWindowController& w) { choose(w.launchBehaviorPopup, 2); })
            << SettingsKey::launchBehavior << QVariant(QStringLiteral("alwaysOn"));
        // The schedule is off by default, so the click writes true.
        QTest::newRow("schedule") << click(&PreferencesWindowController::scheduleCheck) << SettingsKey::scheduleEnabled
                                  << QVariant(true);
        // stepUp on the default 9:00 start moves the hour section: 9 becomes 10.
        QTest::newRow("start step") << UserChange([](PreferencesWindowController& w) { w.startPicker->stepUp(); })
                                    << SettingsKey::scheduleStartHour << QVariant(10);
        // Focus and the minute section make stepBy change minutes, so 18:00 becomes 18:15 and
        // minute 15 is written.
        QTest::newRow("end typed") << UserChange([](PreferencesWindowController& w) {
            w.endPicker->setFocus();
            w.endPicker->setCurrentSection(QDateTimeEdit::MinuteSection);
            w.endPicker->stepBy(15);
        }) << SettingsKey::scheduleEndMinute
                                   << QVariant(15);
        QTest::newRow("battery") << click(&PreferencesWindowController::batteryCheck) << SettingsKey::stopOnLowBattery
                                 << QVariant(false);
        // Index 3 is the 50% item; thresholdSelectsItsItem maps indexes 0 to 3 to 10, 20, 30 and
        // 50.
        QTest::newRow("threshold") << UserChange([](PreferencesWindowController& w) { choose(w.batteryPopup, 3); })
                                   << SettingsKey::lowBatteryThreshold << QVariant(50);
        // Clicking the login box registers the service instead of writing a settings key.
        QTest::newRow("login item") << click(&PreferencesWindowController::launchAtLoginCheck) << QString()
                                    << QVariant();
        QTest::newRow("closed lid") << click(&PreferencesWindowController::closedLidCheck)
                                    << SettingsKey::preventClosedLidSleep << QVariant(true);
        QTest::newRow("fullscreen") << click(&PreferencesWindowController::fullscreenCheck)
                                    << SettingsKey::preventWhileFullscreen << QVariant(true);
        QTest::newRow("audio") << click(&PreferencesWindowController::audioCheck) << SettingsKey::preventWhileAudio
                               << QVariant(true);
    }
    void everyValueControlSavesOncePerUserChange() {
        QFETCH(UserChange, change);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        change(w);
        QCOMPARE(f.saves, 1);
        // Every save asks the login service once, so each row expects exactly one request.
        QCOMPARE(f.fake.services.requests.size(), 1);
        if (key.isEmpty()) {
            QCOMPARE(f.fake.services.requests, QStringList{QStringLiteral("register main")});
            QVERIFY(w.launchAtLoginCheck->isChecked());
        } else {
            // Compares as text, so an int expected value still matches a stored value of a
            // different integer type.
            QCOMPARE(f.fake.settings.written(key).toString(), expected.toString());
        }
    }

    // Only choosing "off" forgets a saved session; restore and alwaysOn leave it in place.
    void launchBehaviorChoice_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("forgetsSession");
        QTest::newRow("restore") << 0 << QStringLiteral("restore") << false;
        QTest::newRow("off") << 1 << QStringLiteral("off") << true;
        QTest::newRow("alwaysOn") << 2 << QStringLiteral("alwaysOn") << false;
    }
    void launchBehaviorChoice() {
        QFETCH(int, index);
        QFETCH(QString, written);
        QFETCH(bool, forgetsSession);
        SettingsWindowFixture f;
        f.fake.settings.setBool(SettingsKey::savedSessionActive, true);
        // Seeds an active saved session so the rows can tell whether the choice clears it.
        f.fake.settings.setDouble(SettingsKey::savedSessionEnd, 1772449200.0);
        PreferencesWindowController& w = f.open();
        choose(w.launchBehaviorPopup, index);
        QCOMPARE(f.fake.settings.written(SettingsKey::launchBehavior).toString(), written);
        QCOMPARE(f.fake.settings.boolForKey(SettingsKey::savedSessionActive), !forgetsSession);
        // On "off" the end time is reset to 0.0; otherwise the seeded value stays.
        QCOMPARE(f.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), forgetsSession ? 0.0 : 1772449200.0);
        QCOMPARE(f.saves, 1);
    }

    // Only the three exact lower-case texts select their item; any other value, including a
    // different case or a value that is not text, selects index 0, and the next save writes
    // "restore" in its place.
    void storedLaunchBehaviorLoads_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("savedBack");
        QTest::newRow("restore") << QVariant(QStringLiteral("restore")) << 0 << QStringLiteral("restore");
        QTest::newRow("off") << QVariant(QStringLiteral("off")) << 1 << QStringLiteral("off");
        QTest::newRow("alwaysOn") << QVariant(QStringLiteral("alwaysOn")) << 2 << QStringLiteral("alwaysOn");
        QTest::newRow("Off in other case") << QVariant(QStringLiteral("Off")) << 0 << QStringLiteral("restore");
        QTest::newRow("unknown text") << QVariant(QStringLiteral("sometimes")) << 0 << QStringLiteral("restore");
        QTest::newRow("not a text") << QVariant(QByteArray("\x01\x02", 2)) << 0 << QStringLiteral("restore");
    }
    void storedLaunchBehaviorLoads() {
        QFETCH(QVariant, stored);
        QFETCH(int, index);
        QFETCH(QString, savedBack);
        SettingsWindowFixture f;
        f.fake.settings.setRaw(SettingsKey::launchBehavior, stored);
        PreferencesWindowController& w = f.open();
        QCOMPARE(w.launchBehaviorPopup->currentIndex(), index);
        // Any save writes every key, so a display click shows what launch behaviour would be
        // written.
        w.displayCheck->click();
        QCOMPARE(f.fake.settings.written(SettingsKey::launchBehavior).toString(), savedBack);
    }

    // Stored times show in the pickers with two-digit fields, and a save writes the pickers'
    // values back: clearing the stored start hour before the click still yields 7, so the value
    // comes from the picker, not from the store.
    void scheduleRoundTrips() {
        SettingsWindowFixture f;
        f.fake.settings.setInteger(SettingsKey::scheduleStartHour, 7);
        f.fake.settings.setInteger(SettingsKey::scheduleStartMinute, 5);
        f.fake.settings.setInteger(SettingsKey::scheduleEndHour, 19);
        f.fake.settings.setInteger(SettingsKey::scheduleEndMinute, 30);
        PreferencesWindowController& w = f.open();
        QCOMPARE(w.startPicker->time(), QTime(7, 5));
        QCOMPARE(w.endPicker->time(), QTime(19, 30));
        QCOMPARE(w.startPicker->text(), QStringLiteral("07:05"));
        f.fake.settings.setRaw(SettingsKey::scheduleStartHour, QVariant());
        w.diskCheck->click();
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleStartHour).toLongLong(), 7);
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleStartMinute).toLongLong(), 5);
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleEndHour).toLongLong(), 19);
        QCOMPARE(f.fake.settings.written(SettingsKey::scheduleEndMinute).toLongLong(), 30);
    }

    // date() turns hour 0 to 23 and minute 0 to 59 into that time on the fake clock's current day;
    // an hour of 24, a minute of 60 or a negative value returns the clock's current time.
    void dateOfAnHourAndMinute_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QDateTime>("expected");
        // The fake clock stands at 2026-03-02 10:00 UTC, in a process running in UTC.
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        QTest::newRow("morning") << 7 << 5 << QDateTime(QDate(2026, 3, 2), QTime(7, 5), Qt::UTC);
        QTest::newRow("last minute") << 23 << 59 << QDateTime(QDate(2026, 3, 2), QTime(23, 59), Qt::UTC);
        QTest::newRow("hour 24") << 24 << 0 << now;
        QTest::newRow("minute 60") << 9 << 60 << now;
        QTest::newRow("negative") << -1 << 0 << now;
    }
    void dateOfAnHourAndMinute() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QDateTime, expected);
        SettingsWindowFixture f;
        // Converting to UTC keeps the comparison independent of the time spec date() returns.
        QCOMPARE(f.open().date(hour, minute).toUTC(), expected);
    }

    // A start hour of 9000000000, beyond the int range, and an end minute of -7 both make the
    // pickers show the clock's 10:00; one bad field is enough, since the end hour stays at its
    // default.
    void storedScheduleOutsideTheDayShowsNow() {
        // A hand-edited file may hold anything; the picker shows the current time rather than failing.
        SettingsWindowFixture f;
        f.fake.settings.setInteger(SettingsKey::scheduleStartHour, 9000000000LL);
        f.fake.settings.setInteger(SettingsKey::scheduleEndMinute, -7);
        PreferencesWindowController& w = f.open();
        QCOMPARE(w.startPicker->time(), QTime(10, 0));
        QCOMPARE(w.endPicker->time(), QTime(10, 0));
    }

    // Stored thresholds 10, 20, 30 and 50 select items 0 to 3; any other value selects no item
    // (-1), and the next save writes 20.
    void thresholdSelectsItsItem_data() {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("savedBack");
        QTest::newRow("10") << qint64(10) << 0 << qint64(10);
        QTest::newRow("20") << qint64(20) << 1 << qint64(20);
        QTest::newRow("30") << qint64(30) << 2 << qint64(30);
        QTest::newRow("50") << qint64(50) << 3 << qint64(50);
        QTest::newRow("25 has no item") << qint64(25) << -1 << qint64(20);
        QTest::newRow("0 has no item") << qint64(0) << -1 << qint64(20);
    }
    void thresholdSelectsItsItem() {
        QFETCH(qint64, stored);
        QFETCH(int, index);
        QFETCH(qint64, savedBack);
        SettingsWindowFixture f;
        f.fake.settings.setInteger(SettingsKey::lowBatteryThreshold, stored);
        PreferencesWindowController& w = f.open();
        QCOMPARE(w.batteryPopup->currentIndex(), index);
        w.batteryCheck->click();
        QCOMPARE(f.fake.settings.written(SettingsKey::lowBatteryThreshold).toLongLong(), savedBack);
    }

    // Each row makes one direction of the login item request fail: registering from
    // not-registered, or unregistering from enabled.
    void failingLoginItemRequest_data() {
        QTest::addColumn<ServiceStatus>("status");
        QTest::addColumn<bool>("registering");
        QTest::newRow("register fails") << ServiceStatus::notRegistered << true;
        QTest::newRow("unregister fails") << ServiceStatus::enabled << false;
    }
    // A failed login request shows one alert with the error's description and skips onSave, but
    // the other values are already written by then; afterwards the checkbox shows the service's
    // real status again.
    void failingLoginItemRequest() {
        QFETCH(ServiceStatus, status);
        QFETCH(bool, registering);
        SettingsWindowFixture f;
        FakeServiceManagement::Entry& loginItem = f.fake.services.entry(QStringLiteral("main"));
        loginItem.status = status;
        const Error failure{QStringLiteral("posix"), 13, QStringLiteral("~/.config/autostart is not writable")};
        (registering ? loginItem.registerFailure : loginItem.unregisterFailure) = failure;
        PreferencesWindowController& w = f.open();
        bool displayStoredAtAlert = true;
        bool checkboxAtAlert = false;
        f.fake.alerts.onPresent = [&] {
            displayStoredAtAlert = f.fake.settings.boolForKey(SettingsKey::preventDisplay);
            checkboxAtAlert = w.launchAtLoginCheck->isChecked();
        };

        // The user switches the login item and, in the same save, display sleep: the first is refused.
        w.displayCheck->setChecked(false);
        w.launchAtLoginCheck->click();

        QCOMPARE(f.fake.alerts.presentedErrors.size(), 1);
        QCOMPARE(f.fake.alerts.presentedErrors.first().description, failure.description);
        QCOMPARE(f.saves, 0);
        // The onPresent hook ran while the alert showed; display was already stored as off at that
        // moment.
        QVERIFY(!displayStoredAtAlert);
        // During the alert the checkbox still shows the user's click, which is on only for the
        // register row.
        QCOMPARE(checkboxAtAlert, registering);
        // After the alert the checkbox shows the service's real state, and every other control the store's.
        QCOMPARE(w.launchAtLoginCheck->isChecked(), status == ServiceStatus::enabled);
        QVERIFY(!w.displayCheck->isChecked());
        QCOMPARE(f.fake.settings.written(SettingsKey::preventDisplay), QVariant(false));
        QCOMPARE(f.fake.services.requests.size(), 1);
    }

    // The login checkbox loads as on only for the enabled status; every other status shows it off.
    void loginItemStatusShowsOnOnlyWhenEnabled_data() {
        QTest::addColumn<ServiceStatus>("status");
        QTest::addColumn<bool>("checked");
        QTest::newRow("enabled") << ServiceStatus::enabled << true;
        QTest::newRow("not registered") << ServiceStatus::notRegistered << false;
        QTest::newRow("requires approval") << ServiceStatus::requiresApproval << false;
        QTest::newRow("not found") << ServiceStatus::notFound << false;
    }
    void loginItemStatusShowsOnOnlyWhenEnabled() {
        QFETCH(ServiceStatus, status);
        QFETCH(bool, checked);
        SettingsWindowFixture f;
        f.fake.services.entry(QStringLiteral("main")).status = status;
        QCOMPARE(f.open().launchAtLoginCheck->isChecked(), checked);
    }

    // The app candidate popup is not a value control: picking from it neither saves nor asks the
    // service.
    void choosingACandidateSavesNothing() {
        SettingsWindowFixture f;
        f.fake.workspace.running = {SettingsWindowFixture::regular(QStringLiteral("a.desktop"), QStringLiteral("A")),
                                    SettingsWindowFixture::regular(QStringLiteral("b.desktop"), QStringLiteral("B"))};
        PreferencesWindowController& w = f.open();
        choose(w.appCandidatePopup, 1);
        QCOMPARE(f.saves, 0);
        QVERIFY(f.fake.services.requests.isEmpty());
    }

    // Opening through the delegate.

    void twoOpeningsMakeOneControllerAndReloadEachTime() {
        // showPreferences makes the controller through the factory once; a second call reuses the
        // same controller and window, reloads its values from the store, shows the window and logs
        // another activate.
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        int made = 0;
        PreferencesWindowController* made1 = nullptr;
        // The factory receives the delegate's onSave callback and must return a shared controller;
        // the counter shows how often the delegate calls it.
        h.app().setPreferencesWindowFactory([&](std::function<void()> onSave) {
            ++made;
            auto controller = std::make_shared<PreferencesWindowController>(h.fake.platform, std::move(onSave));
            made1 = controller.get();
            return controller;
        });
        h.app().showPreferences();
        QCOMPARE(made, 1);
        QVERIFY(made1->window()->isVisible());
        QCOMPARE(h.fake.application.log.count(QStringLiteral("activate")), 1);
        QVERIFY(made1->showRemainingCheck->isChecked());

        made1->window()->close();
        QVERIFY(!made1->window()->isVisible());
        // Changing the store while the window is closed shows up on reopening, which proves the
        // reopen reloads values.
        h.fake.settings.setBool(SettingsKey::showRemaining, false);
        QWidget* window = made1->window();
        h.app().showPreferences();
        QCOMPARE(made, 1);
        // The delegate keeps the controller through a PreferencesWindow pointer, so the cast lets
        // the two pointers be compared.
        QCOMPARE(h.app().preferencesWindowController.get(), static_cast<PreferencesWindow*>(made1));
        QCOMPARE(made1->window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(!made1->showRemainingCheck->isChecked());
        QCOMPARE(h.fake.application.log.count(QStringLiteral("activate")), 2);
    }

    // A save from the window reaches the delegate's running session through the onSave callback,
    // and the callback stays callable after the delegate is released.
    void aSaveReachesTheRunningApplication() {
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        std::function<void()> callback;
        h.app().setPreferencesWindowFactory([&](std::function<void()> onSave) {
            callback = onSave;
            return std::make_shared<PreferencesWindowController>(h.fake.platform, std::move(onSave));
        });
        h.app().showPreferences();
        auto* controller = static_cast<PreferencesWindowController*>(h.app().preferencesWindowController.get());
        // A manual session with no end time must be running, so the closed-lid change has a
        // session to apply to.
        h.app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        // Clears earlier records, so the menu count and the lease checks reflect only the click
        // below.
        h.resetRecords();
        const int menus = h.item().menuSets;

        // Closed-lid mode switched on in the window applies to the running session at once, and the menu follows.
        controller->closedLidCheck->click();
        QVERIFY(h.leaseExists());
        QCOMPARE(h.flag.state, ClosedLidPowerState::enabled);
        // One save gives exactly one more menu rebuild.
        QCOMPARE(h.item().menuSets, menus + 1);

        // The callback holds the delegate weakly: once the delegate is gone it does nothing.
        h.delegate.reset();
        // The test passes if this call returns without touching the released delegate.
        callback();
    }

    // The --show-settings argument does not open the window during launch; it queues the opening,
    // which happens only once the fake clock runs its queued work.
    void settingsArgumentOpensTheWindowAfterLaunch() {
        DelegateHarness h;
        h.fake.application.launchArguments.append(QStringLiteral("--show-settings"));
        int made = 0;
        h.app().setPreferencesWindowFactory([&](std::function<void()> onSave) {
            ++made;
            return std::make_shared<PreferencesWindowController>(h.fake.platform, std::move(onSave));
        });
        h.app().applicationDidFinishLaunching();
        QCOMPARE(made, 0);
        h.fake.clock.runQueued();
        QCOMPARE(made, 1);
        QVERIFY(static_cast<PreferencesWindowController*>(h.app().preferencesWindowController.get())
                    ->window()
                    ->isVisible());
    }
};

// QTEST_MAIN creates the Qt application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(PreferencesValuesTest)
#include "PreferencesValuesTest.moc"
