#pragma once

#include "QtDBusMenuTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

class QtDBusMenuExporter;
struct DBusMenuRefusal;

/// The com.canonical.dbusmenu interface of a `QtDBusMenuExporter`: every method the protocol has, as libdbusmenu
/// (GLib, GTK, Qt) and the GNOME Shell extension call them, each answered with a reply or a named error. A host that
/// opened the menu and leaves the bus no longer keeps it open.
class QtDBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    /// The interface of `exporter`, which is its parent.
    explicit QtDBusMenuAdaptor(QtDBusMenuExporter* exporter);

    // The properties, methods and signals below are the dbusmenu protocol's own, under its names.

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout);
    QList<DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuItemProperties>& updatedProps,
                                const QList<DBusMenuItemRemovedProperties>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    template <typename T> T answered(std::variant<T, DBusMenuRefusal> answer);
    QString caller() const;
    void watchHost(const QString& host);

    QtDBusMenuExporter* exporter_;
    QDBusServiceWatcher hosts_;
};
