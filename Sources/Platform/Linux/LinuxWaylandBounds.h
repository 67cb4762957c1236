#pragma once

#include <QSize>

#include <optional>

/// The bounds the Wayland compositor recommends for a new top-level window (xdg_toplevel's configure_bounds, which
/// came with xdg-shell 4): asked on a connection of its own with a toplevel that is never shown, so the toolkit's own
/// connection (Qt 6.4 binds xdg-shell 2, where the compositor sends no bounds) is left alone. Nothing where no
/// compositor answers, or it sends no bounds.
std::optional<QSize> waylandWindowBounds();
