#pragma once

#include "Error.h"

#include <memory>

/// The X server's own screen saver (and DPMS), suspended through the MIT-SCREEN-SAVER extension while at least
/// one hold is taken. The suspension belongs to this object's own connection to the display, so it also ends when
/// the process dies.
class LinuxX11ScreenSaver {
public:
    /// Uses the display named by DISPLAY, connected on the first hold.
    LinuxX11ScreenSaver();
    /// Ends the suspension and closes the connection.
    ~LinuxX11ScreenSaver();
    LinuxX11ScreenSaver(const LinuxX11ScreenSaver&) = delete;
    LinuxX11ScreenSaver& operator=(const LinuxX11ScreenSaver&) = delete;

    /// Takes one hold, suspending the screen saver with the first; an error when there is no X display or it lacks
    /// the extension.
    Status hold();
    /// Gives one hold back, resuming the screen saver with the last.
    void release();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    int holds_ = 0;
};
