#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

/// Gives memory back once a window of the application was closed: the tray runs all day, a settings window is open
/// for a minute. Drops Qt's pixmap cache (rebuilt on demand, the menus' and icons' images first) and returns the
/// allocator's free pages to the system.
class QtMemoryRelease final : public QObject {
public:
    /// Watches every top-level window of the application object for being hidden.
    QtMemoryRelease();
    /// Gives memory back once the handler that runs now has returned (after the launch has built the tray).
    void releaseSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();
    bool pending_ = false;
    QList<QPointer<QWidget>> hidden_;
};
