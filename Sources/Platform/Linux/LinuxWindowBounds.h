#pragma once

#include "WindowBounds.h"

/// The bounds a Wayland compositor recommends for a new window (xdg_toplevel's configure_bounds, xdg-shell 4), asked
/// through the Wayland module on a connection of its own. An X11 window manager says where its panels are through the
/// work area, which Qt reads itself: there, and where the compositor sends no bounds, there is nothing to tell.
class LinuxWindowBounds final : public WindowBounds {
public:
    std::optional<QSize> recommendedWindowSize() const override;
};
