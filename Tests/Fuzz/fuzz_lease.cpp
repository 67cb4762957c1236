// The lease as the watchdog reads it: where it is (from the environment) and how its date is judged, for any
// environment and any dates.
#include "WatchdogLease.h"

#include "FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const QByteArray configured = input.takeField();
    const QByteArray dataHome = input.takeField();
    const QByteArray home = input.takeField();
    const std::string path = WatchdogLease::resolvePath(std::string_view(configured.constData(), configured.size()),
                                                        std::string_view(dataHome.constData(), dataHome.size()),
                                                        std::string_view(home.constData(), home.size()));
    if (path.empty())
        std::abort();

    timespec modified{input.take<time_t>(), input.take<long>()};
    timespec now{input.take<time_t>(), input.take<long>()};
    // The kernel gives nanoseconds below one second; the seconds cover any date a file system can hold.
    modified.tv_nsec = std::labs(modified.tv_nsec % 1000000000L);
    now.tv_nsec = std::labs(now.tv_nsec % 1000000000L);
    modified.tv_sec %= 1LL << 40;
    now.tv_sec %= 1LL << 40;
    if (WatchdogLease::isStale(modified, modified))
        std::abort();
    (void)WatchdogLease::isStale(modified, now);

    struct stat judged {};
    struct stat current {};
    judged.st_dev = input.take<dev_t>();
    judged.st_ino = input.take<ino_t>();
    judged.st_mtim = modified;
    current = judged;
    if (!WatchdogLease::isSameLease(judged, current))
        std::abort();
    current.st_mtim = now;
    (void)WatchdogLease::isSameLease(judged, current);
    return 0;
}
