#pragma once

#include "ModalHold.h"
#include "StatusItem.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

/// The status item as a tray icon (StatusNotifierItem where a host runs, XEmbed otherwise). The symbol and the
/// title are drawn into one image, because a tray icon has no text of its own.
class QtStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
public:
    /// The fixed orange of the palette colour.
    static QColor systemOrange();
    /// The resource path of a symbol's SVG, or empty for an unknown symbol.
    static QString symbolResource(const QString& symbolName);
    /// Renders a symbol in `symbolColor` (nothing for an unknown symbol) and, when not empty, a title in
    /// `titleColor` to its right, `height` pixels high; a null image when there is neither.
    static QImage renderImage(const QString& symbolName, const QColor& symbolColor, const QString& title,
                              const QColor& titleColor, int height);

    /// A tray icon that is shown once it has something to show.
    QtStatusItem();
    /// Removes the icon from the tray and deletes its menu.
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
    /// Renders the menu as a QMenu and makes it the tray icon's menu.
    void setMenu(const StatusMenu& menu) override;
    /// True when the current menu has a first action.
    bool hasFirstMenuItem() const override;
    /// Retitles the live first action, so an open menu shows the change at once.
    void setFirstMenuItemTitle(const QString& title) override;
    /// Sets who receives the items' actions.
    void setActionHandler(ActionHandler handler) override;

    /// The tray icon, for inspection.
    QSystemTrayIcon* trayIcon() const { return tray_; }
    /// The current menu, for inspection.
    QMenu* menu() const;
    /// The image last handed to the tray (null while there is none).
    const QImage& currentImage() const { return shownImage_; }
    /// How many times the tray's icon was replaced.
    int iconUpdates() const { return iconUpdates_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();
    void fitEmbeddedTrayWindow(QWidget* window) const;
    void refreshToolTip();
    QMenu* buildMenu(const QList<MenuItem>& items, QMenu* parent);

    QSystemTrayIcon* tray_ = nullptr;
    QPointer<QMenu> menu_;
    ActionHandler handler_;
    std::optional<StatusImage> image_;
    ImagePosition position_ = ImagePosition::imageOnly;
    QString title_;
    QString toolTip_;
    QImage shownImage_;
    QString shownKey_;
    QString shownToolTip_;
    int iconUpdates_ = 0;
    ModalHold::Source menuActions_;
};
