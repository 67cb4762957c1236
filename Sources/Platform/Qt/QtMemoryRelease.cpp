#include "QtMemoryRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

QtMemoryRelease::QtMemoryRelease() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool QtMemoryRelease::eventFilter(QObject* watched, QEvent* event) {
    // Menus open and close all day and keep their images for the next opening: only real windows count.
    if (event->type() == QEvent::Hide && !pending_) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget) &&
            widget->windowType() != Qt::ToolTip) {
            pending_ = true;
            // After the hiding has run to its end, when the window's own buffers are gone too.
            QTimer::singleShot(0, this, &QtMemoryRelease::release);
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtMemoryRelease::release() {
    pending_ = false;
    QPixmapCache::clear();
    ::malloc_trim(0);
}
