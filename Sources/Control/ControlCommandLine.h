#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// What the command line asks for.
struct ControlCommand {
    /// The kinds of request.
    enum class Kind {
        launch,             ///< run the tray application, or hand over to the running one
        unregisterWatchdog, ///< the maintenance mode
        help,               ///< print the usage
        version,            ///< print the version
        start,              ///< start a manual session in the running instance
        stop,               ///< stop its session
        extend,             ///< extend its timed session by 30 minutes
        status,             ///< print its state
        whileProcess,       ///< keep awake while an existing process runs
        whileCommand,       ///< run a command and keep awake while it runs
        invalid,            ///< arguments that cannot be carried out
    };
    /// The request.
    Kind kind = Kind::launch;
    /// launch: "--show-settings" was given.
    bool showSettings = false;
    /// start: the length in seconds; none means until stopped.
    std::optional<qint64> seconds;
    /// status: print JSON rather than a line.
    bool json = false;
    /// whileProcess: the process to wait for.
    quint32 pid = 0;
    /// whileCommand: the program and its arguments.
    QStringList command;
    /// invalid: the catalog key of the message, a format with one argument unless that argument is null.
    QString errorKey;
    /// invalid: the argument of that message; null for a message without one.
    QString errorArgument;

    /// True for the requests that talk to a running instance.
    bool needsInstance() const;
};

/// Reads the process's argument list (the program path first). Options end at "--": everything after it is the
/// command of "--while --". "--unregister-watchdog" anywhere before that wins over everything else. The toolkit's own
/// options (such as "-platform offscreen") are passed over; an empty argument, an argument nobody knows, or two things
/// that cannot be done at once make the command line invalid.
ControlCommand parseCommandLine(const QStringList& arguments);
