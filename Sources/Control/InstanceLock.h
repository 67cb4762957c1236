#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

/// The lock file that keeps a second tray instance out for the life of the process, with or without a session
/// bus. A lock left by a process that no longer runs, or written on another host, is taken over.
class InstanceLock {
public:
    /// What taking the lock found.
    enum class Outcome {
        held,        ///< this process holds the lock file
        heldByOther, ///< a running process on this host holds it
        unavailable, ///< the lock file cannot be made at all (see `problem()`)
    };

    /// Takes the lock file at `path`, creating its folder if needed; a lock held before is given up first.
    Outcome acquire(const QString& path);
    /// Gives the lock up, if held.
    void release();
    /// True while this process holds the lock file.
    bool isHeld() const;
    /// Why the lock file could not be made, in the system's words; empty unless the last outcome was unavailable.
    QString problem() const { return problem_; }

private:
    std::unique_ptr<QLockFile> lock_;
    QString problem_;
};
