#pragma once

#include "ControlCommandLine.h"
#include "ControlStatus.h"
#include "InstanceOwner.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QTextStream>

#include <optional>

class TextCatalog;

/// The command line's side of the control interface: carries out one command against the running instance.
class ControlClient {
public:
    /// What a request does: a query only reads, so an answer that comes too late changes nothing; an action may still
    /// be carried out by an instance that answers after the command line stopped waiting.
    enum class Effect { query, action };

    /// Talks over `bus`, with messages from `texts`, printing results to `out` and failures to `err`.
    ControlClient(QDBusConnection bus, const TextCatalog& texts, QTextStream& out, QTextStream& err);

    /// Carries out a command that needs the running instance; gives the process's exit status.
    int run(const ControlCommand& command);
    /// Asks the running instance to open its settings window, starting one through the bus when none runs; gives the
    /// exit status of the second launch.
    int showSettings();
    /// Prints the usage; status 0.
    int help();
    /// Prints the name and version; status 0.
    int version(const QString& versionText);
    /// Prints the message of an invalid command line and the usage hint, on one line; status 2.
    int invalid(const ControlCommand& command);
    /// The message for a failed call in this program's own language, chosen by the error's name; `argument` is the
    /// process id where the call named one.
    QString errorText(const QDBusMessage& reply, const QString& argument = QString(),
                      Effect effect = Effect::action) const;
    /// The message for a failed start of the instance through the session bus (D-Bus activation).
    QString activationErrorText(const QDBusMessage& reply) const;
    /// The message for an owner of the instance's name that is not to be trusted; empty for one that is.
    QString ownerText(const InstanceOwner& owner, uint ownUid, const QString& ownExecutable) const;

private:
    int fail(const QString& message);
    // Finds the instance and checks that it is this program, run by this user, starting it through the bus first
    // when `mayStart` and none runs. Says why not and gives false when there is none to talk to.
    bool reachInstance(bool mayStart);
    std::optional<InstanceOwner> nameOwner(QString& problem) const;
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}, int timeoutMs = -1);
    int answer(const QDBusMessage& reply, const QString& argument = QString(), Effect effect = Effect::action);
    int started(const QDBusMessage& reply, const QString& argument = QString());
    std::optional<ControlStatus> readStatus(QDBusMessage& reply);
    QString commandErrorText(const QString& program, int error) const;
    int status(bool json);
    int whileCommand(const QStringList& command);

    QDBusConnection bus_;
    const TextCatalog& texts_;
    QTextStream& out_;
    QTextStream& err_;
    // The trusted owner's unique connection name: requests go there rather than to the well-known name, so that no
    // other program that takes the name meanwhile receives them.
    QString instance_;
};
