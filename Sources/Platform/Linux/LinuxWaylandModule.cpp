// The Wayland window lists and the bounds for new windows, a module of their own: the Wayland client library and Qt
// Network (for sway's IPC socket) are mapped only in a Wayland session.
#include "LinuxPlasmaWindows.h"
#include "LinuxSwayWindows.h"
#include "LinuxWaylandBounds.h"
#include "LinuxWlrToplevels.h"

// The entry points the platform looks up in this module by name.
extern "C" __attribute__((visibility("default"))) LinuxWaylandWindows* corvaneOpenWaylandWindows();
extern "C" __attribute__((visibility("default"))) bool corvaneWaylandWindowBounds(int* width, int* height);

extern "C" __attribute__((visibility("default"))) LinuxWaylandWindows* corvaneOpenWaylandWindows() {
    // sway's IPC also names each window's process, whose app scope may say more than its app_id.
    if (std::unique_ptr<LinuxSwayWindows> sway = LinuxSwayWindows::open(qEnvironmentVariable("SWAYSOCK")))
        return sway.release();
    if (std::unique_ptr<LinuxWlrToplevels> wlr = LinuxWlrToplevels::open())
        return wlr.release();
    if (std::unique_ptr<LinuxPlasmaWindows> plasma = LinuxPlasmaWindows::open())
        return plasma.release();
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) bool corvaneWaylandWindowBounds(int* width, int* height) {
    const std::optional<QSize> bounds = waylandWindowBounds();
    if (!bounds)
        return false;
    *width = bounds->width();
    *height = bounds->height();
    return true;
}
