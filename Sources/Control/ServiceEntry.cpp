/*
 * Publishes the control object, then claims the lock file and bus name; a launch that finds
 * another instance hands over to it or reports it, and gets an exit status back.
 */
#include "ServiceEntry.h"

#include "ControlClient.h"
#include "ControlService.h"
#include "SingleInstance.h"
#include "TextCatalog.h"

#include <QDBusConnection>

std::optional<int> becomeSingleInstance(SingleInstance& instance, ControlService& service, const TextCatalog& texts) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is there before the name, so that nobody who sees the name finds nothing behind it.
    if (bus.isConnected())
        (void)service.publish(bus);
    const SingleInstance::Claim claim = instance.claim(bus, SingleInstance::defaultLockDirectory());
    if (claim == SingleInstance::Claim::taken) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        // Another instance owns the bus name, so it opens its settings window, and the client's
        // status becomes this process's exit status.
        return ControlClient(bus, texts, out, err).showSettings();
    }
    QTextStream err(stderr);
    if (claim == SingleInstance::Claim::lockedByOther) {
        err << "CorvaneWebsite: " << texts.text(QStringLiteral("control.error.alreadyRunning")) << Qt::endl;
        // The lock is held here but no instance answers on the bus, so nothing can be handed over.
        return 1;
    }
    if (const QString problem = instance.lockProblem(); !problem.isEmpty()) {
        err << "CorvaneWebsite: "
            << texts.format(QStringLiteral("control.warning.noLock"),
                            SingleInstance::lockFilePath(SingleInstance::defaultLockDirectory()) +
                                QStringLiteral(": ") + problem)
            << Qt::endl;
    }
    // No status: this process goes on as the instance, with or without the bus.
    return std::nullopt;
}
