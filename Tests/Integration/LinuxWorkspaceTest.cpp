/*
 * Checks LinuxWorkspace, LinuxDesktopEntryIndex and LinuxDesktopEntry against fixture trees that
 * stand in for /proc and the applications folders. The cases cover deriving desktop IDs from
 * systemd unit names and cgroup contents, listing running applications, locating and reading
 * .desktop entries by ID, path or window class, choosing the default display, and noticing changes
 * both through folder watches and by polling. Each case builds its own FixtureTree and passes its
 * paths to the constructors. init and cleanup hold LC_ALL at de_DE.UTF-8 for every test function,
 * so localized names such as Name[de] resolve predictably.
 */
#include "LinuxWorkspace.h"
#include "EnvironmentOverride.h"
#include "FixtureTree.h"
#include "LinuxDesktopEntry.h"
#include "LinuxDesktopEntryIndex.h"

#include <QtTest>

#include <memory>

class LinuxWorkspaceTest : public QObject {
    Q_OBJECT

private slots:
    // Kept in a unique_ptr so that init can make a fresh override before each test function and
    // cleanup can end its lifetime afterwards. The German names expected in
    // runningApplicationsFromScopes and applicationAt depend on this override.
    void init() { locale_ = std::make_unique<EnvironmentOverride>("LC_ALL", "de_DE.UTF-8"); }
    void cleanup() { locale_.reset(); }

