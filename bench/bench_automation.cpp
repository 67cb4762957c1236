// The automation's costs: one evaluation with 50 rules against 200 running applications (on the fake platform),
// and one workspace change on a real X server, from the root-window event to the evaluation it causes. The X11
// benchmarks need $DISPLAY (bench/run.sh starts an Xvfb) and skip themselves without one.
#include "AppDelegate.h"
#include "FakePlatform.h"
#include "LinuxWorkspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

QList<AppWatchRule> fiftyRules(bool oneMatches) {
    QList<AppWatchRule> rules;
    for (int index = 0; index < 50; ++index) {
        const bool frontmost = index % 2 == 1;
        // Identifiers no running application has, except one running rule's when asked for.
        const QString identifier = oneMatches && index == 48 ? QStringLiteral("org.example.App199")
                                                             : QStringLiteral("org.example.Watched%1").arg(index);
        rules.append({identifier, QStringLiteral("Watched %1").arg(index),
                      frontmost ? AppWatchCondition::frontmost : AppWatchCondition::running});
    }
    return rules;
}

// The format texts the menu and the status lines use, so that formatting does the work it does for real.
void setTexts(FakePlatform& fake) {
    fake.texts.texts = {{QStringLiteral("automation.apps.active"), QStringLiteral("Awake for %1")},
                        {QStringLiteral("automation.apps.waiting"), QStringLiteral("Waiting for %1")},
                        {QStringLiteral("list.separator"), QStringLiteral(", ")},
                        {QStringLiteral("menu.about"), QStringLiteral("About %1")}};
}

struct AutomationFixture {
    QTemporaryDir directory;
    FakePlatform fake;
    std::unique_ptr<AppDelegate> delegate;

    explicit AutomationFixture(bool oneMatches) {
        qputenv("XDG_DATA_HOME", directory.path().toUtf8());
        setTexts(fake);
        for (int index = 0; index < 200; ++index)
            fake.workspace.running.append({QStringLiteral("org.example.App%1").arg(index),
                                           QStringLiteral("App %1").arg(index), ActivationPolicy::regular});
        fake.workspace.frontmost = fake.workspace.running.at(17);
        delegate = std::make_unique<AppDelegate>(fake.platform);
        delegate->applicationDidFinishLaunching();
        SleepSettings(fake.settings, fake.workspace).saveAppWatchRules(fiftyRules(oneMatches));
    }
};

// No rule matches and no session runs: every rule is looked up, nothing starts.
void evaluateAutomationNoMatch(benchmark::State& state) {
    AutomationFixture fixture(false);
    for (auto _ : state)
        fixture.delegate->evaluateAutomation();
    if (!fixture.delegate->assertionIDs.isEmpty())
        state.SkipWithError("a session started");
}
BENCHMARK(evaluateAutomationNoMatch);

// One rule near the end matches and its automation session runs: the evaluation keeps it.
void evaluateAutomationKeepsSession(benchmark::State& state) {
    AutomationFixture fixture(true);
    fixture.delegate->evaluateAutomation();
    if (fixture.delegate->assertionIDs.isEmpty())
        state.SkipWithError("no session started");
    for (auto _ : state)
        fixture.delegate->evaluateAutomation();
}
BENCHMARK(evaluateAutomationKeepsSession);

// What a workspace notification costs the delegate: the evaluation and the menu with its status lines.
void workspaceAppsChanged(benchmark::State& state) {
    AutomationFixture fixture(false);
    for (auto _ : state)
        fixture.delegate->workspaceAppsChanged();
}
BENCHMARK(workspaceAppsChanged);

// A few windows with classes on the X server, listed as the window manager's managed windows.
struct X11Desktop {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    QList<xcb_window_t> windows;

