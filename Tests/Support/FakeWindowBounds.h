#pragma once

#include "WindowBounds.h"

/// Recommends the size a test sets, and counts how often it was asked.
class FakeWindowBounds final : public WindowBounds {
public:
    std::optional<QSize> recommendedWindowSize() const override {
        ++asked;
        return recommended;
    }

    /// What the desktop recommends; nothing by default, as on X11.
    std::optional<QSize> recommended;
    /// How many times the recommendation was read.
    mutable int asked = 0;
};
