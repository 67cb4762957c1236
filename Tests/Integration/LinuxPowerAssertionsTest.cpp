/*
 * Checks how LinuxPowerAssertions takes and gives back each kind of assertion against mock
 * services on a private session bus and a private system bus: two screen savers, the GNOME session
 * manager and logind, whose method bodies are Python snippets. Each test starts only the doubles
 * it needs, builds its assertions through make() and calls create and release. It then reads what
 * each double was called with, or logind's ListInhibitors. Around these calls it counts the
 * process's open descriptors to catch leaks, watches the disk-activity file, and uses
 * observeProviders and lostReason to follow providers that stop and start again. The buses start
 * once per run, init opens fresh connections for each test, and cleanup stops every double.
 */
#include "LinuxPowerAssertions.h"
#include "DBusDoubles.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Bus names and object paths the assertions call; each double below takes the same name and path,
// so the calls land on it.
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString sessionManager = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString xfceScreenSaver = QStringLiteral("org.xfce.ScreenSaver");
const QString xfceScreenSaverPath = QStringLiteral("/org/xfce/ScreenSaver");
// Passed to every create and expected back as the first argument each service receives.
const QString applicationName = QStringLiteral("CorvaneWebsite");

// Each double pairs a service with the D-Bus signature of its Inhibit and the name of its release
// call, which the interfaces spell differently: UnInhibit for the screen savers, Uninhibit for the
// session manager, whose Inhibit also takes a window and flags.
const InhibitorDouble screenSaverDouble{screenSaver, screenSaverPath, u"ss"_qs, u"UnInhibit"_qs};
const InhibitorDouble xfceScreenSaverDouble{xfceScreenSaver, xfceScreenSaverPath, u"ss"_qs, u"UnInhibit"_qs};
const InhibitorDouble sessionManagerDouble{sessionManager, sessionManagerPath, u"susu"_qs, u"Uninhibit"_qs};

