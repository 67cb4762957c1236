#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QString>

#include <memory>

/// Keeps a second tray instance out: by owning the well-known name on the session bus, or, without a session bus,
/// by holding a lock file for the life of the process.
class SingleInstance {
public:
    /// What a claim found.
    enum class Claim {
        owned,           ///< this process is the one instance
        ownedByLockFile, ///< no session bus; this process holds the lock file
        taken,           ///< another instance owns the name
        lockedByOther,   ///< no session bus, and another process holds the lock file
    };

    /// Claims the name on `bus` without queueing for it; falls back to the lock file in `lockDirectory` when the
    /// bus is not connected.
    Claim claim(QDBusConnection bus, const QString& lockDirectory);
    /// The directory for the lock file: $XDG_RUNTIME_DIR, else the user's cache directory.
    static QString defaultLockDirectory();

private:
    std::unique_ptr<QLockFile> lock_;
};
