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
    /// Prints the message of an invalid command line; status 2.
    int invalid(const ControlCommand& command);

private:
    int fail(const QString& message);
    bool instanceRunning() const;
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});
    int answer(const QDBusMessage& reply);
    int started(const QDBusMessage& reply);
    std::optional<ControlStatus> readStatus(QDBusMessage& reply);
    int status(bool json);
    int whileCommand(const QStringList& command);

    QDBusConnection bus_;
    const TextCatalog& texts_;
    QTextStream& out_;
    QTextStream& err_;
};