    // Units that yield an ID start with "app-". A launcher segment such as gnome or flatpak is
    // dropped, along with a trailing "-number.scope" or "@instance" part. The \x2d escape decodes
    // to a dash, and a bare dash inside the ID is kept, as in firefox-esr. The rows that expect an
    // empty string are a login session, a slice, and a scope with nothing left once its number is
    // removed.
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
        // value_or(QString()) turns nullopt into an empty string, so an empty expected column
        // means that no identifier is expected.
        QCOMPARE(LinuxWorkspace::desktopIdFromUnit(unit).value_or(QString()), identifier);
    }

    // In the legacy row the ID comes from the name=systemd line; the pids line and the 0:: line
    // point at user.slice and give nothing. A system service and an empty file give no ID either.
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

    // pids 10 and 20 share one scope and appear as a single application, pid 40 is a login session
    // and "self" is not a pid, so Ghost is absent. The expected order, Helper (9), Editor (10),
    // Sync (30), is numeric, since the string "9" would sort after "10". Helper's NoDisplay=true
    // and Sync's missing entry both give prohibited, and Sync has no name.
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
        // The arguments are the proc root, the list of applications folders and an empty display.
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

    // The folders are searched in order, user before system, so Viewer is found in user. The ID
    // kde4-konqueror maps to the subfolder file kde4/konqueror.desktop. The rows from "up and out"
    // on expect nullopt even though outside/evil.desktop exists in the tree.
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
        // Whatever a window or a stored rule says, nothing outside the applications folders is read.
        QTest::newRow("up and out") << u"../../outside/evil"_qs << QString();
        QTest::newRow("up and out with suffix") << u"../outside/evil.desktop"_qs << QString();
        // The slash form is rejected even though system/kde4/konqueror.desktop exists; only the
        // dashed ID reaches it.
        QTest::newRow("a path") << u"kde4/konqueror"_qs << QString();
        QTest::newRow("absolute") << u"/tmp/evil"_qs << QString();
    }

    void applicationLocation() {
        QFETCH(QString, identifier);
        QFETCH(QString, relativePath);
        const QByteArray entry("[Desktop Entry]\nType=Application\nName=X\n");
        const FixtureTree tree({{u"user/org.example.Editor.desktop"_qs, entry},
                                {u"user/org.example.Viewer.desktop"_qs, entry},
                                {u"system/org.example.Viewer.desktop"_qs, entry},
                                {u"system/org.example.Mail.desktop"_qs, entry},
                                {u"system/kde4/konqueror.desktop"_qs, entry},
                                {u"outside/evil.desktop"_qs, entry}});
        const LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"user"_qs), tree.path(u"system"_qs)},
                                       QByteArray());
        const std::optional<QString> location = workspace.applicationLocation(identifier);
        // An empty relativePath marks the rows where no location is expected.
        if (relativePath.isEmpty())
            QCOMPARE(location, std::nullopt);
        else
            QCOMPARE(location.value_or(QString()), tree.path(relativePath));
    }

    // Only plain IDs pass: dots that lead up a folder, slashes of either kind, a leading dot, a
    // newline, an empty string and an overlong name are all refused.
    void desktopIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("reverse domain") << u"org.gnome.Terminal"_qs << true;
        QTest::newRow("dashes and digits") << u"kde4-kate"_qs << true;
        QTest::newRow("parent folder") << u"../../../../tmp/x"_qs << false;
        QTest::newRow("two dots inside") << u"a..b"_qs << false;
        QTest::newRow("slash") << u"a/b"_qs << false;
        QTest::newRow("backslash") << u"a\\b"_qs << false;
        QTest::newRow("hidden file") << u".x"_qs << false;
        QTest::newRow("newline") << u"a\nb"_qs << false;
        QTest::newRow("empty") << QString() << false;
        // 256 characters are refused; the exact limit is not pinned by these rows.
        QTest::newRow("too long") << QString(256, u'a') << false;
    }
    void desktopIds() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(LinuxDesktopEntryIndex::isValidId(id), valid);
    }

    // Each row gives two window-class strings, in the manner of an X WM_CLASS instance name and
    // class name. The matches tried are StartupWMClass, the ID regardless of case, and the last
    // dotted part of the ID. An entry of Type=Link, and a file whose name ends past ".desktop",
    // never match.
    void windowClassMapsThroughTheIndex_data() {
        QTest::addColumn<QStringList>("windowClass");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("StartupWMClass") << QStringList{u"navigator"_qs, u"Firefox-esr"_qs} << u"firefox-esr"_qs;
        QTest::newRow("the ID in another case") << QStringList{u"gedit"_qs, u"Gedit"_qs} << u"org.gnome.gedit"_qs;
        QTest::newRow("the ID's last part") << QStringList{u"terminal"_qs, u"Terminal"_qs} << u"org.gnome.Terminal"_qs;
        // "mail" matches system/mail.desktop by its whole ID, and user/org.example.Mail.desktop by
        // the ID's last part. The earlier user folder wins.
        QTest::newRow("the more important folder wins")
            << QStringList{u"mail"_qs, u"Mail"_qs} << u"org.example.Mail"_qs;
        QTest::newRow("no entry") << QStringList{u"unknownclass"_qs, u"Unknownclass"_qs} << QString();
        QTest::newRow("a link is no application") << QStringList{u"site"_qs, u"Site"_qs} << QString();
        QTest::newRow("only .desktop files are entries") << QStringList{u"backup"_qs, u"Backup"_qs} << QString();
    }
    void windowClassMapsThroughTheIndex() {
        QFETCH(QStringList, windowClass);
        QFETCH(QString, identifier);
        const FixtureTree tree({
            {u"user/org.example.Mail.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Mail\n"},
            {u"system/mail.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Other mail\n"},
            {u"system/firefox-esr.desktop"_qs,
             "[Desktop Entry]\nType=Application\nName=Firefox\nStartupWMClass=Firefox-esr\n"},
            {u"system/org.gnome.gedit.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Text\n"},
            {u"system/org.gnome.Terminal.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Terminal\n"},
            {u"system/site.desktop"_qs, "[Desktop Entry]\nType=Link\nName=Site\n"},
            {u"system/backup.desktop~"_qs, "[Desktop Entry]\nType=Application\nName=Backup\nStartupWMClass=Backup\n"},
        });
        const LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"user"_qs), tree.path(u"system"_qs)},
                                       QByteArray());
        QCOMPARE(workspace.desktopIdOfWindowClass(windowClass).value_or(QString()), identifier);
    }

    // builds() counts how many times the folders have been read in full. It stays at 0 after
    // watch() and reaches 1 after 201 queries, so the index is built lazily, only once, and then
    // reused. Later steps check that a renamed-in entry, a folder created afterwards and a removed
    // entry are each picked up.
    void entriesAreReadOnceAndFollowTheFolders() {
        FixtureTree tree({{u"apps/org.example.Editor.desktop"_qs,
                           "[Desktop Entry]\nType=Application\nName=Editor\nStartupWMClass=EditorWindow\n"}});
        // A data folder without an applications folder yet, as a fresh home's ~/.local/share.
        QVERIFY(QDir().mkpath(tree.path(u"later"_qs)));
        LinuxDesktopEntryIndex index({tree.path(u"apps"_qs), tree.path(u"later/applications"_qs)});
        index.watch();
        // Nothing has asked yet: nothing is read.
        QCOMPARE(index.builds(), 0);
        // Many windows and queries later, the folders have been read once.
        for (int window = 0; window < 200; ++window)
            (void)index.idOfWindowClass({u"w"_qs + QString::number(window), u"EditorWindow"_qs});
        QVERIFY(index.find(u"org.example.Editor"_qs));
        QCOMPARE(index.builds(), 1);
        // This cached nullopt for the viewer class is the answer the later rename has to drop.
        QCOMPARE(index.idOfWindowClass({u"viewer"_qs, u"Viewer"_qs}), std::nullopt);

        // An entry installed as a package manager does (written aside, then renamed into place) is found, and the
        // answer kept for its class is given up.
        QVERIFY(tree.write(u"apps/.viewer.tmp"_qs, "[Desktop Entry]\nType=Application\nName=Viewer\n"));
        QVERIFY(QFile::rename(tree.path(u"apps/.viewer.tmp"_qs), tree.path(u"apps/org.example.Viewer.desktop"_qs)));
        QTRY_COMPARE(index.idOfWindowClass({u"viewer"_qs, u"Viewer"_qs}), std::optional(u"org.example.Viewer"_qs));
        // Only a lower bound is checked, since the write and the rename may each be noticed.
        const int builds = index.builds();
        QVERIFY(builds >= 2);
        // A folder that did not exist at first is seen once it is made, with its entries.
        QVERIFY(tree.write(u"later/applications/org.example.Late.desktop"_qs,
                           "[Desktop Entry]\nType=Application\nName=Late\n"));
        QTRY_VERIFY(index.find(u"org.example.Late"_qs));
        // Removing an entry removes it.
        QVERIFY(QFile::remove(tree.path(u"apps/org.example.Editor.desktop"_qs)));
        QTRY_VERIFY(!index.find(u"org.example.Editor"_qs));
    }

    void onlyTheMainGroupIsRead() {
        // The main group comes first; whatever follows (actions, and here a huge group) is not read.
        QByteArray content = "[Desktop Entry]\nType=Application\nName=Editor\n\n[Desktop Action new]\nName=New\n";
        // 4 * 1024 * 1024 bytes gives a group of 4 MiB, with a Name=Wrong line after it that must
        // not replace the main group's Name.
        content += "[Padding]\n" + QByteArray(4 * 1024 * 1024, 'x') + "\nName=Wrong\n";
        const FixtureTree tree({{u"apps/org.example.Editor.desktop"_qs, content}});
        const std::optional<LinuxDesktopEntry> entry =
            LinuxDesktopEntry::read(tree.path(u"apps/org.example.Editor.desktop"_qs));
        QVERIFY(entry);
        QCOMPARE(entry->value(u"Name"_qs), std::optional(u"Editor"_qs));
    }

    // The cases show that "\s" in a value reads as a space and that a subfolder path becomes a
    // dashed ID (kde4-konqueror). A file outside the data folders takes its ID from its base name.
    // Under de_DE.UTF-8, Name[de_DE] is chosen over Name[de]. A Link type, a file without a
    // [Desktop Entry] group, and a file without the .desktop suffix each give no bundle.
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
        // A bundle must exist exactly when the row expects an identifier.
        QCOMPARE(bundle.has_value(), !identifier.isEmpty());
        if (bundle) {
            QCOMPARE(bundle->identifier, identifier);
            QCOMPARE(bundle->displayName, name);
        }
    }

    // With DISPLAY at ":3", that value is returned unless the session type is wayland or
    // WAYLAND_DISPLAY is set; in either of those cases the result is empty.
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
        // An empty column becomes nullopt, which is how EnvironmentOverride is asked to leave the
        // variable unset.
        const auto valueOrUnset = [](const QByteArray& value) {
            return value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
        };
        const EnvironmentOverride display("DISPLAY", QByteArray(":3"));
        const EnvironmentOverride type("XDG_SESSION_TYPE", valueOrUnset(sessionType));
        const EnvironmentOverride wayland("WAYLAND_DISPLAY", valueOrUnset(waylandDisplay));
        QCOMPARE(LinuxWorkspace::defaultDisplay(), expected);
    }

    // The polling interval is 20 ms. The 100 ms wait with nothing changed spans several polls and
    // must produce no call. A new pid with a new application then produces one call, and removing
    // pid 10 produces a second.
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
        // The 30000 ms timeout only bounds the wait on a slow machine; the poll itself runs every
        // 20 ms.
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QVERIFY(QFile::remove(tree.path(u"proc/10/cgroup"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 30000);
    }

private:
    // Set only between init and cleanup.
    std::unique_ptr<EnvironmentOverride> locale_;
};

QTEST_GUILESS_MAIN(LinuxWorkspaceTest)
#include "LinuxWorkspaceTest.moc"
