/*
 * Test doubles for the tray: RecordingStatusItem keeps the image, title, tooltip and menu it was
 * last given, counts how often each was set, and stores the handlers the code under test
 * registers, so a test can act as the tray through setPanelHost, showMenu and choose.
 * RecordingStatusBar makes these items and keeps a plain pointer to the newest one, which points
 * at a live item only while the caller still holds the returned unique_ptr.
 */
#pragma once

#include "StatusItem.h"

#include <QStringList>

/// A status item that records what it was given.
class RecordingStatusItem final : public StatusItem {
public:
    bool hasButton() const override { return buttonPresent; }
    // An image is kept only when its symbol is in knownSymbols; an unknown symbol clears the image
    // and returns false, while clearing with nullopt returns true. Example: "cup.and.saucer" is
    // stored and returns true, while "bolt" stores nothing and returns false.
    bool setImage(const std::optional<StatusImage>& newImage) override {
        ++imageSets;
        const bool known = newImage && knownSymbols.contains(newImage->symbolName);
        image = known ? newImage : std::nullopt;
        return known || !newImage;
    }
    void setImagePosition(ImagePosition position) override { imagePosition = position; }
    void setTitle(const QString& newTitle) override {
        title = newTitle;
        ++titleSets;
    }
    void setToolTip(const QString& newToolTip) override {
        toolTip = newToolTip;
        ++toolTipSets;
    }
    void setMenu(const StatusMenu& newMenu) override {
        menu = newMenu;
        // Set by any setMenu, even one with no items, so hasFirstMenuItem can tell "no menu given"
        // apart from "empty menu".
        hasMenu = true;
        ++menuSets;
    }
    bool hasFirstMenuItem() const override { return hasMenu && !menu.items.isEmpty(); }
    void setFirstMenuItemTitle(const QString& newTitle) override {
        if (hasFirstMenuItem())
            menu.items.first().title = newTitle;
        // Counted even when there is no first item to rename, so tests see every attempt.
        ++firstItemRetitles;
    }
    void setActionHandler(ActionHandler handler) override { actionHandler = std::move(handler); }
    void setMenuVisibilityHandler(MenuVisibilityHandler handler) override { visibilityHandler = std::move(handler); }
    bool hasPanelHost() const override { return panelHost; }
    void setPanelHostHandler(PanelHostHandler handler) override { panelHostHandler = std::move(handler); }

    /// A panel that shows the item comes (true) or the last one goes (false), as announced.
    void setPanelHost(bool present) {
        panelHost = present;
        if (panelHostHandler)
            panelHostHandler(present);
    }

    /// Opens or closes the menu as the tray would.
    void showMenu(bool open) {
        if (visibilityHandler)
            visibilityHandler(open);
    }

    /// Chooses a menu item as the user would, by its path of indices (submenu items: {5, 1}).
    void choose(const QList<int>& path) {
        // Each index after the first picks within the previous item's submenu: {5, 1} takes
        // top-level item 5, then item 1 of its submenu.
        const MenuItem* item = &menu.items.at(path.first());
        for (int depth = 1; depth < path.size(); ++depth)
            item = &item->submenu.at(path.at(depth));
        actionHandler(item->action, item->representedObject);
    }
    /// The menu's titles, separators as "---", disabled items in brackets.
    QStringList menuTitles() const {
        QStringList titles;
        for (const MenuItem& item : menu.items)
            titles.append(item.separator ? QStringLiteral("---")
                                         : (item.enabled ? item.title : QStringLiteral("[%1]").arg(item.title)));
        return titles;
    }

    bool buttonPresent = true;
    bool panelHost = true;
    // The symbols the fake tray can draw; a test removes one to make setImage fail for it.
    QStringList knownSymbols{QStringLiteral("cup.and.saucer"), QStringLiteral("cup.and.saucer.fill"),
                             QStringLiteral("cup.and.heat.waves.fill")};
    std::optional<StatusImage> image;
    ImagePosition imagePosition = ImagePosition::imageOnly;
    QString title;
    QString toolTip;
    StatusMenu menu;
    bool hasMenu = false;
    int menuSets = 0;
    int imageSets = 0;
    int firstItemRetitles = 0;
    int titleSets = 0;
    int toolTipSets = 0;
    ActionHandler actionHandler;
    MenuVisibilityHandler visibilityHandler;
    PanelHostHandler panelHostHandler;
};

/// Hands out recording status items and keeps the last one made.
class RecordingStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override {
        auto item = std::make_unique<RecordingStatusItem>();
        // Recorded before ownership moves to the caller, so tests reach the item the code under
        // test now holds.
        last = item.get();
        ++made;
        return item;
    }
    PanelDesktop desktop() const override { return panelDesktop; }
    PanelDesktop panelDesktop = PanelDesktop::other;
    RecordingStatusItem* last = nullptr;
    int made = 0;
};
