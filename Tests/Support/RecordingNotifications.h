#pragma once

#include "Notifications.h"

#include <QList>

#include <functional>

/// Notifications that are recorded instead of shown.
class RecordingNotifications final : public Notifications {
public:
    struct Shown {
        QString title;
        QString body;
    };

    void notify(const QString& title, const QString& body) override {
        shown.append({title, body});
        if (onNotify)
            onNotify();
    }

    /// Every notification, in order.
    QList<Shown> shown;
    /// Runs at each notification, to see the state it was sent in.
    std::function<void()> onNotify;
};
