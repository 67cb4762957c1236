#include "QtMemoryRelease.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>

#include <malloc.h>
#include <utility>

QtMemoryRelease::QtMemoryRelease() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool QtMemoryRelease::eventFilter(QObject* watched, QEvent* event) {
    // Menus open and close all day and keep their images for the next opening: only real windows count.
    if (event->type() == QEvent::Hide) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget) &&
            widget->windowType() != Qt::ToolTip) {
            // After the hiding has run to its end.
            hidden_.append(widget);
            releaseSoon();
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtMemoryRelease::releaseSoon() {
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, &QtMemoryRelease::release);
}

void QtMemoryRelease::release() {
    pending_ = false;
    // A hidden window keeps its native window and, with it, the image it is drawn into (shared with the X server):
    // the widget stays for the next opening, its native window is made again when it is shown.
    for (const QPointer<QWidget>& window : std::exchange(hidden_, {})) {
        if (window && !window->isVisible() && window->backingStore())
            window->backingStore()->resize(QSize(1, 1));
    }
    QPixmapCache::clear();
    ::malloc_trim(0);
}
