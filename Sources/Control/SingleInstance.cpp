#include "SingleInstance.h"

#include "ControlNames.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

SingleInstance::Claim SingleInstance::claim(QDBusConnection bus, const QString& lockDirectory) {
    if (bus.isConnected() && bus.interface()) {
        // Without queueing: when the name is taken the answer is immediate, and this process does not wait to
        // inherit it.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(ControlNames::service, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::owned;
        if (reply.isValid())
            return Claim::taken;
    }
    QDir().mkpath(lockDirectory);
    lock_ = std::make_unique<QLockFile>(QDir(lockDirectory).filePath(ControlNames::service + QStringLiteral(".lock")));
    // A lock left by a process that no longer runs is taken over (QLockFile checks the process id it names).
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Claim::ownedByLockFile;
    lock_.reset();
    return Claim::lockedByOther;
}

QString SingleInstance::defaultLockDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}
