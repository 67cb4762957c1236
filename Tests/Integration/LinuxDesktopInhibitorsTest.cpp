#include "DBusDoubles.h"
#include "LinuxPowerAssertions.h"
#include "StopProcess.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Xlib's "Status" and "Bool" would hide Qt's and this system's names.
#undef Status
#undef Bool

#include <memory>
#include <optional>

#include <unistd.h>

// The display held against the screen savers and power managers X11 desktops run, each the real program on an Xvfb
// server and private buses (nothing on them is activated): xfce4-power-manager, xscreensaver with its
// xscreensaver-systemd, light-locker. xfce4-screensaver is not packaged for this system; a double stands in for its
// bus interface. What counts is each program's own view: its list of inhibitors, its log, or the X server's saver.
class LinuxDesktopInhibitorsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty())
            QSKIP("Xvfb is needed");
        QVERIFY(home_.isValid());
        server_.start(u"Xvfb"_qs, {u"-displayfd"_qs, u"1"_qs, u"-nolisten"_qs, u"tcp"_qs});
        QVERIFY(server_.waitForStarted());
        const QDeadlineTimer deadline(startDeadlineMs);
        while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() == QProcess::Running)
            server_.waitForReadyRead(100);
        const QByteArray display = ':' + server_.readLine().trimmed();
        QVERIFY2(display.size() > 1, "Xvfb printed no display number");
        qputenv("DISPLAY", display);
        x_ = XOpenDisplay(display.constData());
        QVERIFY(x_);

        QCOMPARE(sessionBus_.start(), QString());
        QCOMPARE(systemBus_.start(), QString());
        session_ = std::make_unique<QDBusConnection>(sessionBus_.connect(u"session"_qs));
        const QDBusConnection system = systemBus_.connect(u"system"_qs);
        // xscreensaver-systemd takes a sleep delay from logind; light-locker asks logind for its session.
        QCOMPARE(logind_.start(systemBus_, true, {u"-t"_qs, u"logind"_qs}, logindService), QString());
        const QDBusMessage session = callMock(system, logindService, logindPath, u"AddSession"_qs,
                                              {u"c1"_qs, u"seat0"_qs, getuid(), u"user"_qs, true});
        QCOMPARE(session.errorMessage(), QString());
        const QString sessionPath = plainDBusValue(session.arguments().value(0)).toString();
        QCOMPARE(callMock(system, logindService, logindPath, u"AddMethod"_qs,
                          {u"org.freedesktop.login1.Manager"_qs, u"GetSessionByPID"_qs, u"u"_qs, u"o"_qs,
                           QStringLiteral("ret = dbus.ObjectPath('%1')").arg(sessionPath)})
                     .errorMessage(),
                 QString());

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(u"DISPLAY"_qs, QString::fromLatin1(display));
        environment_.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, sessionBus_.address());
        environment_.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_qs, systemBus_.address());
        environment_.insert(u"HOME"_qs, home_.path());
        environment_.insert(u"XDG_CONFIG_HOME"_qs, home_.filePath(u"config"_qs));
        environment_.insert(u"XDG_CACHE_HOME"_qs, home_.filePath(u"cache"_qs));
        environment_.insert(u"GSETTINGS_BACKEND"_qs, u"memory"_qs);
        environment_.insert(u"NO_AT_BRIDGE"_qs, u"1"_qs);
        // light-locker locks through the display manager's seat; that it cannot here does not matter.
        environment_.insert(u"XDG_SESSION_PATH"_qs, u"/org/freedesktop/DisplayManager/Session0"_qs);
    }

    void cleanupTestCase() {
        session_.reset();
        QDBusConnection::disconnectFromBus(u"session"_qs);
        QDBusConnection::disconnectFromBus(u"system"_qs);
        if (x_)
            XCloseDisplay(x_);
        stopProcess(server_);
    }

    void cleanup() {
        // Newest first, by process id.
        for (auto service = services_.rbegin(); service != services_.rend(); ++service)
            stopProcess(**service);
        services_.clear();
        // A name can outlive the program that was started: xscreensaver's xscreensaver-systemd leaves after it. The
        // next case starts once every name is free, or a call of its own would reach the one leaving.
        for (const QString& name : std::exchange(busNames_, {}))
            QVERIFY2(awaitNameOwner(*session_, name, false, startDeadlineMs), qPrintable(name + u" stays taken"_qs));
        xfconfRuns_ = false;
        xfceScreenSaver_.reset();
    }

    void xServerSaverOnlyWhereNoScreenSaverRuns_data() {
        QTest::addColumn<QString>("xfceScreenSaver");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("blanks");
        // A plain X11 desktop: the X server's saver is all that blanks, and it is suspended.
        QTest::newRow("no screen saver service") << QString() << 0 << false;
        // xfce4-screensaver ignores the X server's suspended saver: only its own inhibitor holds it, and the X
        // server's saver is left alone.
        QTest::newRow("xfce4-screensaver holds it") << u"ret = dbus.UInt32(7)"_qs << 0 << true;
        QTest::newRow("xfce4-screensaver refuses")
            << u"raise dbus.exceptions.DBusException('not now', name='org.freedesktop.DBus.Error.AccessDenied')"_qs
            << int(LinuxPowerAssertions::refused) << true;
    }

    void xServerSaverOnlyWhereNoScreenSaverRuns() {
        QFETCH(QString, xfceScreenSaver);
        QFETCH(int, code);
        QFETCH(bool, blanks);
        if (!xfceScreenSaver.isEmpty()) {
            xfceScreenSaver_ = std::make_unique<DBusMock>();
            QCOMPARE(
                startInhibitorDouble(*xfceScreenSaver_, sessionBus_, *session_, xfceScreenSaverDouble, xfceScreenSaver),
                QString());
        }
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(displayType, 255, applicationName);
        QCOMPARE(created.code, code);
        QCOMPARE(blanksWhenIdle(), std::optional<bool>(blanks));
        if (!xfceScreenSaver.isEmpty())
            QCOMPARE(methodNames(mockCalls(*session_, xfceScreenSaverDouble.service, xfceScreenSaverDouble.path)),
                     QStringList{u"Inhibit"_qs});

        assertions.release(created.identifier);
        QCOMPARE(blanksWhenIdle(), std::optional<bool>(true));
        if (code == 0 && !xfceScreenSaver.isEmpty())
            QCOMPARE(mockCalls(*session_, xfceScreenSaverDouble.service, xfceScreenSaverDouble.path).value(1).arguments,
                     QVariantList{QVariant(7u)});
    }

    void xfcePowerManagerListsTheSession_data() {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("display") << QStringList{displayType} << QStringList{applicationName};
        // Its inhibitor keeps the screen on as well: idle sleep alone leaves it be.
        QTest::newRow("idle sleep alone") << QStringList{idleType} << QStringList();
        // One cookie: xfce4-power-manager 4.18 crashes when one connection gives back a second.
        QTest::newRow("display and idle sleep") << QStringList{displayType, idleType} << QStringList{applicationName};
    }

    void xfcePowerManagerListsTheSession() {
        QFETCH(QStringList, types);
        QFETCH(QStringList, listed);
        startXfcePowerManager();
        const int blanking = saverTimeout();
        QVERIFY(blanking > 0);
        LinuxPowerAssertions assertions = make();
        QList<std::uint32_t> identifiers;
        for (const QString& type : types) {
            const AssertionCreation created = assertions.create(type, 255, applicationName);
            QCOMPARE(created.code, 0);
            identifiers.append(created.identifier);
        }
        QTRY_COMPARE(powerManagerInhibitors(), listed);
        // While inhibited it turns the X server's blanking off.
        QTRY_COMPARE(saverTimeout(), listed.isEmpty() ? blanking : 0);

        for (const std::uint32_t identifier : identifiers)
            assertions.release(identifier);
        QTRY_COMPARE(powerManagerInhibitors(), QStringList());
        QTRY_COMPARE(saverTimeout(), blanking);
        QCOMPARE(services_.back()->state(), QProcess::Running);
    }

    void xfcePowerManagerRestartIsFollowed() {
        startXfcePowerManager();
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(displayType, 255, applicationName);
        QCOMPARE(created.code, 0);
        QTRY_COMPARE(powerManagerInhibitors(), QStringList{applicationName});

        stopProcess(*services_.back());
        services_.pop_back();
        QVERIFY(awaitNameOwner(*session_, u"org.xfce.PowerManager"_qs, false, startDeadlineMs));
        startXfcePowerManager();
        QTRY_COMPARE_WITH_TIMEOUT(powerManagerInhibitors(), QStringList{applicationName}, startDeadlineMs);
        QVERIFY(!assertions.lostReason(created.identifier));
    }

    void xscreensaverHearsTheSession() {
        if (QStandardPaths::findExecutable(u"xscreensaver"_qs).isEmpty())
            QSKIP("xscreensaver is not installed");
        // xscreensaver starts its xscreensaver-systemd, which serves org.freedesktop.ScreenSaver and keeps
        // xscreensaver from blanking while an inhibitor is held; with -verbose both say what they do.
        QProcess& saver = startService(u"xscreensaver"_qs, {u"-no-splash"_qs, u"-verbose"_qs},
                                       u"org.freedesktop.ScreenSaver"_qs, QProcess::MergedChannels);
        QByteArray log;
        const auto said = [&](const QByteArray& line) {
            log += saver.readAll();
            return log.contains(line);
        };
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(displayType, 255, applicationName);
        QCOMPARE(created.code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(said("inhibited by \"" + applicationName.toUtf8() + '"'), startDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(said("xscreensaver-command --verbose -deactivate"), startDeadlineMs);

        assertions.release(created.identifier);
        QTRY_VERIFY_WITH_TIMEOUT(said("uninhibited by \"" + applicationName.toUtf8() + '"'), startDeadlineMs);
    }

    void lightLockerKeepsTheScreenOn() {
        if (QStandardPaths::findExecutable(u"light-locker"_qs).isEmpty())
            QSKIP("light-locker is not installed");
        // light-locker serves org.freedesktop.ScreenSaver and, while inhibited, suspends the X server's saver,
        // whose activation is what makes it lock.
        startService(u"light-locker"_qs, {}, u"org.freedesktop.ScreenSaver"_qs);
        LinuxPowerAssertions assertions = make();
        const AssertionCreation created = assertions.create(displayType, 255, applicationName);
        QCOMPARE(created.code, 0);
        QCOMPARE(blanksWhenIdle(), std::optional<bool>(false));

        assertions.release(created.identifier);
        QCOMPARE(blanksWhenIdle(), std::optional<bool>(true));
    }

private:
    static constexpr int startDeadlineMs = 60000;
    inline static const QString displayType = QStringLiteral("PreventUserIdleDisplaySleep");
    inline static const QString idleType = QStringLiteral("PreventUserIdleSystemSleep");
    inline static const QString applicationName = QStringLiteral("CorvaneWebsite");
    inline static const QString logindService = QStringLiteral("org.freedesktop.login1");
    inline static const QString logindPath = QStringLiteral("/org/freedesktop/login1");
    inline static const InhibitorDouble xfceScreenSaverDouble{u"org.xfce.ScreenSaver"_qs, u"/org/xfce/ScreenSaver"_qs,
                                                              u"ss"_qs, u"UnInhibit"_qs};

    LinuxPowerAssertions make() const {
        return LinuxPowerAssertions(*session_, systemBus_.connect(u"system"_qs), home_.filePath(u"disk-activity"_qs));
    }

    // Starts a desktop program and waits until it owns `busName`; it is stopped after the test.
    QProcess& startService(const QString& program, const QStringList& arguments, const QString& busName,
                           QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        auto& service = *services_.emplace_back(std::make_unique<QProcess>());
        service.setProcessEnvironment(environment_);
        service.setProcessChannelMode(channels);
        service.start(program, arguments);
        busNames_.append(busName);
        if (!awaitNameOwner(*session_, busName, true, startDeadlineMs, &service))
            qWarning("%s did not take %s: %s", qPrintable(program), qPrintable(busName), service.readAll().constData());
        return service;
    }

    void startXfcePowerManager() {
        const QString xfconfd = u"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"_qs;
        if (QStandardPaths::findExecutable(u"xfce4-power-manager"_qs).isEmpty() || !QFileInfo::exists(xfconfd))
            QSKIP("xfce4-power-manager is not installed");
        // Its settings come from xfconfd, which the bus would otherwise start by activation.
        if (!xfconfRuns_)
            startService(xfconfd, {}, u"org.xfce.Xfconf"_qs);
        xfconfRuns_ = true;
        // Once it runs it sets the X server's blanking to its own delay (ten minutes unless configured).
        const int unset = 7;
        XSetScreenSaver(x_, unset, 0, DefaultBlanking, DefaultExposures);
        XSync(x_, False);
        startService(u"xfce4-power-manager"_qs, {u"--no-daemon"_qs}, u"org.xfce.PowerManager"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(saverTimeout() != unset, startDeadlineMs);
    }

    // The applications xfce4-power-manager says inhibit it, as its own settings dialog reads them.
    QStringList powerManagerInhibitors() const {
        const QDBusMessage reply =
            callMethod(*session_, u"org.freedesktop.PowerManagement"_qs, u"/org/freedesktop/PowerManagement/Inhibit"_qs,
                       u"org.freedesktop.PowerManagement.Inhibit"_qs, u"GetInhibitors"_qs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {u"no answer: "_qs + reply.errorMessage()};
        return plainDBusValue(reply.arguments().value(0)).toStringList();
    }

    // The X server's screen saver timeout in seconds; 0 means it never blanks.
    int saverTimeout() const {
        int timeout = 0, interval = 0, preferBlanking = 0, allowExposures = 0;
        XGetScreenSaver(x_, &timeout, &interval, &preferBlanking, &allowExposures);
        return timeout;
    }

    // Whether the X server's saver comes on once the display has been idle longer than its timeout: with a one-second
    // timeout set and the idle time started afresh, the saver's state once the server has been idle for three
    // seconds; nothing if it never was.
    std::optional<bool> blanksWhenIdle() {
        XSetScreenSaver(x_, 1, 0, DefaultBlanking, DefaultExposures);
        XResetScreenSaver(x_);
        XSync(x_, False);
        const std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
        const auto idleLongEnough = [&] {
            XScreenSaverQueryInfo(x_, DefaultRootWindow(x_), info.get());
            return info->idle >= 3000;
        };
        if (!QTest::qWaitFor(idleLongEnough, startDeadlineMs))
            return std::nullopt;
        return info->state == ScreenSaverOn;
    }

    QTemporaryDir home_;
    QProcess server_;
    Display* x_ = nullptr;
    PrivateBus sessionBus_;
    PrivateBus systemBus_;
    DBusMock logind_;
    std::unique_ptr<QDBusConnection> session_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> services_;
    // The names the started programs take.
    QStringList busNames_;
    bool xfconfRuns_ = false;
    std::unique_ptr<DBusMock> xfceScreenSaver_;
};

QTEST_GUILESS_MAIN(LinuxDesktopInhibitorsTest)
#include "LinuxDesktopInhibitorsTest.moc"
