// The paths that run for the whole life of the application: the once-a-second countdown of a timed session and
// the 10-second safety tick without closed-lid mode.
#include "AppDelegate.h"
#include "ControlService.h"
#include "FakePlatform.h"
#include "StatusPresentation.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    QTemporaryDir directory;
    FakePlatform fake;
    std::unique_ptr<AppDelegate> delegate;

    Fixture() {
        qputenv("XDG_DATA_HOME", directory.path().toUtf8());
        // The format texts the countdown and the menu use, so that formatting does the work it does for real.
        fake.texts.texts = {{QStringLiteral("menu.about"), QStringLiteral("About %1")},
                            {QStringLiteral("state.on.remaining"), QStringLiteral("Keeping awake: %1 left")}};
        delegate = std::make_unique<AppDelegate>(fake.platform);
        delegate->applicationDidFinishLaunching();
    }
};

void countdownTick(benchmark::State& state) {
    Fixture fixture;
    fixture.delegate->startSleepPrevention(SessionOrigin::manual, 7200);
    for (auto _ : state)
        fixture.delegate->countdownTick();
}
BENCHMARK(countdownTick);

// The same tick with the control interface attached: it compares what the bus shows with what it showed last.
void countdownTickWithControlInterface(benchmark::State& state) {
    Fixture fixture;
    ControlService service(*fixture.delegate, fixture.fake.texts, [](std::function<void()> work) { work(); });
    fixture.delegate->startSleepPrevention(SessionOrigin::manual, 7200);
    for (auto _ : state)
        fixture.delegate->countdownTick();
}
BENCHMARK(countdownTickWithControlInterface);

void safetyTickWithoutClosedLid(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state)
        fixture.delegate->standaloneSafetyTick();
}
BENCHMARK(safetyTickWithoutClosedLid);

void compactRemainingText(benchmark::State& state) {
    qint64 seconds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatusPresentation::compactRemainingText(seconds));
        seconds = (seconds + 37) % 200000;
    }
}
BENCHMARK(compactRemainingText);

} // namespace

BENCHMARK_MAIN();
