#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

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

/// Exports a QMenu, its submenus and every change to them as com.canonical.dbusmenu, the menu of a StatusNotifierItem.
/// Each QAction keeps its id for as long as the exporter lives, so a host that holds an id never meets another item
/// under it; a choice made in the host triggers the action after the call has returned.
class QtDBusMenuExporter final : public QObject {
    Q_OBJECT
public:
    /// Exports `menu`, which must outlive the exporter.
    explicit QtDBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~QtDBusMenuExporter() override;

    /// The layout below the entry `parentId` (0: the menu itself), `depth` levels deep (-1: all).
    DBusMenuLayoutItem layout(int parentId, int depth) const;
    /// The properties of the entries with the given ids (all entries' when empty).
    QList<DBusMenuItemProperties> properties(const QList<int>& ids) const;
    /// A host's event on an entry: "clicked" triggers its action; "opened" and "closed" on the menu itself (id 0)
    /// are the menu's `aboutToShow` and `aboutToHide`, as for a menu shown by the toolkit.
    void event(int id, const QString& eventId);
    /// A host is about to show the entry `id`'s submenu (0: the menu itself, which then counts as open).
    void aboutToShow(int id);
    /// The layout's revision, raised at every change.
    uint revision() const { return revision_; }

signals:
    /// The layout below `parent` changed.
    void layoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action) const;
    DBusMenuLayoutItem layoutOf(int id, QMenu* menu, int depth) const;
    QVariantMap propertiesOf(const QAction* action) const;
    void watch(QMenu* menu);
    void changed();
    void setOpenInHost(bool open);

    QPointer<QMenu> menu_;
    mutable QHash<QAction*, int> ids_;
    mutable QHash<int, QPointer<QAction>> actions_;
    mutable int nextId_ = 1;
    uint revision_ = 1;
    bool openInHost_ = false;
    bool updatePending_ = false;
};

/// The com.canonical.dbusmenu interface of a `QtDBusMenuExporter`.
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
    QList<int> EventGroup(const QDBusArgument& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuItemProperties>& updatedProps,
                                const QList<DBusMenuItemRemovedProperties>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    QtDBusMenuExporter* exporter_;
};

/// Registers the menu's D-Bus types; safe to call more than once.
void registerDBusMenuTypes();
