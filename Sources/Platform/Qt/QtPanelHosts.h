#pragma once

#include <QObject>
#include <QString>

/// Whether a panel can show the status item now: a StatusNotifierWatcher on the session bus, an XEmbed tray
/// manager on the X display (the owner of `_NET_SYSTEM_TRAY_S0`, found as Qt's own tray icon finds it), or a panel
/// of the application's own (its GNOME Shell extension), which owns `panelService` on the session bus while it
/// shows the item. Follows them through what the bus and the X server announce, never by asking again and again.
class QtPanelHosts final : public QObject {
    Q_OBJECT
public:
    /// The name a panel of the application's own owns on the session bus while it shows the item.
    static inline const QString panelService = QStringLiteral("com.quenmoor.CorvaneWebsite.Panel");
    /// Where such a panel finds the status menu (com.canonical.dbusmenu) under the application's name, whether or
    /// not a tray runs.
    static inline const QString panelMenuPath = QStringLiteral("/com/quenmoor/CorvaneWebsite/Menu");

    /// Looks at what runs now and follows it from then on.
    explicit QtPanelHosts(QObject* parent = nullptr);

    /// True while any of them runs.
    bool present() const { return present_; }

signals:
    /// The first of them came (true) or the last went (false).
    void presenceChanged(bool present);

private slots:
    void recheck();

private:
    bool present_ = false;
};
