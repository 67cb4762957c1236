#pragma once

#include "ModalHold.h"
#include "TimeChanges.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

/// The changes of the clock and the zone as Linux announces them, gathered into one announcement: a set of the wall
/// clock and a resume from suspend (a timerfd on CLOCK_REALTIME armed with TFD_TIMER_CANCEL_ON_SET, which the kernel
/// cancels on both), a change of the zone through systemd-timedated (its PropertiesChanged on the system bus), and a
/// zone link replaced by anyone else (inotify on the folder of /etc/localtime). Nothing here wakes the process
/// otherwise, except a change of another file in that folder.
class LinuxTimeChanges final : public QObject, public TimeChanges {
    Q_OBJECT

public:
    /// Listens on the system bus and for /etc/localtime.
    LinuxTimeChanges();
    /// Listens on `systemBus` and for the zone link at `zoneLink` (tests pass a private bus and folder).
    LinuxTimeChanges(QDBusConnection systemBus, QString zoneLink);
    ~LinuxTimeChanges() override;
    LinuxTimeChanges(const LinuxTimeChanges&) = delete;
    LinuxTimeChanges& operator=(const LinuxTimeChanges&) = delete;

    /// Starts listening on first use; `handler` runs once for each burst of changes (a zone change is told by the
    /// bus and by the link at about the same time).
    void observeTimeChanges(std::function<void()> handler) override;

private slots:
    void timedatePropertiesChanged(const QDBusMessage& message);

private:
    void watchClock();
    void armClockWatch();
    void clockWatchReadable();
    void watchZoneLink();
    void zoneLinkFolderReadable();
    void announceSoon();

    QDBusConnection bus_;
    QString zoneLink_;
    bool listening_ = false;
    int clockDescriptor_ = -1;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
    int inotifyDescriptor_ = -1;
    std::unique_ptr<QSocketNotifier> inotifyNotifier_;
    bool announcementQueued_ = false;
    std::vector<std::function<void()>> handlers_;
    // A change announced while a dialog is open is handled after it closes.
    ModalHold::Source changes_;
};
