#pragma once

#include <QStringList>

/// The application object and the process it runs in.
class ApplicationControl {
public:
    virtual ~ApplicationControl() = default;
    /// Makes the application an accessory: no launcher entry, no window of its own.
    virtual void setAccessoryActivationPolicy() = 0;
    /// Brings the application to the front, taking focus from other applications.
    virtual void activateIgnoringOtherApps() = 0;
    /// Asks the application to terminate; the delegate's termination handler runs before the process ends.
    virtual void terminate() = 0;
    /// The process's launch arguments, the program path first.
    virtual QStringList arguments() const = 0;
    /// The process identifier.
    virtual qint64 processIdentifier() const = 0;
};
