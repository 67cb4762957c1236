#pragma once

#include "ControlCommandLine.h"
#include "ControlStatus.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QTextStream>

#include <optional>

class TextCatalog;

/// The command line's side of the control interface: carries out one command against the running instance.
class ControlClient {
public:
    /// Talks over `bus`, with messages from `texts`, printing results to `out` and failures to `err`.
    ControlClient(QDBusConnection bus, const TextCatalog& texts, QTextStream& out, QTextStream& err);

    /// Carries out a command that needs the running instance; gives the process's exit status.
    int run(const ControlCommand& command);
    /// Asks the running instance to open its settings window; gives the exit status of the second launch.
    int showSettings();
    /// Prints the usage; status 0.
    int help();
    /// Prints the name and version; status 0.
    int version(const QString& versionText);
    /// Prints the message of an invalid command line and the usage hint, on one line; status 2.
    int invalid(const ControlCommand& command);
    /// The message for a failed call in this program's own language, chosen by the error's name; `argument` is the
    /// process id where the call named one.
    QString errorText(const QDBusMessage& reply, const QString& argument = QString()) const;

private:
    int fail(const QString& message);
    bool instanceReachable() const;
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});
    int answer(const QDBusMessage& reply, const QString& argument = QString());
    int started(const QDBusMessage& reply, const QString& argument = QString());
    std::optional<ControlStatus> readStatus(QDBusMessage& reply);
    QString commandErrorText(const QString& program, int error) const;
    int status(bool json);
    int whileCommand(const QStringList& command);

    QDBusConnection bus_;
    const TextCatalog& texts_;
    QTextStream& out_;
    QTextStream& err_;
};
