/*
 * Turns a parsed command line into an exit status. It builds a ControlClient on the session bus,
 * writing to standard output and error, and calls the client method that matches the command's
 * kind.
 */
#include "ControlEntry.h"

#include "ControlClient.h"
#include "TextCatalog.h"

#include <QDBusConnection>

int runCommandLine(const ControlCommand& command, const TextCatalog& texts, const QString& versionText) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    ControlClient client(QDBusConnection::sessionBus(), texts, out, err);
    switch (command.kind) {
    case ControlCommand::Kind::help:
        return client.help();
    case ControlCommand::Kind::version:
        return client.version(versionText);
    case ControlCommand::Kind::invalid:
        return client.invalid(command);
    // Every kind not handled above goes to run, which talks to the running instance.
    default:
        return client.run(command);
    }
}

int handOverLaunch(const TextCatalog& texts) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ControlClient(QDBusConnection::sessionBus(), texts, out, err).showSettings();
}
