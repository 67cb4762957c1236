#include "InstanceProbe.h"

#include "ControlNames.h"

#include <dbus/dbus.h>

bool runningInstanceOnSessionBus() {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, closed again here: Qt D-Bus later opens the shared one for the application.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    const bool owned = dbus_bus_name_has_owner(bus, ControlNames::service.toUtf8().constData(), &error);
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return owned;
}
