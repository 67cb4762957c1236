#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A lock written on another host names a process this host cannot see, so nothing tells whether it still runs;
// the lock folder is this host's own ($XDG_RUNTIME_DIR) or a home shared between hosts, where such a lock is
// left over from a session elsewhere.
bool writtenOnAnotherHost(const QLockFile& lock) {
    qint64 pid = 0;
    QString hostName;
    QString application;
    if (!lock.getLockInfo(&pid, &hostName, &application))
        return false;
    return !hostName.isEmpty() && hostName != QSysInfo::machineHostName();
}

} // namespace

InstanceLock::Outcome InstanceLock::acquire(const QString& path) {
    release();
    problem_.clear();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        problem_ = QFileInfo(folder).exists() ? systemError(ENOTDIR) : systemError(errno);
        return Outcome::unavailable;
    }
    auto lock = std::make_unique<QLockFile>(path);
    // No age makes a lock stale: an instance runs for weeks. Qt takes over a lock whose process has ended (it
    // checks the process id and program the file names, against reuse of the id).
    lock->setStaleLockTime(0);
    errno = 0;
    bool locked = lock->tryLock(0);
    const int openError = errno;
    if (!locked && lock->error() == QLockFile::LockFailedError && writtenOnAnotherHost(*lock)) {
        // Removed only when no process holds the file open (Qt checks with a file lock), then taken anew.
        if (lock->removeStaleLockFile())
            locked = lock->tryLock(0);
    }
    if (locked) {
        lock_ = std::move(lock);
        return Outcome::held;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return Outcome::heldByOther;
    problem_ = systemError(openError != 0 ? openError : EACCES);
    return Outcome::unavailable;
}

void InstanceLock::release() {
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool InstanceLock::isHeld() const {
    return lock_ && lock_->isLocked();
}
