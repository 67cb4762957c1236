#pragma once

#include "ChildProcesses.h"
#include "Clock.h"
#include "Error.h"
#include "FileSystem.h"
#include "TextCatalog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

/// The machine-wide sleep-disable flag as read back from the system.
enum class ClosedLidPowerState {
    enabled,
    disabled,
    unknown,
};

/// The controller's own failures.
enum class ClosedLidPowerError {
    commandFailed,
    alreadyManagedExternally,
    verificationFailed,
    /// Something other than a regular file is at the lease's place; it is left alone.
    leaseNotAFile,
};

/// The error value of a ClosedLidPowerError, with its localised description ("error.closedLid.*").
Error makeClosedLidPowerError(ClosedLidPowerError kind, const TextCatalog& texts, const QString& detail = {});

/// Switches and verifies the sleep-disable flag and records ownership of it in the lease file.
class StandalonePowerController {
public:
    /// Switches the flag: true sets it, false clears it.
    using CommandRunner = std::function<Status(bool enabled)>;
    /// Reads the flag.
    using StateReader = std::function<ClosedLidPowerState()>;
    /// Waits between two verification reads.
    using VerificationDelay = std::function<void()>;

    /// Full constructor; attempts below 2 are stored as 1, a missing delay blocks for 0.05 s.
    StandalonePowerController(FileSystem& fileManager, const Clock& clock, const TextCatalog& texts,
                              qint64 processIdentifier, QString leaseURL, CommandRunner commandRunner,
                              StateReader stateReader, int verificationAttempts,
                              VerificationDelay verificationDelay = {});
    /// Production constructor: the real switching command and state reader, 20 attempts 0.05 s apart.
    StandalonePowerController(FileSystem& fileManager, const Clock& clock, const TextCatalog& texts,
                              ChildProcesses& processes, qint64 processIdentifier, QString leaseURL);

    /// The lease file's location: "closed-lid.lease" in the application's data directory.
    static QString defaultLeaseURL();
    /// Runs the switching command through the privilege tool and reports its failure.
    static Status runPMSet(bool enabled, ChildProcesses& processes, const TextCatalog& texts);
    /// Reads the flag from the system without starting a process; `root` is "/" except in tests.
    static ClosedLidPowerState readSystemState(const FileSystem& files, const QString& root = QStringLiteral("/"));
    /// The lease's two-line text for a process and a time in seconds since 1970.
    static QByteArray leaseText(qint64 processIdentifier, double startedSecondsSince1970);

    /// The lease file's location.
    const QString& leaseURL() const { return leaseURL_; }
    /// How many times a switch is verified.
    int verificationAttempts() const { return verificationAttempts_; }
    /// The flag as read now; nothing is cached.
    ClosedLidPowerState currentState() const;
    /// True while a regular file is at the lease's place; nothing else counts as a lease.
    bool ownsCurrentSetting() const;
    /// The error that describes what blocks the lease's place (a directory, a socket, a link), or nothing when the
    /// place is free or holds a lease.
    std::optional<Error> leaseObstruction() const;
    /// Takes ownership and sets the flag, verified; rolls back on failure.
    Status enable();
    /// Clears the flag and gives up ownership, but only when this application holds the lease.
    Status disableIfOwned();
    /// Refreshes an existing lease's modification date; succeeds without a lease.
    Status heartbeat();
    /// Gives the flag back when the lease is older than `maxAge` seconds.
    Status recoverStaleLease(double maxAge);
    /// Writes the lease: directory, atomic content, 0600.
    Status writeLease();
    /// Reads the flag until it equals `expected`, at most verificationAttempts times.
    bool waitForState(ClosedLidPowerState expected) const;

private:
    FileSystem& fileManager_;
    const Clock& clock_;
    const TextCatalog& texts_;
    qint64 processIdentifier_;
    QString leaseURL_;
    CommandRunner commandRunner_;
    StateReader stateReader_;
    int verificationAttempts_;
    VerificationDelay verificationDelay_;
};
