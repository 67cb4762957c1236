#pragma once

#include "QtDBusMenuTypes.h"

#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QAction;
class QMenu;

/// Why a request to the exported menu is refused: a D-Bus error's name and message.
struct DBusMenuRefusal {
    QString name;
    QString message;
};

/// An answer, or why there is none.
template <typename T> using DBusMenuAnswer = std::variant<T, DBusMenuRefusal>;

/// What `aboutToShowGroup` answers: the ids whose layout the host should read again, and the ids it does not know.
struct DBusMenuShowAnswer {
    QList<int> updatesNeeded;
    QList<int> idErrors;
};

/// Exports a QMenu, its submenus and every change to them as com.canonical.dbusmenu, the menu of a StatusNotifierItem.
/// Each QAction keeps its id for as long as the exporter lives, so a host that holds an id never meets another item
/// under it. A host reaches only the entries the menu shows now: an id that has left the menu is unknown, and a
/// request that names more entries than the menu has is refused, so that no answer grows with what a caller sends.
/// A choice made in the host triggers the action after the call has returned. Qt keeps the D-Bus context of a call
/// to an adaptor on the adaptor's parent: the exporter carries it for its `QtDBusMenuAdaptor`.
class QtDBusMenuExporter final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    /// Exports `menu`, which must outlive the exporter.
    explicit QtDBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    /// Tells the menu that no host shows it any longer, if one did.
    ~QtDBusMenuExporter() override;

    /// The layout below the entry `parentId` (0: the menu itself), `depth` levels deep (-1: all), with only the
    /// properties named (all when empty).
    DBusMenuAnswer<DBusMenuLayoutItem> layout(int parentId, int depth, const QStringList& names = {});
    /// The properties of the entries with the given ids (every entry's, the menu's own included, when empty), with
    /// only the properties named (all when empty); ids the menu does not show are left out.
    DBusMenuAnswer<QList<DBusMenuItemProperties>> properties(const QList<int>& ids, const QStringList& names = {});
    /// One property of one entry.
    DBusMenuAnswer<QVariant> property(int id, const QString& name);
    /// A host's event on an entry: "clicked" triggers its action; "opened" and "closed" on the menu itself (id 0)
    /// open and close it for `host` (the menu counts as open while any host has it open).
    DBusMenuAnswer<bool> event(int id, const QString& eventId, const QString& host = {});
    /// Several events at once; answers the ids the menu does not show (refused when it shows none of them).
    DBusMenuAnswer<QList<int>> events(const QList<DBusMenuEvent>& events, const QString& host = {});
    /// A host is about to show the entry `id`'s children. For the menu itself the menu's opening is announced and,
    /// unless a host has it open, its closing right after: the menu is brought up to date for this showing, but no
    /// host that never says "closed" keeps it open. True when the host should read the layout below `id` again.
    DBusMenuAnswer<bool> aboutToShow(int id);
    /// `aboutToShow` for several entries at once (refused when the menu shows none of them).
    DBusMenuAnswer<DBusMenuShowAnswer> aboutToShowGroup(const QList<int>& ids);
    /// A host has left the bus: the menu is no longer open for it.
    void hostGone(const QString& host);
    /// The layout's revision, raised at every change.
    uint revision() const { return revision_; }

    /// The most property names a request may list.
    static constexpr qsizetype mostPropertyNames = 64;

signals:
    /// The layout below `parent` changed.
    void layoutUpdated(uint revision, int parent);
    /// A host opened the menu (true for `host`'s first "opened").
    void hostOpened(const QString& host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QHash<int, QAction*> shownActions();
    DBusMenuLayoutItem layoutOf(int id, QMenu* menu, int depth, const QStringList& names);
    QVariantMap propertiesOf(int id, const QAction* action, const QStringList& names) const;
    std::optional<DBusMenuRefusal> refuseLongList(qsizetype length, qsizetype entries) const;
    void watch(QMenu* menu);
    void changed();
    void trigger(QAction* action);
    void setOpen(bool open);

    QPointer<QMenu> menu_;
    QHash<QAction*, int> ids_;
    int nextId_ = 1;
    uint revision_ = 1;
    bool updatePending_ = false;
    // Raised at once with every change, where the revision waits for the update to be announced.
    quint64 changes_ = 0;
    // For each entry whose children a host has read: the change count at that reading.
    QHash<int, quint64> readAt_;
    QSet<QString> openFor_;
    bool open_ = false;
};
