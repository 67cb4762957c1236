// The D-Bus side: any sequence of calls with any arguments on the control interface (as a bus client may send
// them), with time passing between them, and any property values the command line may read from an instance.
#include "ControlService.h"
#include "ControlStatus.h"
#include "DelegateHarness.h"

#include "FuzzInput.h"

#include <QCoreApplication>

namespace {

QVariant propertyValue(FuzzInput& input) {
    switch (input.take<uint8_t>() % 5) {
    case 0:
        return input.takeBool();
    case 1:
        return qlonglong(input.take<qint64>());
    case 2:
        return input.takeText();
    case 3:
        return input.take<double>();
    default:
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_dbus_arguments";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    FuzzInput input(data, size);
    QVariantMap properties;
    for (const char* property : {"Active", "EndTime", "Origin", "ClosedLid", "Notice"})
        properties.insert(QString::fromLatin1(property), propertyValue(input));
    const ControlStatus read = ControlStatus::fromProperties(properties);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(input.take<qint64>() % (1LL << 40));
    (void)read.secondsLeft(now);
    (void)read.json(now);

    DelegateHarness harness;
    harness.app().applicationDidFinishLaunching();
    ControlService service(harness.app(), harness.fake.texts, [](std::function<void()> work) { work(); });
    for (int call = 0; call < 16 && !input.empty(); ++call) {
        switch (input.take<uint8_t>() % 6) {
        case 0:
            service.Start(input.take<qint64>());
            break;
        case 1:
            service.Stop();
            break;
        case 2:
            service.Extend();
            break;
        case 3:
            service.StartWhileProcess(input.take<uint32_t>());
            break;
        case 4:
            // Up to an hour: the fake clock fires every due tick one by one.
            harness.fake.clock.advance(double(input.take<uint16_t>() % 3600));
            break;
        default:
            service.sessionStateChanged();
            break;
        }
        (void)service.status().json(harness.fake.clock.now());
    }
    harness.app().applicationWillTerminate();
    return 0;
}
