#include "FixtureTree.h"
#include "LinuxWorkspace.h"
#include "StopProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// The frontmost application from a real X server and window manager: Xvfb with openbox, and windows this test
// creates with the properties real applications set.
class LinuxWorkspaceX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
            QStandardPaths::findExecutable(u"openbox"_qs).isEmpty())
            QSKIP("Xvfb and openbox are needed");
        server_.start(u"Xvfb"_qs, {u"-displayfd"_qs, u"1"_qs, u"-nolisten"_qs, u"tcp"_qs, u"-screen"_qs, u"0"_qs,
                                   u"640x480x24"_qs});
        QVERIFY(server_.waitForStarted(60000));
        const QDeadlineTimer deadline(60000);
        while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() == QProcess::Running)
            server_.waitForReadyRead(100);
        display_ = ":" + server_.readLine().trimmed();
        QVERIFY2(display_.size() > 1, "Xvfb printed no display number");

        connection_ = xcb_connect(display_.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(connection_));
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_qs, QString::fromLatin1(display_));
        windowManager_.setProcessEnvironment(environment);
        windowManager_.setStandardOutputFile(QProcess::nullDevice());
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        windowManager_.start(u"openbox"_qs, {u"--sm-disable"_qs});
        QVERIFY(windowManager_.waitForStarted(60000));
        // The window manager is ready once it has announced itself on the root window.
        QTRY_VERIFY_WITH_TIMEOUT(property(screen_->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).size() >= 4,
                                 60000);
    }

    void cleanupTestCase() {
        if (connection_)
            xcb_disconnect(connection_);
        stopProcess(windowManager_);
        stopProcess(server_);
    }

    // Whatever a case left behind, were it to end early, is gone before the next one.
    void cleanup() {
        for (const xcb_window_t window : std::as_const(created_))
            xcb_destroy_window(connection_, window);
        created_.clear();
        xcb_flush(connection_);
    }

    void frontmostFollowsTheActiveWindow() {
        const FixtureTree tree({
            {u"proc/1010/cgroup"_qs, cgroupOf("app-gnome-org.example.Editor-1010.scope")},
            {u"apps/org.example.Editor.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Editor\n"},
            {u"apps/org.example.Mail.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Mail\n"},
            {u"apps/org.example.Viewer.desktop"_qs,
             "[Desktop Entry]\nType=Application\nName=Viewer\nStartupWMClass=PicViewer\n"},
        });
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, display_, QDBusConnection(u"none"_qs),
                                 std::chrono::hours(1));
        int changes = 0;
        workspace.observeApplicationChanges([&changes] { ++changes; });

        // By process scope; by the GTK application ID when the process has no scope; by the window class.
        const xcb_window_t editor = createWindow(1010, "editor", "Editor", {});
        const xcb_window_t mail = createWindow(2020, "mail", "Mail", "org.example.Mail");
        const xcb_window_t viewer = createWindow(0, "picviewer", "PicViewer", {});
        const xcb_window_t unknown = createWindow(0, "xterm", "XTerm", {});
        // The window manager gives the focus to each window it takes on: all are managed before one is asked for.
        QTRY_COMPARE_WITH_TIMEOUT(managedAfterAsking({editor, mail, viewer, unknown}), 4, 30000);

        const std::optional<RunningApplication> editorApplication = frontmostOnceActive(workspace, editor);
        QVERIFY(editorApplication.has_value());
        QCOMPARE(editorApplication->identifier, u"org.example.Editor"_qs);
        QCOMPARE(editorApplication->localizedName, u"Editor"_qs);
        QCOMPARE(editorApplication->activationPolicy, ActivationPolicy::regular);
        // The window manager's PropertyNotify reaches the handler without waiting for the (hour-long) poll.
        QTRY_VERIFY_WITH_TIMEOUT(changes >= 1, 30000);

        // Asking for the frontmost application takes in what the window manager said so far: the change is awaited
        // before.
        const int before = changes;
        QTRY_COMPARE_WITH_TIMEOUT(activeAfterAsking(mail), mail, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(changes > before, 30000);
        QCOMPARE(identifierOf(frontmostOnceActive(workspace, mail)), u"org.example.Mail"_qs);

        QCOMPARE(identifierOf(frontmostOnceActive(workspace, viewer)), u"org.example.Viewer"_qs);

        // No scope, no hint, no matching entry: an application without identifier, named by its window class.
        const std::optional<RunningApplication> anonymous = frontmostOnceActive(workspace, unknown);
        QVERIFY(anonymous.has_value());
        QCOMPARE(anonymous->identifier, QString());
        QCOMPARE(anonymous->localizedName, u"XTerm"_qs);

        for (const xcb_window_t window : {editor, mail, viewer, unknown})
            xcb_destroy_window(connection_, window);
        xcb_flush(connection_);
        QTRY_COMPARE_WITH_TIMEOUT(managedAfterAsking({}), 0, 30000);
    }

    void runningApplicationsFromManagedWindows() {
        // A window manager that puts nothing in scopes: the windows alone tell which applications run.
        const FixtureTree tree({
            {u"apps/org.example.Clock.desktop"_qs,
             "[Desktop Entry]\nType=Application\nName=Clock\nStartupWMClass=XClock\n"},
            {u"apps/org.example.Mail.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Mail\nNoDisplay=true\n"},
            {u"apps/xeyes.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Eyes\n"},
        });
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, display_, QDBusConnection(u"none"_qs),
                                 std::chrono::hours(1));
        int changes = 0;
        workspace.observeApplicationChanges([&changes] { ++changes; });
        QVERIFY(workspace.isEventDriven());
        QTRY_COMPARE_WITH_TIMEOUT(identifiers(workspace), QStringList(), 30000);

        // By StartupWMClass, by the GTK application ID, by the desktop file's name; an unknown class is no
        // application with an identifier.
        const xcb_window_t clock = createWindow(0, "xclock", "XClock", {});
        const xcb_window_t mail = createWindow(0, "mail", "Mail", "org.example.Mail");
        const xcb_window_t eyes = createWindow(0, "xeyes", "XEyes", {});
        const xcb_window_t unknown = createWindow(0, "xterm", "XTerm", {});
        // A hint that is a path, not an ID, names nothing (and no file is read for it).
        const xcb_window_t pathHint = createWindow(0, "x", "X", "../../../../tmp/x");
        // A window of this very process: the application that runs the workspace.
        const xcb_window_t own =
            createWindow(quint32(QCoreApplication::applicationPid()), "self", "Self", "org.example.Self");
        QTRY_COMPARE_WITH_TIMEOUT(managedAfterAsking({clock, mail, eyes, unknown, pathHint, own}), 6, 30000);
        const QStringList all{u"org.example.Clock"_qs, u"org.example.Mail"_qs, u"org.example.Self"_qs, u"xeyes"_qs};
        QTRY_COMPARE_WITH_TIMEOUT(identifiers(workspace), all, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(changes >= 1, 30000);
        // A managed window makes its application a regular one, even with an entry hidden from menus; the
        // application's own windows leave it an accessory.
        for (const RunningApplication& application : workspace.runningApplications())
            QCOMPARE(application.activationPolicy, application.identifier == u"org.example.Self"_qs
                                                       ? ActivationPolicy::accessory
                                                       : ActivationPolicy::regular);

        // Closing a window is a quit, announced without any polling.
        const int before = changes;
        xcb_destroy_window(connection_, clock);
        xcb_flush(connection_);
        QTRY_COMPARE_WITH_TIMEOUT(identifiers(workspace),
                                  (QStringList{u"org.example.Mail"_qs, u"org.example.Self"_qs, u"xeyes"_qs}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(changes > before, 30000);

        for (const xcb_window_t window : {mail, eyes, unknown, pathHint, own})
            xcb_destroy_window(connection_, window);
        xcb_flush(connection_);
        QTRY_COMPARE_WITH_TIMEOUT(identifiers(workspace), QStringList(), 30000);
    }

    // Last: it writes the window manager's root properties itself.
    void aBurstOfRootChangesIsOneChange() {
        const FixtureTree tree({
            {u"apps/org.example.Clock.desktop"_qs,
             "[Desktop Entry]\nType=Application\nName=Clock\nStartupWMClass=XClock\n"},
            {u"apps/xeyes.desktop"_qs, "[Desktop Entry]\nType=Application\nName=Eyes\n"},
        });
        // Windows the window manager leaves alone, so that only this test sets the root properties.
        const xcb_window_t clock = createWindow(0, "xclock", "XClock", {}, true);
        const xcb_window_t eyes = createWindow(0, "xeyes", "XEyes", {}, true);
        QTest::qWait(300);
        LinuxWorkspace workspace(tree.path(u"proc"_qs), {tree.path(u"apps"_qs)}, display_, QDBusConnection(u"none"_qs),
                                 std::chrono::hours(1));
        int changes = 0;
        workspace.observeApplicationChanges([&changes] { ++changes; });

        // A launch as a window manager shows it: the list, the list again, the active window.
        setRootWindows("_NET_CLIENT_LIST", {clock});
        setRootWindows("_NET_CLIENT_LIST", {clock, eyes});
        setRootWindows("_NET_ACTIVE_WINDOW", {eyes});
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 30000);
        QTest::qWait(400);
        QCOMPARE(changes, 1);
        QCOMPARE(frontmostIdentifier(workspace), u"xeyes"_qs);

        // Events that change nothing the workspace tells announce nothing.
        setRootWindows("_NET_CLIENT_LIST", {eyes, clock});
        setRootWindows("_NET_ACTIVE_WINDOW", {eyes});
        QTest::qWait(400);
        QCOMPARE(changes, 1);

        setRootWindows("_NET_ACTIVE_WINDOW", {clock});
        QTRY_COMPARE_WITH_TIMEOUT(changes, 2, 30000);
        QCOMPARE(frontmostIdentifier(workspace), u"org.example.Clock"_qs);

        xcb_destroy_window(connection_, clock);
        xcb_destroy_window(connection_, eyes);
        xcb_flush(connection_);
    }

private:
    static QString frontmostIdentifier(const LinuxWorkspace& workspace) {
        return identifierOf(workspace.frontmostApplication());
    }

    static QString identifierOf(const std::optional<RunningApplication>& application) {
        return application ? application->identifier : QString();
    }

    xcb_window_t activeWindow() const {
        const QByteArray active = property(screen_->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        xcb_window_t window = 0;
        if (active.size() >= int(sizeof window))
            std::memcpy(&window, active.constData(), sizeof window);
        return window;
    }

    // The frontmost application once the window manager has made `window` active, read while it stays so: while
    // the focus moves, the window manager names no active window for a moment.
    std::optional<RunningApplication> frontmostOnceActive(const LinuxWorkspace& workspace, xcb_window_t window) {
        std::optional<RunningApplication> frontmost;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (activeAfterAsking(window) == window) {
                frontmost = workspace.frontmostApplication();
                if (frontmost && activeWindow() == window)
                    return frontmost;
            }
            QTest::qWait(50);
        }
        return frontmost;
    }

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 64), nullptr);
        QByteArray value;
        if (reply && xcb_get_property_value_length(reply) > 0)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    // How many windows the window manager lists as its clients, after mapping again those of the given windows
    // that are neither managed nor mapped: a window manager still starting drops the map requests it receives.
    int managedAfterAsking(const QList<xcb_window_t>& windows) {
        const QByteArray list = property(screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        const QList<xcb_window_t> managed(reinterpret_cast<const xcb_window_t*>(list.constData()),
                                          reinterpret_cast<const xcb_window_t*>(list.constData()) + list.size() / 4);
        for (const xcb_window_t window : windows) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
            if (!managed.contains(window) && attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED)
                xcb_map_window(connection_, window);
            std::free(attributes);
        }
        xcb_flush(connection_);
        return int(managed.size());
    }

    static QStringList identifiers(const LinuxWorkspace& workspace) {
        QStringList names;
        for (const RunningApplication& application : workspace.runningApplications())
            names.append(application.identifier);
        names.sort();
        return names;
    }

    void setRootWindows(const char* name, const QList<xcb_window_t>& windows) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, atom(name), XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.constData());
        xcb_flush(connection_);
    }

    xcb_window_t createWindow(quint32 pid, const QByteArray& instance, const QByteArray& windowClass,
                              const QByteArray& gtkApplicationId, bool unmanaged = false) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          unmanaged ? uint32_t(XCB_CW_OVERRIDE_REDIRECT) : 0u, unmanaged ? &overrideRedirect : nullptr);
        const QByteArray classValue = instance + '\0' + windowClass + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(classValue.size()), classValue.constData());
        if (pid != 0)
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &pid);
        if (!gtkApplicationId.isEmpty())
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_GTK_APPLICATION_ID"),
                                atom("UTF8_STRING"), 8, uint32_t(gtkApplicationId.size()),
                                gtkApplicationId.constData());
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        created_.append(window);
        return window;
    }

    // Asks again until the window manager has taken the window on and made it active; the active window after.
    xcb_window_t activeAfterAsking(xcb_window_t window) {
        activate(window);
        const QByteArray active = property(screen_->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        xcb_window_t current = 0;
        if (active.size() >= int(sizeof current))
            std::memcpy(&current, active.constData(), sizeof current);
        return current;
    }

    // Asks the window manager to activate a window, as a pager would.
    void activate(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    QProcess server_;
    QProcess windowManager_;
    QByteArray display_;
    xcb_connection_t* connection_ = nullptr;
    QList<xcb_window_t> created_;
    xcb_screen_t* screen_ = nullptr;
};

QTEST_GUILESS_MAIN(LinuxWorkspaceX11Test)
#include "LinuxWorkspaceX11Test.moc"
