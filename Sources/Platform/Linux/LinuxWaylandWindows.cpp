#include "LinuxWaylandWindows.h"

#include "LinuxPlasmaWindows.h"
#include "LinuxSwayWindows.h"
#include "LinuxWlrToplevels.h"

std::unique_ptr<LinuxWaylandWindows> LinuxWaylandWindows::open() {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland"))
        return nullptr;
    // sway's IPC also names each window's process, whose app scope may say more than its app_id.
    if (std::unique_ptr<LinuxSwayWindows> sway = LinuxSwayWindows::open(qEnvironmentVariable("SWAYSOCK")))
        return sway;
    if (std::unique_ptr<LinuxWlrToplevels> wlr = LinuxWlrToplevels::open())
        return wlr;
    if (std::unique_ptr<LinuxPlasmaWindows> plasma = LinuxPlasmaWindows::open())
        return plasma;
    return nullptr;
}
