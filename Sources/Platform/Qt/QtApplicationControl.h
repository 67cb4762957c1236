#pragma once

#include "ApplicationControl.h"

/// The QApplication and the process it runs in.
class QtApplicationControl final : public ApplicationControl {
public:
    /// No launcher entry, and closing the last window (settings, about) does not end the application.
    void setAccessoryActivationPolicy() override;
    /// Raises and activates the application's visible windows.
    void activateIgnoringOtherApps() override;
    /// Leaves every event loop, whatever window or dialog is open; aboutToQuit runs the delegate's termination
    /// handler.
    void terminate() override;
    /// The launch arguments, the program path first.
    QStringList arguments() const override;
    /// The process identifier.
    qint64 processIdentifier() const override;
};
