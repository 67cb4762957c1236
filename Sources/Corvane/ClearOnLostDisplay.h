#pragma once

#include <QString>

/// Gives the sleep-disable flag back when the process ends through exit() from inside the event loop, as Qt's X11
/// platform does when the X server goes away (at logout, for one): the delegate's termination never runs then.
/// While an instance lives, an exit handler runs the clear command if a lease (a regular file) is at
/// `leasePath`, and removes that lease once the command succeeded. Ending the instance (a normal return from the
/// event loop, after the delegate's own termination) disarms it.
class ClearOnLostDisplay {
public:
    /// Arms the exit handler for the lease at `leasePath`.
    explicit ClearOnLostDisplay(const QString& leasePath);
    /// Disarms it.
    ~ClearOnLostDisplay();
    ClearOnLostDisplay(const ClearOnLostDisplay&) = delete;
    ClearOnLostDisplay& operator=(const ClearOnLostDisplay&) = delete;
};
