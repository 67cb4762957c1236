#pragma once

#include "Notifications.h"

#include <QDBusConnection>

/// Notifications through the desktop's org.freedesktop.Notifications service on the session bus.
class LinuxNotifications final : public Notifications {
public:
    /// The user's session bus.
    LinuxNotifications();
    /// The given bus.
    explicit LinuxNotifications(QDBusConnection bus);

    void notify(const QString& title, const QString& body) override;

private:
    QDBusConnection bus_;
};
