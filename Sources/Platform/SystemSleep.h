#pragma once

#include <functional>

/// The machine's suspend and resume, as the system announces them.
class SystemSleep {
public:
    virtual ~SystemSleep() = default;
    /// Calls `handler` on the main thread each time the machine has woken from suspend or hibernation.
    virtual void observeWake(std::function<void()> handler) = 0;
};
