#pragma once

#include "ModalHold.h"
#include "QtPanelHosts.h"
#include "QtTrayIcon.h"
#include "QtTrayMenu.h"
#include "StatusItem.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QMenu;
class QWidget;

/// The status item as a tray icon (StatusNotifierItem while a watcher runs, XEmbed otherwise, following the watcher
/// as it comes and goes). The symbol and the title are drawn into one image, because a tray icon has no text of its
/// own.
class QtStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
public:
    /// The fixed orange of the palette colour.
    static QColor systemOrange();
    /// The resource path of a symbol's SVG, or empty for an unknown symbol.
    static QString symbolResource(const QString& symbolName);
    /// The icon-theme name under which a symbol is installed as a symbolic icon, which panels recolour to suit
    /// themselves.
    static QString symbolicIconName(const QString& symbolName);
    /// The colour of a template image and of the title on a panel of the given background: the palette's text
    /// colour where it reads well there, else black or white, whichever reads better; where the background cannot
    /// be read, a grey that reads on dark and light panels alike.
    static QColor templateColor(const std::optional<QColor>& panelBackground, const QColor& paletteText);
    /// Renders a symbol in `symbolColor` (nothing for an unknown symbol) and, when not empty, a title in
    /// `titleColor` to its right, `height` pixels high; a null image when there is neither. The title's room
    /// depends on its characters, not on which digits it shows.
    static QImage renderImage(const QString& symbolName, const QColor& symbolColor, const QString& title,
                              const QColor& titleColor, int height);

    /// A tray icon that is shown once it has something to show.
    QtStatusItem();
    /// Removes the icon from the tray, then deletes its menu.
    ~QtStatusItem() override;

    /// Always true: the tray icon exists for the whole run, even while no tray host shows it.
    bool hasButton() const override;
    /// Draws one of the three symbols; false and no image for an unknown one.
    bool setImage(const std::optional<StatusImage>& image) override;
    /// Image only hides the title; image leading draws it beside the symbol.
    void setImagePosition(ImagePosition position) override;
    /// Sets the title drawn beside the symbol and repeated in the tooltip.
    void setTitle(const QString& title) override;
    /// Sets the tooltip.
    void setToolTip(const QString& toolTip) override;
    /// Shows the menu value in the tray icon's one menu, updating it in place.
    void setMenu(const StatusMenu& menu) override;
    /// True when the current menu has a first action.
    bool hasFirstMenuItem() const override;
    /// Retitles the live first action, so an open menu shows the change at once.
    void setFirstMenuItemTitle(const QString& title) override;
    /// Sets who receives the items' actions.
    void setActionHandler(ActionHandler handler) override;
    /// Sets who hears the menu open and close (in either kind of tray).
    void setMenuVisibilityHandler(MenuVisibilityHandler handler) override;
    /// True while a tray host or a panel of the application's own runs.
    bool hasPanelHost() const override;
    /// Sets who hears them come and go.
    void setPanelHostHandler(PanelHostHandler handler) override;

    /// Takes the panel's background colour as read beneath the icon (nothing: it cannot be read) and redraws the
    /// template image to suit it.
    void setPanelBackground(const std::optional<QColor>& background);
    /// The panel's background colour as last read beneath the icon; nothing while it could not be read.
    const std::optional<QColor>& panelBackground() const { return panelBackground_; }
    /// True when the tray is a StatusNotifierItem host, which reads the icon over D-Bus.
    bool onStatusNotifierHost() const { return statusNotifierHost_; }

    /// The tray icon, for inspection.
    QtTrayIcon* trayIcon() const { return tray_; }
    /// The tray icon's menu, the same for the item's whole life.
    QMenu* menu() const;
    /// The menu with its actions, for inspection.
    const QtTrayMenu& trayMenu() const { return menu_; }
    /// The image last handed to the tray (null while there is none).
    const QImage& currentImage() const { return shownImage_; }
    /// How many times the tray's icon was replaced.
    int iconUpdates() const { return iconUpdates_; }
    /// How many times the panel beneath the tray window was read.
    int panelReads() const { return panelReads_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();
    QIcon iconFor(const QString& key, const QString& iconName, bool reusable);
    void fitEmbeddedTrayWindow(QWidget* window) const;
    void readPanelBackground(QWidget* window);
    void refreshToolTip();

    QtTrayMenu menu_;
    QtTrayIcon* tray_ = nullptr;
    QtPanelHosts panelHosts_;
    bool statusNotifierHost_ = false;
    std::optional<QColor> panelBackground_;
    // Set when the panel's background is to be read again once the tray window has stood still and is painted.
    bool backgroundStale_ = true;
    QTimer panelRead_;
    QPointer<QWidget> panelWindow_;
    std::optional<StatusImage> image_;
    ImagePosition position_ = ImagePosition::imageOnly;
    QString title_;
    QString toolTip_;
    QImage shownImage_;
    QString shownKey_;
    QHash<QString, QIcon> reusableIcons_;
    QString shownToolTip_;
    int iconUpdates_ = 0;
    int panelReads_ = 0;
    ModalHold::Source menuActions_;
};