    X11Desktop() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        const uint32_t overrideRedirect = 1;
        for (int index = 0; index < 20; ++index) {
            const xcb_window_t window = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                              &overrideRedirect);
            const QByteArray windowClass = "app" + QByteArray::number(index) + '\0' + "App" + QByteArray::number(index);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                uint32_t(windowClass.size() + 1), windowClass.constData());
            const QByteArray id = "org.example.App" + QByteArray::number(index);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_GTK_APPLICATION_ID"),
                                atom("UTF8_STRING"), 8, uint32_t(id.size()), id.constData());
            windows.append(window);
        }
        setRoot("_NET_CLIENT_LIST", windows);
        setRoot("_NET_ACTIVE_WINDOW", {windows.first()});
    }
    ~X11Desktop() {
        if (connection)
            xcb_disconnect(connection);
    }
    bool ok() const { return connection && !xcb_connection_has_error(connection); }
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
    void setRoot(const char* name, const QList<xcb_window_t>& values) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(name), XCB_ATOM_WINDOW, 32,
                            uint32_t(values.size()), values.constData());
        xcb_flush(connection);
    }
};

// One set of windows for every run: the server's connections are not made anew for each.
X11Desktop& sharedDesktop() {
    static X11Desktop desktop;
    return desktop;
}

// What the workspace reads to tell a change: the running applications (a /proc scan and the managed windows) and
// the frontmost one.
void workspaceSnapshot(benchmark::State& state) {
    X11Desktop& desktop = sharedDesktop();
    if (!desktop.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    const LinuxWorkspace workspace(QStringLiteral("/proc"), LinuxWorkspace::defaultApplicationDirectories(),
                                   qgetenv("DISPLAY"), QDBusConnection(QStringLiteral("none")));
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspace.runningApplications());
        benchmark::DoNotOptimize(workspace.frontmostApplication());
    }
    state.counters["applications"] = double(workspace.runningApplications().size());
}
BENCHMARK(workspaceSnapshot)->Unit(benchmark::kMicrosecond);

// From the X event (a new active window) to the delegate's evaluation, on the real workspace: the burst window the
// workspace waits for more events of the same change, the snapshot, and the evaluation with its menu.
void workspaceChangeToEvaluation(benchmark::State& state) {
    X11Desktop& desktop = sharedDesktop();
    if (!desktop.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    QTemporaryDir directory;
    qputenv("XDG_DATA_HOME", directory.path().toUtf8());
    FakePlatform fake;
    setTexts(fake);
    LinuxWorkspace workspace(QStringLiteral("/proc"), LinuxWorkspace::defaultApplicationDirectories(),
                             qgetenv("DISPLAY"), QDBusConnection(QStringLiteral("none")));
    Platform platform = fake.platform;
    Platform real{platform.settings,    platform.timers,        platform.clock,
                  platform.assertions,  platform.powerSources,  platform.thermal,
                  platform.processes,   platform.files,         workspace,
                  platform.services,    platform.bundle,        platform.texts,
                  platform.statusBar,   platform.alerts,        platform.aboutPanel,
                  platform.updates,     platform.application,   platform.processMonitor,
                  platform.systemSleep, platform.notifications, platform.audio,
                  platform.timeChanges, platform.windowBounds};
    AppDelegate delegate(real);
    delegate.applicationDidFinishLaunching();
    SleepSettings(fake.settings, workspace).saveAppWatchRules(fiftyRules(true));
    int evaluations = 0;
    QElapsedTimer clock;
    // The delegate registered its own observer at launch; this one replaces it and times it.
    workspace.observeApplicationChanges([&] {
        delegate.workspaceAppsChanged();
        ++evaluations;
    });
    QCoreApplication::processEvents();
    qsizetype next = 1;
    for (auto _ : state) {
        const int before = evaluations;
        clock.start();
        desktop.setRoot("_NET_ACTIVE_WINDOW", {desktop.windows.at(next)});
        next = (next + 1) % desktop.windows.size();
        const QDeadlineTimer deadline(5000);
        while (evaluations == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(workspaceChangeToEvaluation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
