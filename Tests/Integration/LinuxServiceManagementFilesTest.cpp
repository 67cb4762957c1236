/*
 * Exercises LinuxServiceManagement's static text helpers and its autostart registration inside a
 * temporary directory. init points XDG_CONFIG_HOME and XDG_CONFIG_DIRS into a fresh QTemporaryDir
 * through EnvironmentOverride objects. cleanup drops those objects in reverse order and then
 * removes the directory. The static tests compare systemd and desktop Exec quoting, executable
 * path checks, and the generated service and timer units. The registration tests use a bus
 * connection that cannot connect, and read and write the user's autostart desktop entry directly.
 */
#include "EnvironmentOverride.h"
#include "LinuxServiceManagement.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Splitting on newline leaves a final empty element after the trailing newline; tests only ask
// whether whole lines are present.
QByteArrayList lines(const QByteArray& text) {
    return text.split('\n');
}

} // namespace

class LinuxServiceManagementFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The config directory does not exist yet, so registering must create config/autostart
        // itself.
        configHome_ = std::make_unique<EnvironmentOverride>("XDG_CONFIG_HOME", dir_->filePath(u"config"_qs).toUtf8());
        // The two system directories are joined with a colon, searched as system-a then system-b.
        // A system-wide entry is placed in system-b later.
        configDirs_ = std::make_unique<EnvironmentOverride>(
            "XDG_CONFIG_DIRS", dir_->filePath(u"system-a"_qs).toUtf8() + ':' + dir_->filePath(u"system-b"_qs).toUtf8());
    }

    // Restores the variables in reverse order of setting them, then deletes the temporary tree.
    void cleanup() {
        configDirs_.reset();
        configHome_.reset();
        dir_.reset();
    }

    void unitBaseNameDropsThePlistSuffix_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("definition") << u"com.quenmoor.CorvaneWebsite.watchdog.plist"_qs
                                    << u"com.quenmoor.CorvaneWebsite.watchdog"_qs;
        QTest::newRow("no suffix") << u"com.example.agent"_qs << u"com.example.agent"_qs;
        // The suffix is removed only when it ends the name, so an inner .plist stays.
        QTest::newRow("suffix only at the end") << u"a.plist.b"_qs << u"a.plist.b"_qs;
    }

    void unitBaseNameDropsThePlistSuffix() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(LinuxServiceManagement::unitBaseName(name), expected);
    }

    void systemdQuoting_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"/usr/libexec/CorvaneWatchdog"_qs << u"\"/usr/libexec/CorvaneWatchdog\""_qs;
        QTest::newRow("spaces") << u"/opt/My Apps/CorvaneWatchdog"_qs << u"\"/opt/My Apps/CorvaneWatchdog\""_qs;
        // A percent sign is doubled, because systemd reads a single percent as the start of a
        // specifier.
        QTest::newRow("specifier sign") << u"/home/u/100%/w"_qs << u"\"/home/u/100%%/w\""_qs;
        // Inside the quotes each double quote becomes backslash-quote, and a backslash becomes two
        // backslashes.
        QTest::newRow("quotes and backslashes") << u"/a \"b\"\\c"_qs << u"\"/a \\\"b\\\"\\\\c\""_qs;
        // Newline, tab and byte 1 become the escapes \n, \t and \x01 inside the quotes.
        QTest::newRow("control characters") << u"/a\nb\tc\x01"_qs << u"\"/a\\nb\\tc\\x01\""_qs;
        QTest::newRow("dollar is literal") << u"/a/$HOME/${X}"_qs << u"\"/a/$HOME/${X}\""_qs;
    }

    void systemdQuoting() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(LinuxServiceManagement::systemdQuoted(value), expected);
    }

    void systemdAcceptsOnlySafeExecutables_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"/usr/bin/CorvaneWatchdog"_qs << true;
        // Spaces, percent and dollar are accepted since quoting handles them. Relative paths,
        // quotes, apostrophes, backslashes and newlines are rejected.
        QTest::newRow("spaces, percent and dollar") << u"/opt/A b/100%/$x/w"_qs << true;
        QTest::newRow("relative") << u"bin/CorvaneWatchdog"_qs << false;
        QTest::newRow("double quote") << u"/opt/a\"b/w"_qs << false;
        QTest::newRow("apostrophe") << u"/home/o'neil/w"_qs << false;
        QTest::newRow("backslash") << u"/opt/a\\b/w"_qs << false;
        QTest::newRow("newline") << u"/opt/a\nb/w"_qs << false;
    }

    void systemdAcceptsOnlySafeExecutables() {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(LinuxServiceManagement::systemdAcceptsExecutable(path), accepted);
    }

    // ExecStart carries the quoted path with its space intact. The lease path goes into an
    // Environment line where 100% becomes 100%%. There is no [Install] section, because the unit
    // only runs when the timer starts it.
    void serviceUnitRunsTheWatchdogOnceWithTheLease() {
        const QByteArrayList text = lines(LinuxServiceManagement::serviceUnitText(
            u"/opt/Corvane Website/bin/CorvaneWatchdog"_qs, u"/home/u/.local/share/quenmoor/Corvane 100%/lease"_qs));
        QVERIFY(text.contains("[Service]"));
        QVERIFY(text.contains("Type=oneshot"));
        QVERIFY(text.contains("ExecStart=\"/opt/Corvane Website/bin/CorvaneWatchdog\""));
        QVERIFY(text.contains(
            "Environment=\"CORVANE_WEBSITE_LEASE_PATH=/home/u/.local/share/quenmoor/Corvane 100%%/lease\""));
        QVERIFY(!text.contains("[Install]"));
    }

    // OnActiveSec and OnUnitActiveSec at 30s run the service 30 seconds after the timer starts and
    // 30 seconds after each activation. AccuracySec=1s keeps the firing close to that.
    void timerRunsTheServiceEvery30Seconds() {
        const QByteArray text =
            LinuxServiceManagement::timerUnitText(u"com.quenmoor.CorvaneWebsite.watchdog.service"_qs);
        const QByteArrayList all = lines(text);
        QVERIFY(all.contains("[Timer]"));
        QVERIFY(all.contains("OnActiveSec=30s"));
        QVERIFY(all.contains("OnUnitActiveSec=30s"));
        QVERIFY(all.contains("AccuracySec=1s"));
        QVERIFY(all.contains("Unit=com.quenmoor.CorvaneWebsite.watchdog.service"));
        // [Install] must come after [Timer] for WantedBy to land in the right section.
        QVERIFY(text.indexOf("[Install]\nWantedBy=timers.target\n") > text.indexOf("[Timer]"));
    }

    void desktopExecQuoting_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"/usr/bin/CorvaneWebsite"_qs << u"\"/usr/bin/CorvaneWebsite\""_qs;
        QTest::newRow("spaces") << u"/opt/My Apps/CorvaneWebsite"_qs << u"\"/opt/My Apps/CorvaneWebsite\""_qs;
        QTest::newRow("field code sign") << u"/opt/100%/c"_qs << u"\"/opt/100%%/c\""_qs;
        // Quoted-argument escapes, then the string escape doubles each backslash.
        QTest::newRow("double quote") << u"/a\"b"_qs << u"\"/a\\\\\"b\""_qs;
        // Trace: a backtick first gains a backslash as a quoted-argument escape, then the string
        // escape doubles that backslash, giving two backslashes before the backtick. Dollar
        // follows the same path.
        QTest::newRow("backtick and dollar") << u"/a`b$c"_qs << u"\"/a\\\\`b\\\\$c\""_qs;
        QTest::newRow("backslash becomes four") << u"/a\\b"_qs << u"\"/a\\\\\\\\b\""_qs;
        // A newline takes only the string escape \n; no backslash precedes it to be doubled.
        QTest::newRow("newline") << u"/a\nb"_qs << u"\"/a\\nb\""_qs;
    }

    void desktopExecQuoting() {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(LinuxServiceManagement::desktopExecQuoted(argument), expected);
    }

    void autostartEntryRegistersAndUnregisters() {
        LinuxServiceManagement services(u"/usr/libexec/CorvaneWatchdog"_qs, u"/tmp/lease"_qs,
                                        u"/opt/Corvane Website/CorvaneWebsite"_qs, disconnected());
        // Each call returns a new registration object for the main application's autostart entry.
        const std::unique_ptr<ServiceRegistration> item = services.mainAppService();
        QCOMPARE(item->status(), ServiceStatus::notRegistered);

        // Registering writes the user entry under config/autostart, with the application path
        // quoted in Exec.
        QVERIFY(item->registerService().ok());
        QCOMPARE(item->status(), ServiceStatus::enabled);
        const QByteArrayList entry = lines(TestFiles::read(userEntry()));
        QCOMPARE(entry.value(0), QByteArray("[Desktop Entry]"));
        QVERIFY(entry.contains("Type=Application"));
        QVERIFY(entry.contains("Exec=\"/opt/Corvane Website/CorvaneWebsite\""));
        // Settings panels that list autostart entries show it by name and icon, in English and German.
        QVERIFY(entry.contains("Name=Corvane Website"));
        QVERIFY(entry.contains("Name[de]=Corvane Website"));
        QVERIFY(entry.contains("Comment=Keeps the computer awake from the panel"));
        // The German comment is compared as its UTF-8 bytes, split across two literals.
        QVERIFY(entry.contains("Comment[de]=H\xc3\xa4lt den Computer \xc3\xbc"
                               "ber die Leiste wach"));
        QVERIFY(entry.contains("Icon=com.quenmoor.CorvaneWebsite"));
        QVERIFY(entry.contains("X-GNOME-Autostart-enabled=true"));
        // Each key once: a desktop reads the first and an entry with duplicates is invalid.
        QByteArrayList keys;
        // Only lines with an equals sign count as keys, so the group header is skipped. Name and
        // Name[de] are distinct keys.
        for (const QByteArray& line : entry)
            if (line.contains('='))
                keys.append(line.left(line.indexOf('=')));
        QCOMPARE(QSet<QByteArray>(keys.cbegin(), keys.cend()).size(), keys.size());

        // Unregistering deletes the user entry when no system-wide entry exists under the same
        // name.
        QVERIFY(item->unregisterService().ok());
        QVERIFY(!QFile::exists(userEntry()));
        QCOMPARE(item->status(), ServiceStatus::notRegistered);
        // Unregistering what is not registered is no error.
        QVERIFY(item->unregisterService().ok());
    }

    // A system-wide entry in system-b means unregistering leaves a user entry with Hidden=true
    // that shadows it by name. Registering again turns that back into enabled.
    void unregisterHidesASystemWideEntry() {
        QVERIFY(TestFiles::write(dir_->filePath(u"system-b/autostart/com.quenmoor.CorvaneWebsite.desktop"_qs),
                                 "[Desktop Entry]\nType=Application\nExec=/usr/bin/CorvaneWebsite\n"));
        LinuxServiceManagement services(u"/usr/libexec/CorvaneWatchdog"_qs, u"/tmp/lease"_qs,
                                        u"/usr/bin/CorvaneWebsite"_qs, disconnected());
        const std::unique_ptr<ServiceRegistration> item = services.mainAppService();
        QVERIFY(item->registerService().ok());
        QVERIFY(item->unregisterService().ok());
        QVERIFY(lines(TestFiles::read(userEntry())).contains("Hidden=true"));
        QCOMPARE(item->status(), ServiceStatus::notRegistered);
        QVERIFY(item->registerService().ok());
        QCOMPARE(item->status(), ServiceStatus::enabled);
    }

    void statusReadsTheHiddenKey_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ServiceStatus>("status");
        // Hidden is honoured only inside the [Desktop Entry] group, with spaces around the equals
        // sign tolerated. The same key in an action group is ignored.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n") << ServiceStatus::notRegistered;
        QTest::newRow("spaced") << QByteArray("[Desktop Entry]\nHidden = true\n") << ServiceStatus::notRegistered;
        QTest::newRow("not hidden") << QByteArray("[Desktop Entry]\nHidden=false\n") << ServiceStatus::enabled;
        QTest::newRow("other group") << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n")
                                     << ServiceStatus::enabled;
    }

    void statusReadsTheHiddenKey() {
        QFETCH(QByteArray, content);
        QFETCH(ServiceStatus, status);
        // Writes the user entry directly, before the services object exists, so status is read
        // purely from the file.
        QVERIFY(TestFiles::write(userEntry(), content));
        LinuxServiceManagement services(u"/w"_qs, u"/l"_qs, u"/a"_qs, disconnected());
        QCOMPARE(services.mainAppService()->status(), status);
    }

    void unwritableConfigHomeIsAnError() {
        // A regular file sits where the config directory belongs, so creating config/autostart
        // fails, and registration must report a described error.
        QVERIFY(TestFiles::write(dir_->filePath(u"config"_qs), "a file where the directory should be"));
        LinuxServiceManagement services(u"/w"_qs, u"/l"_qs, u"/a"_qs, disconnected());
        const Status registered = services.mainAppService()->registerService();
        QVERIFY(!registered.ok());
        QVERIFY(!registered.error().description.isEmpty());
    }

private:
    QString userEntry() const { return dir_->filePath(u"config/autostart/com.quenmoor.CorvaneWebsite.desktop"_qs); }

    // Connects to a socket path that does not exist, so no real session bus is reached. The
    // connection is named nowhere.
    static QDBusConnection disconnected() {
        return QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_qs, u"nowhere"_qs);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EnvironmentOverride> configHome_;
    std::unique_ptr<EnvironmentOverride> configDirs_;
};

QTEST_GUILESS_MAIN(LinuxServiceManagementFilesTest)
#include "LinuxServiceManagementFilesTest.moc"
