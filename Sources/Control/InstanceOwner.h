#pragma once

#include <QString>

#include <optional>

/// Who owns the running instance's name on the session bus, as far as the command line trusts it: only this program,
/// run by this user, is sent anything.
struct InstanceOwner {
    /// How the owner stands to this process.
    enum class Trust {
        same,         ///< this program, run by this user
        otherUser,    ///< a process of another user
        otherCopy,    ///< a program of this program's name at another place (another build, another install)
        otherProgram, ///< a program of another name
        unknown,      ///< its process or executable cannot be told
    };

    /// The owner's unique connection name, to which every request goes once it is trusted.
    QString connection;
    /// The owner's user id; nothing when the bus does not know it.
    std::optional<uint> uid;
    /// The owner's process id; 0 when the bus does not know it.
    uint pid = 0;
    /// The owner's executable as the kernel names it (with " (deleted)" when it was replaced since it started);
    /// empty when it cannot be read.
    QString executable;

    /// How this owner stands to a process of user `ownUid` running `ownExecutable`.
    Trust trust(uint ownUid, const QString& ownExecutable) const;
    /// The owner as the messages name it: its executable (or its connection) and its process id.
    QString description() const;

    /// The executable of process `pid` as /proc/PID/exe names it; empty when it cannot be read.
    static QString executableOf(qint64 pid);
    /// Whether two executables as the kernel names them are the same program: the same path, also when either file
    /// was replaced since its process started, as an upgrade replaces it.
    static bool sameProgram(const QString& executable, const QString& otherExecutable);
};
