// The settings window: its first opening (controls, layout, first load), each further opening (a reload), one save
// after a click, and the candidate list over a busy desktop. Runs on the offscreen platform over the fake one.
#include "AppCandidates.h"
#include "FakePlatform.h"
#include "PreferencesWindowController.h"
#include "SleepSettings.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

namespace {

// Each id appears twice because the index wraps at count / 2 (for 60 entries, App0 to App29, with
// App0 at indexes 0 and 30), so count must be at least 2; multiplying by 7919 scatters the display
// names, and for 60 entries it reverses them.
QList<RunningApplication> busyDesktop(int count) {
    QList<RunningApplication> running;
    for (int index = 0; index < count; ++index)
        running.append({QStringLiteral("org.example.App%1").arg(index % (count / 2)),
                        QStringLiteral("Application %1").arg((index * 7919) % count), ActivationPolicy::regular});
    return running;
}

// Rule ids are the even ones only, so 50 rules cover App0 to App98 and leave every odd id of a
// 200-application desktop without a rule.
QList<AppWatchRule> someRules(int count) {
    QList<AppWatchRule> rules;
    for (int index = 0; index < count; ++index)
        rules.append({QStringLiteral("org.example.App%1").arg(index * 2), QStringLiteral("Application %1").arg(index),
                      AppWatchCondition::running});
    return rules;
}

// Each benchmark builds its own fake, with texts, defaults, 60 running applications and five saved
// rules, before any timing starts.
struct Fixture {
    FakePlatform fake;
    Fixture() {
        fake.texts.texts = {{QStringLiteral("settings.title"), QStringLiteral("Settings — %1")},
                            {QStringLiteral("setting.launchAtLogin"), QStringLiteral("Start %1 at login")}};
        fake.settings.registerDefaults(SleepSettings::defaultValues());
        fake.workspace.running = busyDesktop(60);
        SleepSettings(fake.settings, fake.workspace).saveAppWatchRules(someRules(5));
    }
};

// A new controller is built in every iteration, so construction and its first load are part of
// each measured time.
void firstOpening(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        PreferencesWindowController controller(fixture.fake.platform, [] {});
        benchmark::DoNotOptimize(controller.window());
    }
}
BENCHMARK(firstOpening)->Unit(benchmark::kMillisecond);

// One controller is built outside the loop, so only the reload is timed.
void reopening(benchmark::State& state) {
    Fixture fixture;
    PreferencesWindowController controller(fixture.fake.platform, [] {});
    for (auto _ : state)
        controller.reloadValues();
}
BENCHMARK(reopening)->Unit(benchmark::kMicrosecond);

void saveAfterAClick(benchmark::State& state) {
    Fixture fixture;
    PreferencesWindowController controller(fixture.fake.platform, [] {});
    // Each click flips the check box, so iterations alternate between checking and unchecking it.
    for (auto _ : state)
        controller.displayCheck->click();
}
BENCHMARK(saveAfterAClick)->Unit(benchmark::kMicrosecond);

void candidates(benchmark::State& state) {
    // Both lists are built before the loop, so only appCandidates is timed.
    const QList<RunningApplication> running = busyDesktop(200);
    const QList<AppWatchRule> rules = someRules(50);
    for (auto _ : state)
        benchmark::DoNotOptimize(appCandidates(running, rules));
}
BENCHMARK(candidates)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The platform is set before QApplication exists, since it is read when the application is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
