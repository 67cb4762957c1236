#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

/// Sets the process's time zone (the TZ variable, which Qt's local time follows) for the lifetime of the object, and
/// restores the previous one afterwards.
class ZoneScope {
public:
    /// Switches to `zone`, an IANA name such as "Europe/Berlin".
    explicit ZoneScope(const QByteArray& zone) : wasSet_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        switchTo(zone);
    }
    /// Restores the zone that was in force before.
    ~ZoneScope() {
        if (wasSet_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

    /// Switches to another zone within the scope, as a change of the system's zone would.
    static void switchTo(const QByteArray& zone) {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool wasSet_;
    QByteArray previous_;
};
