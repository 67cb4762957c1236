#include "LinuxWorkspace.h"
#include "EnvironmentOverride.h"
#include "FixtureTree.h"
#include "LinuxDesktopEntry.h"

#include <QtTest>

#include <memory>

class LinuxWorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    void init() { locale_ = std::make_unique<EnvironmentOverride>("LC_ALL", "de_DE.UTF-8"); }
    void cleanup() { locale_.reset(); }

    void desktopIdFromUnit_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("launcher scope") << u"app-gnome-org.gnome.Terminal-1234.scope"_qs << u"org.gnome.Terminal"_qs;
        QTest::newRow("plain scope") << u"app-org.gnome.Terminal-1234.scope"_qs << u"org.gnome.Terminal"_qs;
        QTest::newRow("flatpak") << u"app-flatpak-org.mozilla.firefox-5678.scope"_qs << u"org.mozilla.firefox"_qs;
        QTest::newRow("escaped dash") << u"app-gnome-firefox\\x2desr-99.scope"_qs << u"firefox-esr"_qs;
        QTest::newRow("bare dash of older launchers") << u"app-firefox-esr-1234.scope"_qs << u"firefox-esr"_qs;
        QTest::newRow("service with instance") << u"app-org.kde.konsole@a1b2.service"_qs << u"org.kde.konsole"_qs;
        QTest::newRow("service with launcher")
            << u"app-gnome-org.gnome.Nautilus.service"_qs << u"org.gnome.Nautilus"_qs;
        QTest::newRow("login session") << u"session-2.scope"_qs << QString();
        QTest::newRow("slice") << u"app.slice"_qs << QString();
        QTest::newRow("scope without id") << u"app-1234.scope"_qs << QString();
    }

    void desktopIdFromUnit() {
        QFETCH(QString, unit);
        QFETCH(QString, identifier);
        QCOMPARE(LinuxWorkspace::desktopIdFromUnit(unit).value_or(QString()), identifier);
    }

    void desktopIdFromCgroup_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("unified hierarchy") << cgroupOf("app-gnome-org.gnome.gedit-3185.scope") << u"org.gnome.gedit"_qs;
        QTest::newRow("legacy hierarchies")
            << QByteArray("12:pids:/user.slice\n1:name=systemd:/user.slice/user@1000.service/app.slice/"
                          "app-org.example.Editor-77.scope\n0::/user.slice\n")
            << u"org.example.Editor"_qs;
        QTest::newRow("system service") << QByteArray("0::/system.slice/cron.service\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void desktopIdFromCgroup() {
        QFETCH(QByteArray, content);
        QFETCH(QString, identifier);
        QCOMPARE(LinuxWorkspace::desktopIdFromCgroup(content).value_or(QString()), identifier);
    }

    void runningApplicationsFromScopes() {
        const FixtureTree tree({
            {u"proc/10/cgroup"_qs, cgroupOf("app-gnome-org.example.Editor-10.scope")},
            {u"proc/20/cgroup"_qs, cgroupOf("app-gnome-org.example.Editor-10.scope")},
            {u"proc/30/cgroup"_qs, cgroupOf("app-gnome-org.example.Sync-30.scope")},
            {u"proc/40/cgroup"_qs, "0::/user.slice/user-1000.slice/session-2.scope\n"},
            {u"proc/9/cgroup"_qs, cgroupOf("app-flatpak-org.example.Helper-9.scope")},
            {u"proc/self/cgroup"_qs, cgroupOf("app-org.example.Ghost-1.scope")},
            {u"apps/org.example.Editor.desktop"_qs,
             "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nExec=editor\n"},
            {u"apps/org.example.Helper.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n"},
        });
        const LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, QByteArray());
        const QList<RunningApplication> applications = workspace.runningApplications();
        QCOMPARE(applications.size(), 3);
        QCOMPARE(applications.at(0).identifier, u"org.example.Helper"_qs);
        QCOMPARE(applications.at(0).localizedName, u"Helper"_qs);
        QCOMPARE(applications.at(0).activationPolicy, ActivationPolicy::prohibited);
        QCOMPARE(applications.at(1).identifier, u"org.example.Editor"_qs);
        QCOMPARE(applications.at(1).localizedName, u"Bearbeiter"_qs);
        QCOMPARE(applications.at(1).activationPolicy, ActivationPolicy::regular);
        QCOMPARE(applications.at(2).identifier, u"org.example.Sync"_qs);
        QCOMPARE(applications.at(2).localizedName, QString());
        QCOMPARE(applications.at(2).activationPolicy, ActivationPolicy::prohibited);
        // Without an X display there is no frontmost application.
        QCOMPARE(workspace.frontmostApplication().has_value(), false);
    }

    void applicationLocation_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("direct") << u"org.example.Editor"_qs << u"user/org.example.Editor.desktop"_qs;
        QTest::newRow("with suffix") << u"org.example.Editor.desktop"_qs << u"user/org.example.Editor.desktop"_qs;
        QTest::newRow("first directory wins") << u"org.example.Viewer"_qs << u"user/org.example.Viewer.desktop"_qs;
        QTest::newRow("from a later directory") << u"org.example.Mail"_qs << u"system/org.example.Mail.desktop"_qs;
        QTest::newRow("subdirectory") << u"kde4-konqueror"_qs << u"system/kde4/konqueror.desktop"_qs;
        QTest::newRow("missing") << u"org.example.Missing"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void applicationLocation() {
        QFETCH(QString, identifier);
        QFETCH(QString, relativePath);
        const QByteArray entry("[Desktop Entry]\nType=Application\nName=X\n");
        const FixtureTree tree({{u"user/org.example.Editor.desktop"_qs, entry},
                                {u"user/org.example.Viewer.desktop"_qs, entry},
                                {u"system/org.example.Viewer.desktop"_qs, entry},
                                {u"system/org.example.Mail.desktop"_qs, entry},
                                {u"system/kde4/konqueror.desktop"_qs, entry}});
        const LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"user"_qs), tree.path(u"system"_qs)},
                                       QByteArray());
        const std::optional<QString> location = workspace.applicationLocation(identifier);
        if (relativePath.isEmpty())
            QCOMPARE(location, std::nullopt);
        else
            QCOMPARE(location.value_or(QString()), tree.path(relativePath));
    }

    void applicationAt_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::newRow("application") << u"apps/org.example.Editor.desktop"_qs
                                     << QByteArray("[Desktop Entry]\nType=Application\nName=Editor\\sPro\n")
                                     << u"org.example.Editor"_qs << u"Editor Pro"_qs;
        QTest::newRow("in a subdirectory")
            << u"apps/kde4/konqueror.desktop"_qs << QByteArray("[Desktop Entry]\nType=Application\nName=Konqueror\n")
            << u"kde4-konqueror"_qs << u"Konqueror"_qs;
        QTest::newRow("outside the data directories")
            << u"Downloads/tool.desktop"_qs << QByteArray("[Desktop Entry]\nType=Application\nName=Tool\n")
            << u"tool"_qs << u"Tool"_qs;
        QTest::newRow("localised name")
            << u"apps/a.desktop"_qs
            << QByteArray("[Desktop Entry]\nType=Application\nName=Files\nName[de_DE]=Dateien\nName[de]=Ordner\n")
            << u"a"_qs << u"Dateien"_qs;
        QTest::newRow("link, not an application")
            << u"apps/link.desktop"_qs << QByteArray("[Desktop Entry]\nType=Link\nName=Site\n") << QString()
            << QString();
        QTest::newRow("no main group") << u"apps/b.desktop"_qs << QByteArray("[Other]\nType=Application\n") << QString()
                                       << QString();
        QTest::newRow("not a desktop file")
            << u"apps/editor"_qs << QByteArray("[Desktop Entry]\nType=Application\nName=Editor\n") << QString()
            << QString();
    }

    void applicationAt() {
        QFETCH(QString, relativePath);
        QFETCH(QByteArray, content);
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        const FixtureTree tree({{relativePath, content}});
        const LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, QByteArray());
        const std::optional<ApplicationBundle> bundle = workspace.applicationAt(tree.path(relativePath));
        QCOMPARE(bundle.has_value(), !identifier.isEmpty());
        if (bundle) {
            QCOMPARE(bundle->identifier, identifier);
            QCOMPARE(bundle->displayName, name);
        }
    }

    void defaultDisplay_data() {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("X11 session") << QByteArray("x11") << QByteArray() << QByteArray(":3");
        QTest::newRow("no session type") << QByteArray() << QByteArray() << QByteArray(":3");
        QTest::newRow("Wayland session") << QByteArray("wayland") << QByteArray() << QByteArray();
        QTest::newRow("Wayland display") << QByteArray() << QByteArray("wayland-0") << QByteArray();
    }

    void defaultDisplay() {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, expected);
        const auto valueOrUnset = [](const QByteArray& value) {
            return value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
        };
        const EnvironmentOverride display("DISPLAY", QByteArray(":3"));
        const EnvironmentOverride type("XDG_SESSION_TYPE", valueOrUnset(sessionType));
        const EnvironmentOverride wayland("WAYLAND_DISPLAY", valueOrUnset(waylandDisplay));
        QCOMPARE(LinuxWorkspace::defaultDisplay(), expected);
    }

    void changesAreNoticedByPolling() {
        FixtureTree tree({{u"proc/10/cgroup"_qs, cgroupOf("app-org.example.Editor-10.scope")}});
        // Neither an X display nor a user manager: /proc is looked at on a timer.
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, QByteArray(),
                                 QDBusConnection(u"none"_qs), std::chrono::milliseconds(20));
        int calls = 0;
        workspace.observeApplicationChanges([&calls] { ++calls; });
        QVERIFY(!workspace.isEventDriven());
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        QVERIFY(tree.write(u"proc/11/cgroup"_qs, cgroupOf("app-org.example.Mail-11.scope")));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QVERIFY(QFile::remove(tree.path(u"proc/10/cgroup"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 30000);
    }

private:
    std::unique_ptr<EnvironmentOverride> locale_;
};

QTEST_GUILESS_MAIN(LinuxWorkspaceTest)
#include "LinuxWorkspaceTest.moc"
