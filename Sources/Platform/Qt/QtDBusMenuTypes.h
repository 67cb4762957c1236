#pragma once

#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The wire types of com.canonical.dbusmenu, as libdbusmenu (GLib, GTK, Qt) and the hosts built on it send them.

/// One entry of an exported menu's layout: its id, its properties and its children (D-Bus "(ia{sv}av)").
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};
Q_DECLARE_METATYPE(DBusMenuLayoutItem)

/// The properties of one entry (D-Bus "(ia{sv})").
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(DBusMenuItemProperties)

/// The names of properties an entry no longer has (D-Bus "(ias)").
struct DBusMenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
Q_DECLARE_METATYPE(DBusMenuItemRemovedProperties)

/// One event of a group a host sends at once (D-Bus "(isvu)").
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
Q_DECLARE_METATYPE(DBusMenuEvent)

/// A key combination as dbusmenu's "shortcut" property carries it: one list of key names per key ("aas").
using DBusMenuShortcut = QList<QStringList>;

// Their D-Bus forms.
class QDBusArgument;
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemRemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemRemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

/// Registers the menu's D-Bus types; safe to call more than once. Adaptors that use them must be exported after.
void registerDBusMenuTypes();
