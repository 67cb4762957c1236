#pragma once

#include <QString>

/// Who asked for a piece of work, and so who hears of its failures.
enum class Requester {
    /// The user, in our own menu or window: a modal alert.
    user,
    /// Nobody watching (the automation, the safety monitor, the launch behaviour): a desktop notification and the
    /// menu's notice line.
    unattended,
    /// A caller from outside (the bus, so the command line): the reply, never a dialog.
    outside,
};

/// The kind under which failures of closed-lid mode are shown once, beside the assertion types.
inline const QString closedLidKind = QStringLiteral("closedLid");