// Counts the process's open file descriptors by listing /proc/self/fd; a count taken before and
// one taken after show whether released or failed assertions closed what they opened, logind's
// lock descriptor among them.
int openDescriptors() {
    return int(QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

// Each case builds its own LinuxPowerAssertions over the shared private buses, and a service whose
// double was not started is simply absent from the bus.
class LinuxPowerAssertionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The display's last resort, the X server's own saver, is not what these cases look at.
        qunsetenv("DISPLAY");
        // The buses live for the whole run; doubles come and go with each test.
        QCOMPARE(sessionBus_.start(), QString());
        QCOMPARE(systemBus_.start(), QString());
    }

    void init() {
        // Qt returns the existing connection when a name is reused, so the counter gives each test
        // connections of its own; the increment must come here, before the system name reads
        // round_.
        session_ = std::make_unique<QDBusConnection>(sessionBus_.connect(QStringLiteral("session-%1").arg(++round_)));
        system_ = std::make_unique<QDBusConnection>(systemBus_.connect(QStringLiteral("system-%1").arg(round_)));
        QVERIFY(session_->isConnected());
        QVERIFY(system_->isConnected());
        QVERIFY(dataDir_.isValid());
    }

    // Runs after every test, so the cases that expect serviceUnavailable find no double left on
    // either bus.
    void cleanup() {
        // Stopped by process id; every test starts the doubles it needs afresh.
        screenSaverMock_.reset();
        xfceScreenSaverMock_.reset();
        sessionManagerMock_.reset();
        logindMock_.reset();
    }

    // One display assertion through create, release and a second release, with a screen saver and
    // a session manager both running.
    void displayUsesTheScreenSaverAndUninhibitsItsCookie() {
        startScreenSaver(QStringLiteral("ret = dbus.UInt32(4711)"));
        startSessionManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);
        QVERIFY(created.identifier != 0);

        QList<MockCall> calls = mockCalls(*session_, screenSaver, screenSaverPath);
        QCOMPARE(methodNames(calls), QStringList{u"Inhibit"_qs});
        QCOMPARE(calls.at(0).arguments.value(0).toString(), applicationName);
        // The second argument is the reason; only its presence is checked, not its wording.
        QVERIFY(!calls.at(0).arguments.value(1).toString().isEmpty());
        // The session manager is only the fallback for the display.
        QVERIFY(mockCalls(*session_, sessionManager, sessionManagerPath).isEmpty());

        assertions.release(created.identifier);
        calls = mockCalls(*session_, screenSaver, screenSaverPath);
        QCOMPARE(methodNames(calls), (QStringList{u"Inhibit"_qs, u"UnInhibit"_qs}));
        // The release hands back 4711, the cookie the double's Inhibit returned.
        QCOMPARE(calls.at(1).arguments.value(0).toUInt(), 4711u);

        // A second release of the same identifier is ignored.
        assertions.release(created.identifier);
        // Still two calls: the repeated release reached no service.
        QCOMPARE(mockCalls(*session_, screenSaver, screenSaverPath).size(), 2);
    }

    void displayAsksEveryScreenSaverThatRuns_data() {
        QTest::addColumn<bool>("freedesktop");
        QTest::addColumn<bool>("xfce");
        QTest::newRow("org.freedesktop.ScreenSaver") << true << false;
        QTest::newRow("xfce4-screensaver") << false << true;
        QTest::newRow("both") << true << true;
    }

    void displayAsksEveryScreenSaverThatRuns() {
        QFETCH(bool, freedesktop);
        QFETCH(bool, xfce);
        if (freedesktop)
            startScreenSaver(u"ret = dbus.UInt32(4711)"_qs);
        if (xfce)
            startXfceScreenSaver(u"ret = dbus.UInt32(815)"_qs);
        startSessionManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);

        // Each saver blanks by its own clock: each that runs is asked, and each gets its own cookie back.
        const auto expect = [](bool runs, const QStringList& names) { return runs ? names : QStringList(); };
        // Each tuple names a saver, whether this row started it and the cookie its double returns;
        // a saver that was not started must have seen no call at all.
        for (const auto& [service, path, runs, cookie] :
             {std::tuple{screenSaver, screenSaverPath, freedesktop, 4711u},
              std::tuple{xfceScreenSaver, xfceScreenSaverPath, xfce, 815u}}) {
            const QList<MockCall> calls = mockCalls(*session_, service, path);
            QCOMPARE(methodNames(calls), expect(runs, {u"Inhibit"_qs}));
            if (runs)
                QCOMPARE(calls.at(0).arguments.value(0).toString(), applicationName);
        }
        // GNOME's idle flag stands in only where no screen saver runs.
        QVERIFY(mockCalls(*session_, sessionManager, sessionManagerPath).isEmpty());

        assertions.release(created.identifier);
        // Each saver gets its own cookie back at release, 4711 and 815, never the other's.
        if (freedesktop)
            QCOMPARE(mockCalls(*session_, screenSaver, screenSaverPath).value(1).arguments,
                     QVariantList{QVariant(4711u)});
        if (xfce)
            QCOMPARE(mockCalls(*session_, xfceScreenSaver, xfceScreenSaverPath).value(1).arguments,
                     QVariantList{QVariant(815u)});
    }

    void noServiceIsStartedToBeAsked() {
        // Services installed for another desktop (xfce4-screensaver's is activatable) must not start on our
        // account: each file here would start a program that leaves a mark.
        QTemporaryDir services;
        QVERIFY(services.isValid());
        const QStringList names{screenSaver, xfceScreenSaver, u"org.xfce.PowerManager"_qs, sessionManager};
        for (const QString& name : names)
            QVERIFY(TestFiles::write(services.filePath(name + u".service"_qs),
                                     QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/touch %2\n")
                                         .arg(name, services.filePath(name + u".started"_qs))
                                         .toUtf8()));
        // A bus of its own whose service directory holds these files, so each name is activatable
        // here while nothing owns it.
        PrivateBus activating;
        QCOMPARE(activating.start(services.path()), QString());
        const QDBusConnection bus = activating.connect(u"activating"_qs);
        {
            // One connection serves as session and system bus alike; no name is owned on it, so
            // both types are expected to fail.
            LinuxPowerAssertions assertions(bus, bus, dataDir_.filePath(u"disk-activity"_qs));
            QCOMPARE(assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName).code,
                     std::int32_t(LinuxPowerAssertions::serviceUnavailable));
            QCOMPARE(assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName).code,
                     std::int32_t(LinuxPowerAssertions::serviceUnavailable));
        }
        // The assertions were destroyed at the end of the block, so nothing of theirs can still
        // activate a name when the files are checked below.
        QDBusConnection::disconnectFromBus(u"activating"_qs);
        // The bus starts an activated program before it answers the call that asked for it.
        QCOMPARE(QDir(services.path()).entryList({u"*.started"_qs}), QStringList());
    }

    // Both rows leave the display without a serving screen saver: none on the bus, or one that
    // refuses with AccessDenied.
    void displayFallsBackToTheSessionManager_data() {
        QTest::addColumn<QString>("screenSaverCode");
        QTest::newRow("no screen saver") << QString();
        QTest::newRow("screen saver refuses")
            << u"raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.AccessDenied')"_qs;
    }

    void displayFallsBackToTheSessionManager() {
        QFETCH(QString, screenSaverCode);
        if (!screenSaverCode.isEmpty())
            startScreenSaver(screenSaverCode);
        startSessionManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);

        // The session manager's Inhibit takes application, window, reason and flags, in that
        // order.
        QList<MockCall> calls = mockCalls(*session_, sessionManager, sessionManagerPath);
        QCOMPARE(methodNames(calls), QStringList{u"Inhibit"_qs});
        QCOMPARE(calls.at(0).arguments.value(0).toString(), applicationName);
        // No window is given: 0 in the second argument.
        QCOMPARE(calls.at(0).arguments.value(1).toUInt(), 0u);
        // 8 is the session manager's idle flag, and it is the only one set.
        QCOMPARE(calls.at(0).arguments.value(3).toUInt(), 8u);

        assertions.release(created.identifier);
        calls = mockCalls(*session_, sessionManager, sessionManagerPath);
        QCOMPARE(methodNames(calls), (QStringList{u"Inhibit"_qs, u"Uninhibit"_qs}));
        // Uninhibit gets 9, the cookie that startSessionManager's double returns.
        QCOMPARE(calls.at(1).arguments.value(0).toUInt(), 9u);
    }

    void systemTakesALogindIdleLockOwnedByTheApplication() {
        startLogind();
        // Counted after logind starts, so only what the assertions open can change the count.
        const int descriptorsBefore = openDescriptors();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);

        const QVariantList inhibitors = listInhibitors();
        QCOMPARE(inhibitors.size(), 1);
        const QVariantList inhibitor = inhibitors.at(0).toList();
        // Each logind inhibitor lists what, who, why and mode first; the lock must be an idle lock
        // in block mode, under the application's name and with some reason.
        QCOMPARE(inhibitor.value(0).toString(), u"idle"_qs);
        QCOMPARE(inhibitor.value(1).toString(), applicationName);
        QVERIFY(!inhibitor.value(2).toString().isEmpty());
        QCOMPARE(inhibitor.value(3).toString(), u"block"_qs);

        assertions.release(created.identifier);
        // logind drops the lock when the last copy of its descriptor closes, which it notices on its own time.
        QTRY_VERIFY_WITH_TIMEOUT(listInhibitors().isEmpty(), 30000);
        // The lock's descriptor is closed in this process as well, not only given up by logind.
        QCOMPARE(openDescriptors(), descriptorsBefore);
    }

    // A system assertion takes the logind lock and also sets the session manager's idle flag (8),
    // and gives both back on release.
    void systemAlsoSetsTheSessionManagersIdleFlag() {
        startLogind();
        startSessionManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);
        QCOMPARE(listInhibitors().size(), 1);
        QList<MockCall> calls = mockCalls(*session_, sessionManager, sessionManagerPath);
        QCOMPARE(methodNames(calls), QStringList{u"Inhibit"_qs});
        QCOMPARE(calls.at(0).arguments.value(3).toUInt(), 8u);

        assertions.release(created.identifier);
        QCOMPARE(methodNames(mockCalls(*session_, sessionManager, sessionManagerPath)),
                 (QStringList{u"Inhibit"_qs, u"Uninhibit"_qs}));
        QTRY_VERIFY_WITH_TIMEOUT(listInhibitors().isEmpty(), 30000);
    }

    // Without logind, the session manager's flag alone holds the system, and creation still
    // returns 0.
    void systemHeldByTheSessionManagerAloneWithoutLogind() {
        startSessionManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);
        assertions.release(created.identifier);
        QCOMPARE(methodNames(mockCalls(*session_, sessionManager, sessionManagerPath)),
                 (QStringList{u"Inhibit"_qs, u"Uninhibit"_qs}));
    }

    // The serviceUnavailable rows run after cleanup has stopped every double; the noBus rows point
    // both connections at a bus that does not exist; the unknown type fails before any bus is
    // asked.
    void failuresGiveANonZeroCodeAndLeakNothing_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("code");
        QTest::newRow("display, no service")
            << u"PreventUserIdleDisplaySleep"_qs << true << int(LinuxPowerAssertions::serviceUnavailable);
        QTest::newRow("system, no service")
            << u"PreventUserIdleSystemSleep"_qs << true << int(LinuxPowerAssertions::serviceUnavailable);
        QTest::newRow("display, no bus") << u"PreventUserIdleDisplaySleep"_qs << false
                                         << int(LinuxPowerAssertions::noBus);
        QTest::newRow("system, no bus") << u"PreventUserIdleSystemSleep"_qs << false
                                        << int(LinuxPowerAssertions::noBus);
        QTest::newRow("unknown type") << u"PreventSystemSleep"_qs << true << int(LinuxPowerAssertions::unknownType);
    }

    void failuresGiveANonZeroCodeAndLeakNothing() {
        QFETCH(QString, type);
        QFETCH(bool, connected);
        QFETCH(int, code);
        // Counted before the failing connection is made, so that connection's resources must also
        // be gone by the final check.
        const int descriptorsBefore = openDescriptors();
        {
            // The socket path does not exist, so this connection never connects.
            const QDBusConnection nowhere =
                QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_qs, u"nowhere"_qs);
            LinuxPowerAssertions assertions(connected ? *session_ : nowhere, connected ? *system_ : nowhere,
                                            dataDir_.filePath(u"disk-activity"_qs));
            const AssertionCreation created = assertions.create(type, 255, applicationName);
            QCOMPARE(created.code, code);
            // The bus says why, in its own words, wherever a bus was asked.
            if (code != LinuxPowerAssertions::unknownType)
                QVERIFY2(!created.reason.isEmpty(), qPrintable(QTest::currentDataTag()));
        }
        // Drops Qt's record of the named connection, so its resources go before the descriptors
        // are counted.
        QDBusConnection::disconnectFromBus(u"nowhere"_qs);
        QCOMPARE(openDescriptors(), descriptorsBefore);
    }

    void refusalsAreFailures() {
        startLogind();
        // logind's Inhibit now raises AccessDenied with the text denied; the reply only shows that
        // the method was added.
        QVERIFY(callMock(*system_, logind, logindPath, u"AddMethod"_qs,
                         {u"org.freedesktop.login1.Manager"_qs, u"Inhibit"_qs, u"ssss"_qs, u"h"_qs,
                          u"raise dbus.exceptions.DBusException('denied', "
                          u"name='org.freedesktop.DBus.Error.AccessDenied')"_qs})
                    .type() == QDBusMessage::ReplyMessage);
        // The screen saver refuses with a plain Failed error and another text, so each reason
        // below can be told apart.
        startScreenSaver(u"raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.Failed')"_qs);
        // Counted after the doubles start, so only the refused assertions could change it.
        const int descriptorsBefore = openDescriptors();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation system = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
        QCOMPARE(system.code, std::int32_t(LinuxPowerAssertions::refused));
        // The refusing service's own words come back with the code, not a missing service's.
        QCOMPARE(system.reason, u"denied"_qs);
        const AssertionCreation display = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        QCOMPARE(display.code, std::int32_t(LinuxPowerAssertions::refused));
        QCOMPARE(display.reason, u"no"_qs);
        // A refusal leaves no descriptor open.
        QCOMPARE(openDescriptors(), descriptorsBefore);
    }

    void diskIsTouchedWhileHeldAndLeftAloneAfterwards() {
        // The nested directories do not exist yet; the file being there right after create shows
        // they were made.
        const QString path = dataDir_.filePath(u"nested/data/disk-activity"_qs);
        // 20ms is passed as the last argument; the file is then expected to change within the
        // retry below and, once released, to stay the same for 200ms, ten times that span.
        LinuxPowerAssertions assertions(*session_, *system_, path, 20ms);
        const AssertionCreation created = assertions.create(u"PreventDiskIdle"_qs, 255, applicationName);
        QCOMPARE(created.code, 0);
        QVERIFY(QFileInfo::exists(path));

        const QByteArray first = TestFiles::read(path);
        // Polls until the content differs from the first read.
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(path) != first, 30000);

        assertions.release(created.identifier);
        const QByteArray last = TestFiles::read(path);
        QTest::qWait(200);
        QCOMPARE(TestFiles::read(path), last);
    }

    void diskFailsWhenTheFileCannotBeWritten() {
        // A regular file as parent directory fails even for root.
        const QString blocker = dataDir_.filePath(u"blocker"_qs);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path's parent is that regular file, so the directory cannot be made.
        LinuxPowerAssertions assertions(*session_, *system_, blocker + u"/disk-activity"_qs, 20ms);
        const AssertionCreation created = assertions.create(u"PreventDiskIdle"_qs, 255, applicationName);
        QCOMPARE(created.code, std::int32_t(LinuxPowerAssertions::diskWriteFailed));
        // The reason must name the path that blocked the write.
        QVERIFY2(created.reason.contains(blocker), qPrintable(created.reason));
    }

    void identifiersAreDistinctAndDestructionReleasesAll() {
        startLogind();
        // Cookie 5 for the display and a logind lock for the system; the disk assertion needs no
        // service.
        startScreenSaver(QStringLiteral("ret = dbus.UInt32(5)"));
        {
            LinuxPowerAssertions assertions = make();
            const AssertionCreation display =
                assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
            const AssertionCreation system = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
            const AssertionCreation disk = assertions.create(u"PreventDiskIdle"_qs, 255, applicationName);
            QCOMPARE(display.code, 0);
            QCOMPARE(system.code, 0);
            QCOMPARE(disk.code, 0);
            QVERIFY(display.identifier != 0 && system.identifier != 0 && disk.identifier != 0);
            QVERIFY(display.identifier != system.identifier && system.identifier != disk.identifier &&
                    display.identifier != disk.identifier);
            // An identifier never handed out is ignored: logind still holds the one lock.
            assertions.release(987654);
            QCOMPARE(listInhibitors().size(), 1);
        }
        // Destruction at the end of the block released the display: its cookie went back with
        // UnInhibit.
        QCOMPARE(methodNames(mockCalls(*session_, screenSaver, screenSaverPath)),
                 (QStringList{u"Inhibit"_qs, u"UnInhibit"_qs}));
        // logind's lock goes too, once logind notices its descriptor closed.
        QTRY_VERIFY_WITH_TIMEOUT(listInhibitors().isEmpty(), 30000);
    }

    void providersAreFollowedAsTheyComeAndGo() {
        // The screen saver double comes from the template file rather than an Inhibit body, and is
        // started again from it below.
        startScreenSaverService();
        startLogind();
        LinuxPowerAssertions assertions = make();
        int news = 0;
        // The callback runs when the assertions report a change among providers; news counts those
        // reports.
        assertions.observeProviders([&news] { ++news; });
        const AssertionCreation display = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        const AssertionCreation system = assertions.create(u"PreventUserIdleSystemSleep"_qs, 255, applicationName);
        QCOMPARE(display.code, 0);
        QCOMPARE(system.code, 0);
        QCOMPARE(listInhibitors().size(), 1);

        // The screen saver goes: the display is held by nothing, and says so; the idle lock is untouched.
        screenSaverMock_.reset();
        QTRY_VERIFY(assertions.lostReason(display.identifier).has_value());
        QVERIFY(!assertions.lostReason(display.identifier)->isEmpty());
        QVERIFY(!assertions.lostReason(system.identifier));
        QTRY_VERIFY(news > 0);

        // It comes back: the new owner is asked at once, and the display is held again.
        news = 0;
        startScreenSaverService();
        // The restarted double starts with an empty call record, so a single Inhibit shows that
        // the new owner was asked.
        QTRY_COMPARE(methodNames(mockCalls(*session_, screenSaver, screenSaverPath)), QStringList{u"Inhibit"_qs});
        QTRY_VERIFY(!assertions.lostReason(display.identifier));
        QTRY_VERIFY(news > 0);

        // logind restarts: its new instance holds a lock of ours again.
        logindMock_.reset();
        // Resetting logindMock_ stops logind, and the system assertion then reports a lost reason.
        QTRY_VERIFY(assertions.lostReason(system.identifier).has_value());
        startLogind();
        QTRY_COMPARE(listInhibitors().size(), 1);
        QVERIFY(!assertions.lostReason(system.identifier));

        // Released, the assertion gives back what the current owners hold.
        assertions.release(display.identifier);
        // UnInhibit reaches the restarted screen saver, not the one that was stopped.
        QCOMPARE(methodNames(mockCalls(*session_, screenSaver, screenSaverPath)),
                 (QStringList{u"Inhibit"_qs, u"UnInhibit"_qs}));
    }

    void aProviderIsAskedAgainUntilItServes_data() {
        QTest::addColumn<bool>("startsFirst");
        QTest::newRow("starting when the assertion is made") << true;
        QTest::newRow("starting while it is held") << false;
    }

    void aProviderIsAskedAgainUntilItServes() {
        QFETCH(bool, startsFirst);
        // A program that is starting owns its name a while before it exports its inhibitor; meanwhile another
        // screen saver holds the display.
        startXfceScreenSaver(u"ret = dbus.UInt32(3)"_qs);
        // Owns the screen saver name with only a service, path and interface given and no Inhibit
        // method yet, so asking it fails.
        const auto startWithoutInhibitor = [&] {
            screenSaverMock_ = std::make_unique<DBusMock>();
            QCOMPARE(
                screenSaverMock_->start(sessionBus_, false, {screenSaver, screenSaverPath, screenSaver}, screenSaver),
                QString());
        };
        // Started before the assertions follow the bus, it brings them no news of its coming.
        if (startsFirst)
            startWithoutInhibitor();
        LinuxPowerAssertions assertions = make();
        int news = 0;
        assertions.observeProviders([&news] { ++news; });
        const AssertionCreation display = assertions.create(u"PreventUserIdleDisplaySleep"_qs, 255, applicationName);
        QCOMPARE(display.code, 0);
        if (!startsFirst) {
            startWithoutInhibitor();
            // Its name's new owner has been asked, and had nothing to answer with.
            QTRY_VERIFY(news > 0);
        }

        // Now Inhibit exists and returns 5; the name's owner does not change here, so only the
        // assertions asking again can bring the Inhibit call below.
        QCOMPARE(addInhibitorMethods(*session_, screenSaverDouble, u"ret = dbus.UInt32(5)"_qs), QString());
        QTRY_COMPARE(methodNames(mockCalls(*session_, screenSaver, screenSaverPath)), QStringList{u"Inhibit"_qs});
        // The display never counted as lost: the xfce saver held it meanwhile.
        QVERIFY(!assertions.lostReason(display.identifier));
        assertions.release(display.identifier);
        QCOMPARE(methodNames(mockCalls(*session_, screenSaver, screenSaverPath)),
                 (QStringList{u"Inhibit"_qs, u"UnInhibit"_qs}));
    }

