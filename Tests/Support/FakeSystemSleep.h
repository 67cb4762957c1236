#pragma once

#include "SystemSleep.h"

#include <vector>

/// Plays the machine waking up.
class FakeSystemSleep final : public SystemSleep {
public:
    void observeWake(std::function<void()> handler) override { observers.push_back(std::move(handler)); }
    /// The machine has woken: every observer is told.
    void wake() {
        for (const auto& observer : observers)
            observer();
    }
    std::vector<std::function<void()>> observers;
};
