#include "LinuxTimeChanges.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QString timedateService = QStringLiteral("org.freedesktop.timedate1");
const QString timedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Far enough ahead that the watch never expires, near enough that the kernel takes it on any system.
constexpr time_t watchYears = 100;

} // namespace

LinuxTimeChanges::LinuxTimeChanges()
    : LinuxTimeChanges(QDBusConnection::systemBus(), QStringLiteral("/etc/localtime")) {}

LinuxTimeChanges::LinuxTimeChanges(QDBusConnection systemBus, QString zoneLink)
    : bus_(std::move(systemBus)), zoneLink_(std::move(zoneLink)) {}

LinuxTimeChanges::~LinuxTimeChanges() {
    // The notifiers go before their descriptors.
    clockNotifier_.reset();
    inotifyNotifier_.reset();
    if (clockDescriptor_ >= 0)
        ::close(clockDescriptor_);
    if (inotifyDescriptor_ >= 0)
        ::close(inotifyDescriptor_);
}

void LinuxTimeChanges::observeTimeChanges(std::function<void()> handler) {
    handlers_.push_back(std::move(handler));
    if (listening_)
        return;
    listening_ = true;
    watchClock();
    watchZoneLink();
    // Without a system bus or timedated the zone link still tells of a new zone.
    if (bus_.isConnected())
        bus_.connect(timedateService, timedatePath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(timedatePropertiesChanged(QDBusMessage)));
}

void LinuxTimeChanges::watchClock() {
    // Without one (the process is out of descriptors) a set of the clock is heard at the next deadline only.
    clockDescriptor_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockDescriptor_ < 0)
        return;
    armClockWatch();
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockDescriptor_, QSocketNotifier::Read);
    connect(clockNotifier_.get(), &QSocketNotifier::activated, this, &LinuxTimeChanges::clockWatchReadable);
}

void LinuxTimeChanges::armClockWatch() {
    // An absolute expiry with TFD_TIMER_CANCEL_ON_SET: the kernel cancels it, and reading reports ECANCELED, when the
    // wall clock is set discontinuously and when the machine resumes from suspend.
    itimerspec far{};
    far.it_value.tv_sec = std::time(nullptr) + watchYears * 365 * 86400;
    ::timerfd_settime(clockDescriptor_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

void LinuxTimeChanges::clockWatchReadable() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(clockDescriptor_, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    // Cancelled (the clock was set) or, a century on, expired: armed again either way, before anything else, so
    // that no further set goes unheard.
    armClockWatch();
    announceSoon();
}

void LinuxTimeChanges::watchZoneLink() {
    inotifyDescriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyDescriptor_ < 0)
        return;
    // The folder, not the link: tools replace the link by renaming a new one over it, or remove it and make it anew.
    const QByteArray folder = QFile::encodeName(QFileInfo(zoneLink_).path());
    if (::inotify_add_watch(inotifyDescriptor_, folder.constData(),
                            IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE) < 0) {
        ::close(inotifyDescriptor_);
        inotifyDescriptor_ = -1;
        return;
    }
    inotifyNotifier_ = std::make_unique<QSocketNotifier>(inotifyDescriptor_, QSocketNotifier::Read);
    connect(inotifyNotifier_.get(), &QSocketNotifier::activated, this, &LinuxTimeChanges::zoneLinkFolderReadable);
}

void LinuxTimeChanges::zoneLinkFolderReadable() {
    const QByteArray name = QFile::encodeName(QFileInfo(zoneLink_).fileName());
    alignas(inotify_event) char buffer[4096];
    bool zoneChanged = false;
    for (;;) {
        const ssize_t got = ::read(inotifyDescriptor_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && name == event->name)
                zoneChanged = true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (zoneChanged)
        announceSoon();
}

void LinuxTimeChanges::timedatePropertiesChanged(const QDBusMessage& message) {
    // (s interface, a{sv} changed, as invalidated): the zone, or whether the clock is synchronised.
    const QVariantList arguments = message.arguments();
    if (!arguments.isEmpty() && arguments.constFirst().toString() == timedateService)
        announceSoon();
}

void LinuxTimeChanges::announceSoon() {
    if (announcementQueued_)
        return;
    announcementQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcementQueued_ = false;
            changes_.deliver([this] {
                // A copy: a handler may add another.
                const std::vector<std::function<void()>> handlers = handlers_;
                for (const auto& handler : handlers)
                    handler();
            });
        },
        Qt::QueuedConnection);
}
