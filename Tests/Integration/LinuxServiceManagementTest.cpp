/*
 * Drives LinuxServiceManagement against a mock systemd user manager on a private session bus. It
 * checks which unit files the code writes under XDG_CONFIG_HOME and which Manager methods it
 * calls, in what order and with what arguments. Every test first passes through init, which makes
 * a fresh temporary directory and points XDG_CONFIG_HOME into it, so unitPath names exactly where
 * the code writes. startUserManager must run before any check that expects a manager to answer: it
 * adds the unit-file methods, makes the timer a mock unit and clears the call log. Tests that
 * never call it find nobody owning the systemd name, since cleanup drops the mock.
 */
#include "LinuxServiceManagement.h"
#include "DBusDoubles.h"
#include "EnvironmentOverride.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Bus name, object path and interface that the mock claims and the code under test calls.
const QString systemd = QStringLiteral("org.freedesktop.systemd1");
const QString systemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString manager = QStringLiteral("org.freedesktop.systemd1.Manager");
// The name passed to agentService; the tests expect its units to be the service and timer below,
// looked up both as files on disk and as call arguments.
const QString definition = QStringLiteral("com.quenmoor.CorvaneWebsite.watchdog.plist");
const QString service = QStringLiteral("com.quenmoor.CorvaneWebsite.watchdog.service");
const QString timer = QStringLiteral("com.quenmoor.CorvaneWebsite.watchdog.timer");

// Status reads, left out where a test looks at what was changed.
const QString getUnitFileStateMethod = QStringLiteral("GetUnitFileState");

// The unit-file methods the template lacks. The mock remembers enabled files the way the user manager does.
const QString getUnitFileState = QStringLiteral("states = getattr(self, 'unit_file_states', {})\n"
                                                "if args[0] not in states:\n"
                                                "    raise dbus.exceptions.DBusException('No such file or directory', "
                                                "name='org.freedesktop.DBus.Error.FileNotFound')\n"
                                                "ret = states[args[0]]");
// Mock body: records each name as enabled, so a later GetUnitFileState answers 'enabled'. It
// returns true with one symlink change per name, the shape that the ba(sss) signature asks for.
const QString enableUnitFiles =
    QStringLiteral("self.unit_file_states = getattr(self, 'unit_file_states', {})\n"
                   "for name in args[0]:\n"
                   "    self.unit_file_states[name] = 'enabled'\n"
                   "ret = (True, [('symlink', '/wants/' + name, '/units/' + name) for name in args[0]])");
// Marks each name disabled instead of forgetting it, so GetUnitFileState then answers 'disabled'
// rather than raising FileNotFound.
const QString disableUnitFiles = QStringLiteral("self.unit_file_states = getattr(self, 'unit_file_states', {})\n"
                                                "for name in args[0]:\n"
                                                "    self.unit_file_states[name] = 'disabled'\n"
                                                "ret = [('unlink', '/wants/' + name, '') for name in args[0]]");

} // namespace

