// A busy desktop: 1,000 installed desktop entries and 300 windows of a class no entry names, opened in one burst
// (one change of _NET_CLIENT_LIST, as a window manager makes when it maps them). Reports how long the workspace took
// to start observing, the longest the main thread was kept from its event loop after the burst, and the time until
// the workspace had looked at every window. Needs $DISPLAY (bench/run.sh starts an Xvfb) and no window manager.
#include "LinuxWorkspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int entryCount = 1000;
constexpr int windowCount = 300;

// A desktop entry of the size distributions ship: a name and comment in some 40 languages.
QByteArray desktopEntry(int index) {
    QByteArray text = "[Desktop Entry]\nType=Application\n";
    text += "Name=Example Application " + QByteArray::number(index) + '\n';
    text += "Exec=example-" + QByteArray::number(index) + " %U\nIcon=example\nStartupWMClass=ExampleApp" +
            QByteArray::number(index) + '\n';
    for (const char* language :
         {"af", "ar", "be", "bg",    "ca", "cs", "da", "de", "el", "eo", "es", "et", "eu",   "fi",
          "fr", "ga", "gl", "he",    "hr", "hu", "id", "is", "it", "ja", "ko", "lt", "lv",   "nb",
          "nl", "pl", "pt", "pt_BR", "ro", "ru", "sk", "sl", "sr", "sv", "tr", "uk", "zh_CN"}) {
        text += QByteArray("Name[") + language + "]=Example Application " + QByteArray::number(index) + '\n';
        text += QByteArray("Comment[") + language +
                "]=An application that exists to make this folder as full as a desktop's\n";
    }
    text += "\n[Desktop Action new-window]\nName=New Window\nExec=example --new-window\n";
    return text;
}

struct WindowMaker {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = 0;

    WindowMaker() {
        if (!xcb_connection_has_error(connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~WindowMaker() { xcb_disconnect(connection); }
    bool ok() const { return root != 0; }
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
    xcb_window_t window(const QByteArray& windowClass) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray value = windowClass.toLower() + '\0' + windowClass + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(value.size()), value.constData());
        return window;
    }
    void setClientList(const QList<xcb_window_t>& windows) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.constData());
        xcb_flush(connection);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    WindowMaker maker;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !maker.ok()) {
        std::fprintf(stderr, "bench_workspace needs an X display without a window manager (bench/run.sh)\n");
        return 1;
    }
    QTemporaryDir scratch;
    const QString applications = scratch.filePath(QStringLiteral("share/applications"));
    const QString proc = scratch.filePath(QStringLiteral("proc"));
    QDir().mkpath(applications);
    QDir().mkpath(proc);
    for (int index = 0; index < entryCount; ++index) {
        QFile file(applications + QStringLiteral("/org.example.App%1.desktop").arg(index));
        if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry(index)) < 0)
            return 1;
    }
    maker.setClientList({});

    // No user manager: the X server alone announces changes. The processes are those of an empty /proc, so that
    // what is measured is the desktop's windows and entries.
    LinuxWorkspace workspace(proc, {applications}, qgetenv("DISPLAY"), QDBusConnection(QString()));
    int changes = 0;
    QElapsedTimer clock;
    clock.start();
    workspace.observeApplicationChanges([&changes] { ++changes; });
    const qint64 observeMs = clock.elapsed();

    // 299 windows of a class nothing names, and one of an installed application last: the change the workspace
    // announces for it comes once every window has been looked at.
    QList<xcb_window_t> windows;
    for (int index = 0; index < windowCount - 1; ++index)
        windows.append(maker.window("Unknownclass" + QByteArray::number(index)));
    windows.append(maker.window("ExampleApp999"));

    // A 1 ms timer measures the main thread: its longest gap is the longest time nothing else could run.
    qint64 longestGapMs = 0;
    QElapsedTimer gap;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, gap.restart()); });
    gap.start();
    probe.start();

    clock.restart();
    maker.setClientList(windows);
    qint64 settledMs = -1;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &application, &QCoreApplication::quit);
    deadline.start(120'000);
    while (deadline.isActive() && changes == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (changes > 0)
        settledMs = clock.elapsed();
    // Whatever follows the change (nothing should) is measured as well.
    QTimer::singleShot(500, &application, &QCoreApplication::quit);
    application.exec();

    std::printf("workspace with %d desktop entries, %d windows in one burst:\n", entryCount, windowCount);
    std::printf("  start observing:        %6lld ms\n", observeMs);
    std::printf("  longest main-thread stall after the burst: %6lld ms (goal: 50 ms at most)\n", longestGapMs);
    if (settledMs < 0)
        std::printf("  settled: not within 120 s\n");
    else
        std::printf("  settled (every window looked at): %6lld ms (goal: 1000 ms at most)\n", settledMs);
    return settledMs < 0 ? 1 : 0;
}
