#pragma once

#include <QSize>

#include <optional>

/// What the desktop recommends for the size of the application's new windows.
class WindowBounds {
public:
    virtual ~WindowBounds() = default;
    /// The largest size, in device-independent pixels, a new top-level window should take so that it fits the room
    /// the desktop leaves it (the screen less its panels); nothing where the desktop does not say.
    virtual std::optional<QSize> recommendedWindowSize() const = 0;
};
