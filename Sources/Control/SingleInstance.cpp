#include "SingleInstance.h"

#include "ControlNames.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

SingleInstance::Claim SingleInstance::claim(QDBusConnection bus, const QString& lockDirectory) {
    // The lock comes first and stays for the whole run: an instance that has lost its bus still keeps the next
    // launch out, which would otherwise find the name free on a new bus.
    const InstanceLock::Outcome locked = lock_.acquire(lockFilePath(lockDirectory));
    const bool onBus = bus.isConnected() && bus.interface();
    if (locked == InstanceLock::Outcome::heldByOther) {
        if (onBus && bus.interface()->isServiceRegistered(ControlNames::service).value())
            return Claim::taken;
        return Claim::lockedByOther;
    }
    if (!onBus)
        return Claim::ownedWithoutBus;
    // Without queueing: when the name is taken the answer is immediate, and this process does not wait to inherit
    // it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(ControlNames::service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::owned;
    if (reply.isValid()) {
        // An instance that runs without the lock file (its folder could not be written) owns the name.
        lock_.release();
        return Claim::taken;
    }
    return Claim::ownedWithoutBus;
}

QString SingleInstance::lockFilePath(const QString& lockDirectory) {
    return QDir(lockDirectory).filePath(ControlNames::service + QStringLiteral(".lock"));
}

QString SingleInstance::defaultLockDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}
