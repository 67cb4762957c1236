// /proc/PID/cgroup content and systemd unit names: any input gives a desktop-entry ID or nothing, never an empty one.
#include "LinuxWorkspace.h"

#include "FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const QString unit = input.takeText();
    if (const std::optional<QString> id = LinuxWorkspace::desktopIdFromUnit(unit); id && id->isEmpty())
        std::abort();
    if (const std::optional<QString> id = LinuxWorkspace::desktopIdFromCgroup(input.rest()); id && id->isEmpty())
        std::abort();
    return 0;
}
