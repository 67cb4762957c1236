/*
 * Loads the Wayland module's window-list entry point and runs it, yielding nothing outside a
 * Wayland session or when the module, the entry or its result is missing.
 */
#include "LinuxWaylandWindows.h"

#include "LinuxModule.h"

std::unique_ptr<LinuxWaylandWindows> LinuxWaylandWindows::open() {
    if (!linuxWaylandSession())
        return nullptr;
    using Open = LinuxWaylandWindows* (*)();
    const auto openWindows =
        reinterpret_cast<Open>(linuxModuleEntry(CORVANE_WAYLAND_MODULE, "corvaneOpenWaylandWindows"));
    return std::unique_ptr<LinuxWaylandWindows>(openWindows ? openWindows() : nullptr);
}