class LinuxServiceManagementTest : public QObject {
    Q_OBJECT

private slots:
    // One private session bus serves the whole run; start returns an empty string on success and
    // the error text otherwise.
    void initTestCase() { QCOMPARE(dbus_.start(u"session"_qs), QString()); }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Unit files then land under dir_/config/systemd/user, the place unitPath builds; the
        // override holds until cleanup resets it.
        configHome_ = std::make_unique<EnvironmentOverride>("XDG_CONFIG_HOME", dir_->filePath(u"config"_qs).toUtf8());
    }

    void cleanup() {
        // The mock leaves the bus first, then the environment is restored before the directory it
        // pointed into is deleted.
        mock_.reset();
        configHome_.reset();
        dir_.reset();
    }

    void registerWritesUnitsThenEnablesAndStartsTheTimer() {
        startUserManager();
        // The paths hold a space and a percent sign, which need escaping in unit files; the
        // expected text comes from the same serviceUnitText helper, so the test checks that the
        // files match it, not the exact quoting.
        LinuxServiceManagement services(u"/opt/Corvane Website/CorvaneWatchdog"_qs, u"/home/u/lease 100%"_qs,
                                        u"/opt/Corvane Website/CorvaneWebsite"_qs, dbus_.connection());
        const std::unique_ptr<ServiceRegistration> agent = services.agentService(definition);
        // Nothing is enabled yet, so the mock's GetUnitFileState raises FileNotFound and the
        // status reads notRegistered, not notFound: a manager is there.
        QCOMPARE(agent->status(), ServiceStatus::notRegistered);

        const Status registered = agent->registerService();
        QVERIFY2(registered.ok(), qPrintable(registered.ok() ? QString() : registered.error().description));

        QCOMPARE(TestFiles::read(unitPath(service)),
                 LinuxServiceManagement::serviceUnitText(u"/opt/Corvane Website/CorvaneWatchdog"_qs,
                                                         u"/home/u/lease 100%"_qs));
        QCOMPARE(TestFiles::read(unitPath(timer)), LinuxServiceManagement::timerUnitText(service));

        const QList<MockCall> calls = mockCalls(dbus_.connection(), systemd, systemdPath);
        // methodNames leaves out the GetUnitFileState reads, keeping the calls that change state:
        // reload after writing the files, then enable, then start the timer.
        QCOMPARE(methodNames(calls, getUnitFileStateMethod),
                 (QStringList{u"Reload"_qs, u"EnableUnitFiles"_qs, u"StartUnit"_qs}));
        // EnableUnitFiles is second from last; its arguments are the unit list, runtime false
        // (installed persistently, not only until reboot) and force true.
        const MockCall enable = calls.at(calls.size() - 2);
        QCOMPARE(enable.arguments.value(0).toStringList(), QStringList{timer});
        QCOMPARE(enable.arguments.value(1).toBool(), false);
        QCOMPARE(enable.arguments.value(2).toBool(), true);
        // The timer, not the service, is started, in the "replace" job mode.
        const MockCall start = calls.last();
        QCOMPARE(start.arguments.value(0).toString(), timer);
        QCOMPARE(start.arguments.value(1).toString(), u"replace"_qs);
        // All three conditions now hold: the mock recorded the timer as enabled, the mock unit was
        // started, and the files match what this instance writes.
        QCOMPARE(agent->status(), ServiceStatus::enabled);
    }

    void unregisterStopsDisablesDeletesAndReloads() {
        startUserManager();
        LinuxServiceManagement services(u"/usr/libexec/CorvaneWatchdog"_qs, u"/tmp/lease"_qs, u"/usr/bin/x"_qs,
                                        dbus_.connection());
        const std::unique_ptr<ServiceRegistration> agent = services.agentService(definition);
        QVERIFY(agent->registerService().ok());
        // Clears the registration's calls so that the list below holds only what unregistering
        // did.
        QVERIFY(callMock(dbus_.connection(), systemd, systemdPath, u"ClearCalls"_qs).type() ==
                QDBusMessage::ReplyMessage);

        const Status unregistered = agent->unregisterService();
        QVERIFY2(unregistered.ok(), qPrintable(unregistered.ok() ? QString() : unregistered.error().description));
        const QList<MockCall> calls = mockCalls(dbus_.connection(), systemd, systemdPath);
        // The reverse of registering: stop the timer, disable its file, then reload once the files
        // are gone.
        QCOMPARE(methodNames(calls, getUnitFileStateMethod),
                 (QStringList{u"StopUnit"_qs, u"DisableUnitFiles"_qs, u"Reload"_qs}));
        // StopUnit takes the single timer name; DisableUnitFiles takes a list and runtime false.
        QCOMPARE(calls.at(0).arguments.value(0).toString(), timer);
        QCOMPARE(calls.at(1).arguments.value(0).toStringList(), QStringList{timer});
        QCOMPARE(calls.at(1).arguments.value(1).toBool(), false);
        QVERIFY(!QFile::exists(unitPath(service)));
        QVERIFY(!QFile::exists(unitPath(timer)));
        // The mock now answers 'disabled', so the status is notRegistered even though a manager is
        // present.
        QCOMPARE(agent->status(), ServiceStatus::notRegistered);
    }

    // "Registered" means "will run": the timer's file is enabled, the timer is active, and the units on disk are
    // the ones this application would write (a moved binary or lease path needs them written again).
    void statusFollowsFileStateActivityAndText_data() {
        // Each row gives the file state the manager reports, whether the timer is active, whether
        // the files on disk match this instance, and the expected status.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("unitsCurrent");
        QTest::addColumn<ServiceStatus>("status");
        // Only this row meets every condition; each of the others breaks exactly one.
        QTest::newRow("enabled, running, current") << u"enabled"_qs << true << true << ServiceStatus::enabled;
        QTest::newRow("enabled but stopped") << u"enabled"_qs << false << true << ServiceStatus::notRegistered;
        QTest::newRow("enabled, running, written for another path")
            << u"enabled"_qs << true << false << ServiceStatus::notRegistered;
        QTest::newRow("disabled") << u"disabled"_qs << true << true << ServiceStatus::notRegistered;
        QTest::newRow("masked") << u"masked"_qs << true << true << ServiceStatus::notRegistered;
        QTest::newRow("runtime only") << u"enabled-runtime"_qs << true << true << ServiceStatus::notRegistered;
        // An empty state skips the override below, so the remembered-state body raises
        // FileNotFound for the timer.
        QTest::newRow("no such file") << QString() << false << true << ServiceStatus::notRegistered;
    }

    void statusFollowsFileStateActivityAndText() {
        QFETCH(QString, state);
        QFETCH(bool, started);
        QFETCH(bool, unitsCurrent);
        QFETCH(ServiceStatus, status);
        startUserManager();
        // Replaces the remembered-state GetUnitFileState with a fixed answer, so the row's state
        // holds without any enable call.
        if (!state.isEmpty())
            addMethod(u"GetUnitFileState"_qs, u"s"_qs, u"s"_qs, u"ret = '%1'"_qs.arg(state));
        // Activates the mock timer directly, without registering.
        if (started)
            QCOMPARE(
                callMethod(dbus_.connection(), systemd, systemdPath, manager, u"StartUnit"_qs, {timer, u"replace"_qs})
                    .errorMessage(),
                QString());
        // Text written for /old/w differs from what an instance built with /w writes, which makes
        // the units stale.
        QVERIFY(TestFiles::write(unitPath(service), LinuxServiceManagement::serviceUnitText(
                                                        unitsCurrent ? u"/w"_qs : u"/old/w"_qs, u"/l"_qs)));
        QVERIFY(TestFiles::write(unitPath(timer), LinuxServiceManagement::timerUnitText(service)));
        LinuxServiceManagement services(u"/w"_qs, u"/l"_qs, u"/a"_qs, dbus_.connection());
        // A fresh instance for /w and /l judges the manager state and the files prepared above.
        QCOMPARE(services.agentService(definition)->status(), status);
    }

    // A timer that is enabled but stopped, with units written for an earlier place of the watchdog: registering
    // writes them anew, reloads, and starts the timer again.
    void registerRepairsAStoppedTimerWithStaleUnits() {
        startUserManager();
        QVERIFY(TestFiles::write(unitPath(service), LinuxServiceManagement::serviceUnitText(u"/old/w"_qs, u"/l"_qs)));
        QVERIFY(TestFiles::write(unitPath(timer), LinuxServiceManagement::timerUnitText(service)));
        // A fixed 'enabled', so that the stopped timer and the stale text are the only reasons the
        // status is notRegistered.
        addMethod(u"GetUnitFileState"_qs, u"s"_qs, u"s"_qs, u"ret = 'enabled'"_qs);
        LinuxServiceManagement services(u"/w"_qs, u"/l"_qs, u"/a"_qs, dbus_.connection());
        const std::unique_ptr<ServiceRegistration> agent = services.agentService(definition);
        QCOMPARE(agent->status(), ServiceStatus::notRegistered);

        QVERIFY(agent->registerService().ok());
        QCOMPARE(TestFiles::read(unitPath(service)), LinuxServiceManagement::serviceUnitText(u"/w"_qs, u"/l"_qs));
        // The filter ignores any other calls the repair makes and checks only that these three
        // happen, in this order.
        QCOMPARE(methodNames(mockCalls(dbus_.connection(), systemd, systemdPath), getUnitFileStateMethod)
                     .filter(QRegularExpression(u"^(Reload|EnableUnitFiles|StartUnit)$"_qs)),
                 (QStringList{u"Reload"_qs, u"EnableUnitFiles"_qs, u"StartUnit"_qs}));
        QCOMPARE(agent->status(), ServiceStatus::enabled);
    }

    void statusWithoutUserManagerIsNotFound() {
        // Without startUserManager nobody owns the systemd name on the fixture bus.
        LinuxServiceManagement onBus(u"/w"_qs, u"/l"_qs, u"/a"_qs, dbus_.connection());
        QCOMPARE(onBus.agentService(definition)->status(), ServiceStatus::notFound);
        // A connection to a socket path that does not exist, so every call on it fails; status
        // still reads notFound and registering fails.
        LinuxServiceManagement noBus(u"/w"_qs, u"/l"_qs, u"/a"_qs,
                                     QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_qs, u"nowhere"_qs));
        QCOMPARE(noBus.agentService(definition)->status(), ServiceStatus::notFound);
        QVERIFY(!noBus.agentService(definition)->registerService().ok());
    }

    // A session without a user manager (no systemd, or a login that did not start one): the bus may even list the
    // manager as activatable with a placeholder that fails, as Debian's session bus does. Closed-lid mode then says
    // why it cannot run, and leaves no unit files behind.
    void withoutUserManagerNothingIsWritten_data() {
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("nobody answers") << false;
        QTest::newRow("an activatable placeholder that fails") << true;
    }
    void withoutUserManagerNothingIsWritten() {
        QFETCH(bool, placeholder);
        // A bus of its own, so that each row can start it with or without a service directory for
        // activation.
        PrivateBus bus;
        const QString services = dir_->filePath(u"services"_qs);
        QVERIFY(QDir().mkpath(services));
        // An activation file whose Exec fails at once; the bus sees it only in the placeholder
        // row.
        QVERIFY(TestFiles::write(services + u"/org.freedesktop.systemd1.service"_qs,
                                 "[D-BUS Service]\nName=org.freedesktop.systemd1\nExec=/bin/false\n"));
        // start gets the directory in the placeholder row and an empty string otherwise.
        QCOMPARE(bus.start(placeholder ? services : QString()), QString());
        LinuxServiceManagement services_(u"/usr/bin/CorvaneWatchdog"_qs, u"/l"_qs, u"/a"_qs,
                                         bus.connect(u"no-manager"_qs));
        const std::unique_ptr<ServiceRegistration> agent = services_.agentService(definition);
        QCOMPARE(agent->status(), ServiceStatus::notFound);
        const Status registered = agent->registerService();
        QVERIFY(!registered.ok());
        // The error names the missing systemd user manager, so the user learns why closed-lid mode
        // cannot run.
        QVERIFY2(registered.error().description.contains(u"systemd user manager"_qs),
                 qPrintable(registered.error().description));
        QVERIFY(!QFile::exists(unitPath(service)));
        QVERIFY(!QFile::exists(unitPath(timer)));
    }

    void refusedEnableStopsTheRegistration() {
        startUserManager();
        // An EnableUnitFiles that always fails with systemd's masked-unit error.
        addMethod(u"EnableUnitFiles"_qs, u"asbb"_qs, u"ba(sss)"_qs,
                  u"raise dbus.exceptions.DBusException('Unit file is masked.', "
                  u"name='org.freedesktop.systemd1.UnitMasked')"_qs);
        LinuxServiceManagement services(u"/usr/libexec/CorvaneWatchdog"_qs, u"/l"_qs, u"/a"_qs, dbus_.connection());
        const Status registered = services.agentService(definition)->registerService();
        QVERIFY(!registered.ok());
        // The D-Bus error name becomes the domain, and its message shows up in the description.
        QCOMPARE(registered.error().domain, u"org.freedesktop.systemd1.UnitMasked"_qs);
        QVERIFY(registered.error().description.contains(u"Unit file is masked."_qs));
        // Registration stops at the refused enable: there is no StartUnit after it.
        QCOMPARE(methodNames(mockCalls(dbus_.connection(), systemd, systemdPath), getUnitFileStateMethod),
                 (QStringList{u"Reload"_qs, u"EnableUnitFiles"_qs}));
    }

    void unusableWatchdogPathIsRefusedBeforeAnythingIsWritten() {
        startUserManager();
        // A path with an apostrophe is refused; no file is written and the call log stays empty,
        // not even a GetUnitFileState read.
        LinuxServiceManagement services(u"/home/o'neil/CorvaneWatchdog"_qs, u"/l"_qs, u"/a"_qs, dbus_.connection());
        QVERIFY(!services.agentService(definition)->registerService().ok());
        QVERIFY(!QFile::exists(unitPath(service)));
        QVERIFY(mockCalls(dbus_.connection(), systemd, systemdPath).isEmpty());
    }

    void systemdLoadsTheWrittenUnits() {
        const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_qs);
        // Without the tool there is nothing to check the files with, so the test is skipped
        // instead of failing.
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed");
        startUserManager();
        // A path with the characters that need quoting; systemd-analyze checks that the executable exists.
        const QString watchdog = dir_->filePath(u"Corvane Website 100%/bin $HOME/CorvaneWatchdog"_qs);
        QVERIFY(QDir().mkpath(QFileInfo(watchdog).path()));
        QVERIFY(QFile::copy(u"/bin/true"_qs, watchdog));
        QVERIFY(QFile::setPermissions(watchdog, QFile::ReadOwner | QFile::ExeOwner));
        // The lease path adds a double quote and a backslash to the characters the watchdog path
        // already holds.
        LinuxServiceManagement services(watchdog, dir_->filePath(u"lease \"x\"\\y"_qs), u"/a"_qs, dbus_.connection());
        QVERIFY(services.agentService(definition)->registerService().ok());

        QProcess verify;
        // The unit directory is the working directory, so the ./ arguments name the files just
        // written.
        verify.setWorkingDirectory(LinuxServiceManagement::userUnitDirectory());
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {u"verify"_qs, u"--man=no"_qs, u"./"_qs + service, u"./"_qs + timer});
        // Waits up to 120 seconds; verify can be slow on a loaded machine.
        QVERIFY(verify.waitForFinished(120000));
        const QByteArray output = verify.readAll();
        // On failure the merged stdout and stderr are shown as the message.
        QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, output.constData());
    }

