#pragma once

#include "InstanceLock.h"

#include <QDBusConnection>
#include <QString>

/// Keeps a second tray instance out: the one instance holds a lock file for the life of the process, whether or not
/// a session bus runs, and owns the well-known name on the session bus where there is one.
class SingleInstance {
public:
    /// What a claim found.
    enum class Claim {
        owned,           ///< this process is the one instance and owns the name on the bus
        ownedWithoutBus, ///< this process is the one instance; there is no session bus
        taken,           ///< another instance owns the name: the launch is handed over to it
        lockedByOther,   ///< another instance holds the lock file and cannot be reached on this bus
    };

    /// Takes the lock file in `lockDirectory`, then claims the name on `bus` without queueing for it. A lock file
    /// that cannot be made does not keep this process from running (see `lockProblem()`).
    Claim claim(QDBusConnection bus, const QString& lockDirectory);
    /// Why the lock file could not be made; empty while it is held or held by another instance.
    QString lockProblem() const { return lock_.problem(); }
    /// The lock file's path in a lock directory.
    static QString lockFilePath(const QString& lockDirectory);
    /// The directory for the lock file: $XDG_RUNTIME_DIR, else the user's cache directory.
    static QString defaultLockDirectory();

private:
    InstanceLock lock_;
};
