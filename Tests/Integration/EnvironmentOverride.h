#pragma once

#include <QByteArray>
#include <QtGlobal>

/// Sets an environment variable for the lifetime of the object and restores the previous state afterwards.
class EnvironmentOverride {
public:
    /// Sets `name` to `value`.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentOverride() {
        if (wasSet_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray previous_;
};
