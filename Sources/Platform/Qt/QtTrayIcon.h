#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QDBusServiceWatcher;
class QtStatusNotifierItem;

/// The tray icon, published the way the desktop's tray reads it now: as a StatusNotifierItem while a
/// StatusNotifierWatcher runs on the session bus, else as Qt's own tray icon (XEmbed under X11). Qt's tray icon
/// chooses between the two once per process (and its StatusNotifierItem class is not public), so an icon made
/// before the panel started would never register with it; this one publishes its own StatusNotifierItem, follows
/// the watcher as it appears, is replaced or goes away, and makes its icon anew each time, with the same menu,
/// image and tooltip.
class QtTrayIcon final : public QObject {
    Q_OBJECT
public:
    /// An icon of the kind the desktop reads now, not yet shown.
    explicit QtTrayIcon(QObject* parent = nullptr);
    /// Takes the icon out of the tray; the menu is left to its owner.
    ~QtTrayIcon() override;

    /// The menu the tray shows; it must outlive the icon.
    void setContextMenu(QMenu* menu);
    /// The menu the tray shows.
    QMenu* contextMenu() const { return menu_; }
    /// Sets the image.
    void setIcon(const QIcon& icon);
    /// The image.
    QIcon icon() const { return icon_; }
    /// Sets the tooltip.
    void setToolTip(const QString& toolTip);
    /// The tooltip.
    QString toolTip() const { return toolTip_; }
    /// Sets the label a StatusNotifier host shows beside the icon, where it shows one.
    void setLabel(const QString& label);
    /// Puts the icon in the tray.
    void show();
    /// True once shown.
    bool isVisible() const { return visible_; }
    /// Where the tray shows the icon on the screen; empty where the tray does not tell (a StatusNotifier host).
    QRect geometry() const;
    /// True while the icon is published as a StatusNotifierItem.
    bool onStatusNotifierHost() const { return statusNotifier_; }

signals:
    /// The user clicked the icon in an XEmbed tray (a StatusNotifier host shows the menu itself).
    void activated(QSystemTrayIcon::ActivationReason reason);
    /// The icon was made anew, possibly of the other kind.
    void recreated();

private:
    void recreate();
    void dropIcon();
    void makeStatusNotifierItem();
    void makeEmbeddedIcon();

    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<QtStatusNotifierItem> notifierItem_;
    QSystemTrayIcon* embedded_ = nullptr;
    QPointer<QMenu> menu_;
    QIcon icon_;
    QString toolTip_;
    QString label_;
    bool visible_ = false;
    bool statusNotifier_ = false;
    int generation_ = 0;
};
