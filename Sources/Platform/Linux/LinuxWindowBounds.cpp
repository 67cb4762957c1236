/*
 * Asks the Wayland module for the compositor's bounds through its C entry point, turning a missing
 * module or a false answer into nothing.
 */
#include "LinuxWindowBounds.h"

#include "LinuxModule.h"

std::optional<QSize> LinuxWindowBounds::recommendedWindowSize() const {
    if (!linuxWaylandSession())
        return std::nullopt;
    using Bounds = bool (*)(int*, int*);
    const auto bounds =
        reinterpret_cast<Bounds>(linuxModuleEntry(CORVANE_WAYLAND_MODULE, "corvaneWaylandWindowBounds"));
    int width = 0;
    int height = 0;
    if (!bounds || !bounds(&width, &height))
        return std::nullopt;
    return QSize(width, height);
}
