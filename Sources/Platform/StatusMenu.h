#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>

/// The delegate operations a menu item can invoke.
enum class MenuAction {
    none,
    start,
    startCustomDuration,
    stop,
    extendThirtyMinutes,
    checkForUpdates,
    showPreferences,
    showAbout,
    quit,
};

/// One line of a menu, built as a value and rendered by the status item.
struct MenuItem {
    /// The title shown.
    QString title;
    /// What choosing the item does.
    MenuAction action = MenuAction::none;
    /// The item's represented object (an integer number of seconds for the duration items), or invalid.
    QVariant representedObject;
    /// The key equivalent with the default command modifier, or empty.
    QString keyEquivalent;
    /// False for the disabled informational lines.
    bool enabled = true;
    /// True for a separator line; the other fields are then unused.
    bool separator = false;
    /// The submenu the item opens, empty when none.
    QList<MenuItem> submenu;

    /// A separator line.
    static MenuItem makeSeparator() {
        MenuItem item;
        item.separator = true;
        item.enabled = false;
        return item;
    }
    /// Field-by-field equality, submenus included.
    friend bool operator==(const MenuItem& a, const MenuItem& b) {
        return a.title == b.title && a.action == b.action && a.representedObject == b.representedObject &&
               a.keyEquivalent == b.keyEquivalent && a.enabled == b.enabled && a.separator == b.separator &&
               std::equal(a.submenu.begin(), a.submenu.end(), b.submenu.begin(), b.submenu.end());
    }
};

/// A whole menu.
struct StatusMenu {
    /// The lines, top to bottom.
    QList<MenuItem> items;
    /// Equal when every item is.
    friend bool operator==(const StatusMenu& a, const StatusMenu& b) {
        return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end());
    }
};
