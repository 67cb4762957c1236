#pragma once

#include "StatusItem.h"

#include <QList>
#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;

/// The tray's one menu for the whole run. A tray host keeps reading the menu it was given (over D-Bus for a
/// StatusNotifierItem), so a new menu value is applied to the same QMenu in place: an item that is still there keeps
/// its action (and with it the id a host holds), and an action that leaves the menu is kept for reuse, never freed
/// while the tray lives. Shortcuts shown in the menu trigger their items while the menu is open.
class QtTrayMenu final : public QObject {
    Q_OBJECT
public:
    /// An empty menu.
    QtTrayMenu();
    /// Deletes the menu with every action it ever held; the tray must no longer use it.
    ~QtTrayMenu() override;
    QtTrayMenu(const QtTrayMenu&) = delete;
    QtTrayMenu& operator=(const QtTrayMenu&) = delete;

    /// The menu to hand to the tray, once.
    QMenu* menu() const { return menu_; }
    /// Makes the menu show `items`, updating it in place.
    void update(const QList<MenuItem>& items);
    /// Sets who receives the chosen items' actions.
    void setActionHandler(StatusItem::ActionHandler handler);
    /// How many actions exist, shown or kept for reuse (bounded by the largest menu shown so far).
    int actionCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMenu(QMenu* menu, const QList<MenuItem>& items);
    QAction* reusableAction(QList<QAction*>& candidates, const MenuItem& item) const;
    QAction* makeAction(const MenuItem& item);
    void applyItem(QAction* action, const MenuItem& item);
    void deliver(const QAction* action) const;
    bool triggerShortcut(QMenu* open, const QKeyEvent* event);

    QMenu* menu_;
    // Actions taken out of the menus, kept for the next time an item of their kind returns.
    QList<QAction*> spare_;
    StatusItem::ActionHandler handler_;
};
