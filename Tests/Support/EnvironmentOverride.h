#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

/// Sets or removes an environment variable for the lifetime of the object and restores the previous state
/// afterwards.
class EnvironmentOverride {
public:
    /// Sets `name` to `value`, or removes it when there is no value.
    EnvironmentOverride(const char* name, const std::optional<QByteArray>& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    /// Restores the variable as it was before.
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
