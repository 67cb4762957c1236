#pragma once

#include <QString>

#include <memory>

/// A running application-update controller.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    /// Starts a user-initiated check; returns at once and shows its own progress.
    virtual void checkForUpdates() = 0;
};

/// The application-update framework, if the platform has one.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    /// The information-dictionary key that carries the framework's public signing key.
    virtual QString publicKeyInfoKey() const = 0;
    /// Creates and starts the standard controller; nothing when the platform has no update framework.
    virtual std::unique_ptr<UpdaterController> makeStandardController() = 0;
};
