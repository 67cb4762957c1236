/*
 * Runs LinuxWorkspace against a python-dbusmock systemd template on a private session bus and
 * checks how it learns about application scopes. Processes come from cgroup files in a fixture
 * /proc tree, and UnitNew and UnitRemoved signals are emitted through the mock. With the mock
 * present, the workspace subscribes and waits for signals. When the mock is gone before
 * construction, it polls /proc at the given interval. Each case gets a fresh mock in init, and
 * cleanup drops it.
 */
#include "DBusDoubles.h"
#include "FixtureTree.h"
#include "LinuxWorkspace.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QtTest>

#include <memory>

namespace {

const QString systemd = u"org.freedesktop.systemd1"_qs;
const QString systemdPath = u"/org/freedesktop/systemd1"_qs;
const QString manager = u"org.freedesktop.systemd1.Manager"_qs;

} // namespace

// Application scopes announced by the systemd user manager (python-dbusmock on a private bus), the processes in
// them from a fixture /proc tree.
class LinuxWorkspaceUnitsTest : public QObject {
    Q_OBJECT

private slots:
    // One bus serves every case; the start helpers report success as an empty error string.
    void initTestCase() { QCOMPARE(dbus_.start(u"session"_qs), QString()); }

    void init() {
        mock_ = std::make_unique<DBusMock>();
        QCOMPARE(mock_->start(dbus_.bus(), false, {u"-t"_qs, u"systemd"_qs}, systemd), QString());
        // Subscribe gets empty signatures and no body, so the workspace's call succeeds and shows
        // up in the mock's call log that subscribed() reads.
        QCOMPARE(callMock(dbus_.connection(), systemd, systemdPath, u"AddMethod"_qs,
                          {manager, u"Subscribe"_qs, u""_qs, u""_qs, u""_qs})
                     .errorMessage(),
                 QString());
    }

    void cleanup() { mock_.reset(); }

    void scopesComingAndGoingAreAnnouncedOnce() {
        FixtureTree tree({{u"proc/10/cgroup"_qs, cgroupOf("app-gnome-org.example.Editor-10.scope")}});
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, QByteArray(), dbus_.connection(),
                                 std::chrono::milliseconds(20));
        int calls = 0;
        workspace.observeApplicationChanges([&calls] { ++calls; });
        // The user manager is there: no timer looks at /proc, however short its interval.
        QVERIFY(workspace.isEventDriven());
        QTRY_VERIFY(subscribed());

        // New cgroup files alone bring no callback within 200 ms, despite the 20 ms interval,
        // which shows /proc is not being polled.
        QVERIFY(tree.write(u"proc/11/cgroup"_qs, cgroupOf("app-gnome-org.example.Mail-11.scope")));
        QVERIFY(tree.write(u"proc/12/cgroup"_qs, cgroupOf("app-gnome-org.example.Mail-11.scope")));
        QTest::qWait(200);
        QCOMPARE(calls, 0);
        // A launch announces the scope; the user manager's other units say nothing about applications.
        emitUnit(u"UnitNew"_qs, u"session-4.scope"_qs);
        emitUnit(u"UnitNew"_qs, u"com.quenmoor.CorvaneWebsite.watchdog.service"_qs);
        QTest::qWait(300);
        QCOMPARE(calls, 0);
        emitUnit(u"UnitNew"_qs, u"app-gnome-org.example.Mail-11.scope"_qs);
        // The same scope announced twice must produce a single call, which the check at 66 also
        // relies on.
        emitUnit(u"UnitNew"_qs, u"app-gnome-org.example.Mail-11.scope"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QCOMPARE(identifiers(workspace), (QStringList{u"org.example.Editor"_qs, u"org.example.Mail"_qs}));

        // A unit that changes nothing the workspace can see announces nothing.
        emitUnit(u"UnitNew"_qs, u"app-org.example.Other-99.scope"_qs);
        QTest::qWait(300);
        QCOMPARE(calls, 1);

        // The editor quits: its scope is removed.
        QVERIFY(QFile::remove(tree.path(u"proc/10/cgroup"_qs)));
        emitUnit(u"UnitRemoved"_qs, u"app-gnome-org.example.Editor-10.scope"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 30000);
        QCOMPARE(identifiers(workspace), QStringList{u"org.example.Mail"_qs});
    }

    void withoutUserManagerProcIsPolled() {
        // Dropping the mock before construction leaves no systemd name on the bus, so the
        // workspace falls back to polling.
        mock_.reset();
        FixtureTree tree({{u"proc/10/cgroup"_qs, cgroupOf("app-org.example.Editor-10.scope")}});
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, QByteArray(), dbus_.connection(),
                                 std::chrono::milliseconds(20));
        int calls = 0;
        workspace.observeApplicationChanges([&calls] { ++calls; });
        QVERIFY(!workspace.isEventDriven());
        QVERIFY(tree.write(u"proc/11/cgroup"_qs, cgroupOf("app-org.example.Mail-11.scope")));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    }

private:
    bool subscribed() const {
        return methodNames(mockCalls(dbus_.connection(), systemd, systemdPath)).contains(u"Subscribe"_qs);
    }

    void emitUnit(const QString& signal, const QString& unit) {
        // For example, "session-4.scope" becomes /org/freedesktop/systemd1/unit/session_4_scope.
        const QString path = systemdPath + u"/unit/"_qs + QString(unit).replace(u'.', u'_').replace(u'-', u'_');
        // The "so" signature carries the unit name and its object path.
        QCOMPARE(callMock(dbus_.connection(), systemd, systemdPath, u"EmitSignal"_qs,
                          {manager, signal, u"so"_qs, QVariantList{unit, QVariant::fromValue(QDBusObjectPath(path))}})
                     .errorMessage(),
                 QString());
    }

    // Identifiers keep the workspace's own order, unsorted, so the comparison at 61 depends on it.
    static QStringList identifiers(const LinuxWorkspace& workspace) {
        QStringList names;
        for (const RunningApplication& application : workspace.runningApplications())
            names.append(application.identifier);
        return names;
    }

    PrivateBusFixture dbus_;
    std::unique_ptr<DBusMock> mock_;
};

QTEST_GUILESS_MAIN(LinuxWorkspaceUnitsTest)
#include "LinuxWorkspaceUnitsTest.moc"
