#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QtDBusMenuExporter;

/// One image of a StatusNotifierItem: ARGB32 pixels in network byte order (D-Bus "(iiay)").
struct StatusNotifierImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
Q_DECLARE_METATYPE(StatusNotifierImage)

/// A StatusNotifierItem's tooltip (D-Bus "(sa(iiay)ss)").
struct StatusNotifierToolTip {
    QString iconName;
    QList<StatusNotifierImage> images;
    QString title;
    QString text;
};
Q_DECLARE_METATYPE(StatusNotifierToolTip)

/// The tray icon as a StatusNotifierItem on the session bus, with its menu exported beside it, registered with the
/// StatusNotifierWatcher that runs now (and again with each new one, as long as the item lives). The item is a menu:
/// a host shows its own rendering of the exported menu on a click, and activating the item is refused, opening
/// nothing of ours (a Qt menu popped up without a parent would become an ordinary window on Wayland). A label beside
/// the icon, where the host shows one, carries the title.
class QtStatusNotifierItem final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    /// Publishes an item showing `menu`, which must outlive it; registered with the watcher at once.
    explicit QtStatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    /// Takes the item and its menu off the bus.
    ~QtStatusNotifierItem() override;

    /// Sets the image; an icon from the theme is handed over by name as well.
    void setIcon(const QIcon& icon);
    /// Sets the tooltip.
    void setToolTip(const QString& toolTip);
    /// Sets the label shown beside the icon where the host shows one (empty: none).
    void setLabel(const QString& label);
    /// Tells the watcher about the item (again).
    void registerWithWatcher();
    /// The bus name the item is published under.
    QString serviceName() const { return serviceName_; }

    /// The theme name of the image, empty when it is not a theme icon.
    QString iconName() const { return iconName_; }
    /// The image at the sizes panels ask for most.
    QList<StatusNotifierImage> images() const { return images_; }
    /// The tooltip.
    QString toolTip() const { return toolTip_; }
    /// The label beside the icon.
    QString label() const { return label_; }
    /// The label's widest form, for the host to keep its room while it counts down: every digit a "0".
    QString labelGuide() const;

signals:
    /// The image changed.
    void iconChanged();
    /// The tooltip changed.
    void toolTipChanged();
    /// The label changed.
    void labelChanged();

private:
    QString serviceName_;
    QtDBusMenuExporter* menu_ = nullptr;
    QString iconName_;
    QList<StatusNotifierImage> images_;
    QString toolTip_;
    QString label_;
    int failedRegistrations_ = 0;
};

/// The org.kde.StatusNotifierItem interface of a `QtStatusNotifierItem`.
class QtStatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<StatusNotifierImage> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(QList<StatusNotifierImage> OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(QList<StatusNotifierImage> AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString IconAccessibleDesc READ iconAccessibleDesc)
    Q_PROPERTY(QString XAyatanaLabel READ xAyatanaLabel)
    Q_PROPERTY(QString XAyatanaLabelGuide READ xAyatanaLabelGuide)
public:
    /// The interface of `item`, which is its parent.
    explicit QtStatusNotifierItemAdaptor(QtStatusNotifierItem* item);

    // The properties, methods and signals below are the StatusNotifierItem protocol's own, under its names.

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QDBusObjectPath menu() const;
    bool itemIsMenu() const { return true; }
    QString iconName() const { return item_->iconName(); }
    QList<StatusNotifierImage> iconPixmap() const { return item_->images(); }
    QString emptyName() const { return {}; }
    QList<StatusNotifierImage> noImages() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    QString iconAccessibleDesc() const { return item_->toolTip(); }
    QString xAyatanaLabel() const { return item_->label(); }
    QString xAyatanaLabelGuide() const { return item_->labelGuide(); }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    QtStatusNotifierItem* item_;
};
