#pragma once

#include <QString>

/// Desktop notifications: non-modal messages about work nobody was watching.
class Notifications {
public:
    virtual ~Notifications() = default;
    /// Shows `body` under `title` without waiting for anyone; where no notification service runs, nothing shows.
    virtual void notify(const QString& title, const QString& body) = 0;
};