private:
    // Starts the screen saver double from the template file named by CORVANE_SCREENSAVER_TEMPLATE
    // instead of from an Inhibit body.
    void startScreenSaverService() {
        screenSaverMock_ = std::make_unique<DBusMock>();
        QCOMPARE(screenSaverMock_->start(sessionBus_, false,
                                         {u"--template"_qs, QStringLiteral(CORVANE_SCREENSAVER_TEMPLATE)}, screenSaver),
                 QString());
    }

    LinuxPowerAssertions make() const {
        return LinuxPowerAssertions(*session_, *system_, dataDir_.filePath(u"disk-activity"_qs));
    }

    // Asks the mock logind for its inhibitors; a failed call yields a one-item list holding the
    // error, so an isEmpty wait cannot pass on it and the message shows when a comparison fails.
    QVariantList listInhibitors() const {
        const QDBusMessage reply =
            callMethod(*system_, logind, logindPath, u"org.freedesktop.login1.Manager"_qs, u"ListInhibitors"_qs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {QStringLiteral("no answer: ") + reply.errorMessage()};
        return plainDBusValue(reply.arguments().constFirst()).toList();
    }

    // inhibitCode is the Python body of the double's Inhibit: a ret with the cookie to return, or
    // a raise that refuses.
    void startScreenSaver(const QString& inhibitCode) {
        screenSaverMock_ = std::make_unique<DBusMock>();
        QCOMPARE(startInhibitorDouble(*screenSaverMock_, sessionBus_, *session_, screenSaverDouble, inhibitCode),
                 QString());
    }

    void startXfceScreenSaver(const QString& inhibitCode) {
        xfceScreenSaverMock_ = std::make_unique<DBusMock>();
        QCOMPARE(
            startInhibitorDouble(*xfceScreenSaverMock_, sessionBus_, *session_, xfceScreenSaverDouble, inhibitCode),
            QString());
    }

    void startSessionManager() {
        sessionManagerMock_ = std::make_unique<DBusMock>();
        QCOMPARE(startInhibitorDouble(*sessionManagerMock_, sessionBus_, *session_, sessionManagerDouble,
                                      u"ret = dbus.UInt32(9)"_qs),
                 QString());
    }

    // logind from the mock's logind template on the system bus; a test that needs a refusing
    // Inhibit adds it afterwards.
    void startLogind() {
        logindMock_ = std::make_unique<DBusMock>();
        QCOMPARE(logindMock_->start(systemBus_, true, {u"-t"_qs, u"logind"_qs}, logind), QString());
    }

    PrivateBus sessionBus_;
    PrivateBus systemBus_;
    std::unique_ptr<QDBusConnection> session_;
    // Both connections are remade in init under fresh names.
    std::unique_ptr<QDBusConnection> system_;
    std::unique_ptr<DBusMock> screenSaverMock_;
    std::unique_ptr<DBusMock> xfceScreenSaverMock_;
    std::unique_ptr<DBusMock> sessionManagerMock_;
    std::unique_ptr<DBusMock> logindMock_;
    // Holds the disk-activity files that make() and the disk tests point at.
    QTemporaryDir dataDir_;
    // Counts the tests run so far, for the connection names.
    int round_ = 0;
};

QTEST_GUILESS_MAIN(LinuxPowerAssertionsTest)
#include "LinuxPowerAssertionsTest.moc"
