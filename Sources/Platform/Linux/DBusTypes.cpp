/*
 * Registers Qt's D-Bus object path, signature, variant and file-descriptor value types as
 * meta-types on the calling thread.
 */
#include "DBusTypes.h"

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMetaType>

void registerDBusTypes() {
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusSignature>();
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusUnixFileDescriptor>();
}
