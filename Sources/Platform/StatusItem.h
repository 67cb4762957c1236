#pragma once

#include "StatusMenu.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

/// Named system colours.
enum class SystemColor {
    orange,
};

/// Where the image stands relative to the title.
enum class ImagePosition {
    imageOnly = 1,
    imageLeading = 7,
};

/// The symbol image asked of the status item.
struct StatusImage {
    /// One of the symbol names "cup.and.saucer", "cup.and.saucer.fill", "cup.and.heat.waves.fill".
    QString symbolName;
    /// The image's accessibility description.
    QString accessibilityDescription;
    /// A palette colour tinting the symbol; when absent the image is a template that follows the panel.
    std::optional<SystemColor> paletteColor;
    bool operator==(const StatusImage&) const = default;
};

/// The application's one status item in the panel, with its button and its menu.
class StatusItem {
public:
    /// Called with the chosen item's action and represented object.
    using ActionHandler = std::function<void(MenuAction action, const QVariant& representedObject)>;
    /// Called with true when the menu opens and with false when it closes.
    using MenuVisibilityHandler = std::function<void(bool open)>;
    /// Called with true when a panel that can show the item appears and with false when the last one goes.
    using PanelHostHandler = std::function<void(bool present)>;

    virtual ~StatusItem() = default;
    /// True when the item has a button to draw into.
    virtual bool hasButton() const = 0;
    /// Sets the symbol image; returns false (and shows no image) when the symbol or its palette cannot be made.
    virtual bool setImage(const std::optional<StatusImage>& image) = 0;
    /// Sets the image position.
    virtual void setImagePosition(ImagePosition position) = 0;
    /// Sets the title drawn beside the image.
    virtual void setTitle(const QString& title) = 0;
    /// Sets the tooltip.
    virtual void setToolTip(const QString& toolTip) = 0;
    /// Shows this menu from now on in place of the previous one.
    virtual void setMenu(const StatusMenu& menu) = 0;
    /// True when a menu with at least one item is set.
    virtual bool hasFirstMenuItem() const = 0;
    /// Retitles the menu's first item only.
    virtual void setFirstMenuItemTitle(const QString& title) = 0;
    /// Sets who receives the items' actions.
    virtual void setActionHandler(ActionHandler handler) = 0;
    /// Sets who hears the menu open and close.
    virtual void setMenuVisibilityHandler(MenuVisibilityHandler handler) = 0;
    /// True while a panel can show the item: without one the item exists, and shows as soon as one comes.
    virtual bool hasPanelHost() const = 0;
    /// Sets who hears panels that can show the item come and go.
    virtual void setPanelHostHandler(PanelHostHandler handler) = 0;
};

/// The desktops whose way to a panel that shows the item the application can name.
enum class PanelDesktop {
    gnomeShell, ///< GNOME Shell, which shows no status items without an extension
    other,      ///< any other desktop, whose panel may have a tray
};

/// The panel that holds status items.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    /// Creates a new status item of variable length.
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
    /// The desktop the panel belongs to.
    virtual PanelDesktop desktop() const = 0;
};
