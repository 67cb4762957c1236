#include "LinuxProcessMonitor.h"

#include "ModalHold.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openPidfd(qint64 pid) {
    // glibc 2.36 declares pidfd_open in <sys/pidfd.h>, but the system call itself is what older libraries lack.
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

class PidfdWatch final : public ProcessWatch {
public:
    PidfdWatch(int pidfd, std::function<void()> ended)
        : pidfd_(pidfd), notifier_(pidfd, QSocketNotifier::Read), ended_(std::move(ended)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &context_, [this] {
            // Readable once and for good: stop listening, and run the handler after this notification has
            // returned, so that the handler may destroy this watch; while a dialog is open, after it closes.
            notifier_.setEnabled(false);
            QMetaObject::invokeMethod(
                &context_, [this] { held_.deliver([this] { ended_(); }); }, Qt::QueuedConnection);
        });
    }
    ~PidfdWatch() override { ::close(pidfd_); }
    PidfdWatch(const PidfdWatch&) = delete;
    PidfdWatch& operator=(const PidfdWatch&) = delete;

private:
    int pidfd_;
    // Queued handler calls die with this object, so none runs after the watch was dropped.
    QObject context_;
    QSocketNotifier notifier_;
    std::function<void()> ended_;
    ModalHold::Source held_;
};

} // namespace

LinuxProcessMonitor::LinuxProcessMonitor(QString procRoot) : procRoot_(std::move(procRoot)) {}

Result<std::unique_ptr<ProcessWatch>> LinuxProcessMonitor::watchProcess(qint64 pid, std::function<void()> ended) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return Error{QStringLiteral("posix"), ESRCH, QString::fromLocal8Bit(std::strerror(ESRCH))};
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        const int error = errno;
        return Error{QStringLiteral("posix"), error, QString::fromLocal8Bit(std::strerror(error))};
    }
    // The descriptor pins the id, so /proc now speaks of this process. A zombie has ended already (its descriptor
    // is readable at once, and a session for it would end as it began); a thread's id is no process to wait for.
    if (!isLiveProcess(pid)) {
        ::close(pidfd);
        return Error{QStringLiteral("posix"), ESRCH, QString::fromLocal8Bit(std::strerror(ESRCH))};
    }
    return std::unique_ptr<ProcessWatch>(std::make_unique<PidfdWatch>(pidfd, std::move(ended)));
}

bool LinuxProcessMonitor::isLiveProcess(qint64 pid) const {
    QFile status(QStringLiteral("%1/%2/status").arg(procRoot_).arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    bool running = false;
    bool leader = false;
    // "State:\tS (sleeping)", "Tgid:\t4242"; small, and of unknown size like every /proc file.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("State:")) {
            const QByteArray state = line.mid(6).trimmed();
            running = !state.isEmpty() && state.at(0) != 'Z' && state.at(0) != 'X';
        } else if (line.startsWith("Tgid:")) {
            bool ok = false;
            leader = line.mid(5).trimmed().toLongLong(&ok) == pid && ok;
        }
    }
    return running && leader;
}

QString LinuxProcessMonitor::processName(qint64 pid) const {
    QFile comm(QStringLiteral("%1/%2/comm").arg(procRoot_).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readLine()).trimmed();
}