private:
    // The same place that XDG_CONFIG_HOME, set in init, leads the code under test to.
    QString unitPath(const QString& unit) const { return dir_->filePath(u"config/systemd/user/"_qs + unit); }

    void startUserManager() {
        mock_ = std::make_unique<DBusMock>();
        // Loads the mock's systemd template on the fixture bus under the systemd name.
        QCOMPARE(mock_->start(dbus_.bus(), false, {u"-t"_qs, u"systemd"_qs}, systemd), QString());
        // Reload does nothing and takes no arguments; it exists so that the call is logged.
        addMethod(u"Reload"_qs, u""_qs, u""_qs, u""_qs);
        addMethod(u"GetUnitFileState"_qs, u"s"_qs, u"s"_qs, getUnitFileState);
        addMethod(u"EnableUnitFiles"_qs, u"asbb"_qs, u"ba(sss)"_qs, enableUnitFiles);
        addMethod(u"DisableUnitFiles"_qs, u"asb"_qs, u"a(sss)"_qs, disableUnitFiles);
        // The template's StartUnit and StopUnit work on units it knows.
        QCOMPARE(callMock(dbus_.connection(), systemd, systemdPath, u"AddMockUnit"_qs, {timer}).errorMessage(),
                 QString());
        // Without this the log would start with the setup's calls instead of being empty.
        QCOMPARE(callMock(dbus_.connection(), systemd, systemdPath, u"ClearCalls"_qs).errorMessage(), QString());
    }

    void addMethod(const QString& name, const QString& in, const QString& out, const QString& code) {
        // AddMethod puts a Python body on the Manager interface; the tests rely on a second
        // AddMethod for the same name replacing the first.
        QCOMPARE(callMock(dbus_.connection(), systemd, systemdPath, u"AddMethod"_qs, {manager, name, in, out, code})
                     .errorMessage(),
                 QString());
    }

    // The session bus shared by all tests.
    PrivateBusFixture dbus_;
    // Reset in cleanup, so the next test starts with no manager until it calls startUserManager.
    std::unique_ptr<DBusMock> mock_;
    // Per-test directory holding the config home and, in some tests, a bus service directory.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EnvironmentOverride> configHome_;
};

QTEST_GUILESS_MAIN(LinuxServiceManagementTest)
#include "LinuxServiceManagementTest.moc"
