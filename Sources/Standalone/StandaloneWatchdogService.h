#pragma once

#include "Error.h"
#include "ServiceManagement.h"

#include <QString>

/// Registers the watchdog agent with the platform's agent service while a lease may exist.
class StandaloneWatchdogService {
public:
    /// The agent's definition name: the application identifier followed by ".watchdog.plist".
    static inline const QString plistName = QStringLiteral("com.quenmoor.CorvaneWebsite.watchdog.plist");

    /// Works through the given agent service.
    explicit StandaloneWatchdogService(ServiceManagement& services) : services_(services) {}
    /// Registers the agent unless it is already enabled.
    Status registerIfNeeded();
    /// Unregisters the agent when it is enabled or awaiting approval.
    Status unregisterIfNeeded();

private:
    ServiceManagement& services_;
};
