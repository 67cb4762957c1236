#include "ClearOnLostDisplay.h"

#include "SleepFlagClear.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plain storage: the handler runs while the process is being torn down and must not depend on objects that may
// already be gone.
char armedLease[PATH_MAX] = {};
std::atomic<bool> armed{false};

void clearOnExit() {
    if (!armed.exchange(false))
        return;
    // Only a regular file is a lease; anything else, or nothing, means there is no flag of ours to give back.
    struct stat judged {};
    if (::lstat(armedLease, &judged) != 0 || !S_ISREG(judged.st_mode))
        return;
    // A failed command keeps the lease, so that the watchdog and the next launch still clear the flag.
    int launchError = 0;
    if (SleepFlagClear::run(launchError) != 0)
        return;
    struct stat current {};
    if (::lstat(armedLease, &current) == 0 && current.st_dev == judged.st_dev && current.st_ino == judged.st_ino)
        ::unlink(armedLease);
}

} // namespace

ClearOnLostDisplay::ClearOnLostDisplay(const QString& leasePath) {
    const QByteArray path = QFile::encodeName(leasePath);
    if (path.isEmpty() || path.size() >= PATH_MAX)
        return;
    std::memcpy(armedLease, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    // Registered once, after the toolkit and the delegate exist, so that it runs before their static parts are
    // torn down.
    static const bool registered = std::atexit(clearOnExit) == 0;
    armed = registered;
}

ClearOnLostDisplay::~ClearOnLostDisplay() {
    armed = false;
}
