#pragma once

// How the watchdog finds the lease and judges its age. Plain C++ so that the agent stays free of Qt; kept apart
// from main() so that the rules can be checked without a clock or an environment.

#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace WatchdogLease {

/// The environment variable that names the lease file; set by the unit the application writes.
inline constexpr const char* pathVariable = "CORVANE_WEBSITE_LEASE_PATH";
/// The lease's place below the user's data directory, as the application computes it.
inline constexpr std::string_view relativePath = "quenmoor/CorvaneWebsite/closed-lid.lease";
/// A lease is stale when it is older than this, strictly.
inline constexpr long long staleAfterNanoseconds = 90LL * 1000000000LL;

/// The lease path: `configured` when not empty (a relative path counts from the working directory), else the
/// default under `xdgDataHome` when that is absolute, else under `home`/.local/share.
inline std::string resolvePath(std::string_view configured, std::string_view xdgDataHome, std::string_view home) {
    if (!configured.empty())
        return std::string(configured);
    std::string dataHome;
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') {
        dataHome = xdgDataHome;
    } else {
        dataHome = home;
        if (dataHome.empty() || dataHome.back() != '/')
            dataHome += '/';
        dataHome += ".local/share";
    }
    if (dataHome.back() != '/')
        dataHome += '/';
    return dataHome + std::string(relativePath);
}

/// True when the lease modified at `modified` is stale at `now`: exactly 90 seconds is still fresh, and a date in
/// the future (a clock set back) never goes stale.
inline bool isStale(const timespec& modified, const timespec& now) {
    // Whole seconds decide unless they are within one of the limit; only then are nanoseconds counted, so that no
    // date a file can carry (centuries away, set by hand) overflows the arithmetic.
    long long seconds = 0;
    if (__builtin_sub_overflow(static_cast<long long>(now.tv_sec), static_cast<long long>(modified.tv_sec), &seconds))
        return now.tv_sec > modified.tv_sec;
    constexpr long long limitSeconds = staleAfterNanoseconds / 1000000000LL;
    if (seconds > limitSeconds + 1)
        return true;
    if (seconds < limitSeconds - 1)
        return false;
    const long long age =
        seconds * 1000000000LL + (static_cast<long long>(now.tv_nsec) - static_cast<long long>(modified.tv_nsec));
    return age > staleAfterNanoseconds;
}

/// True when `current` is still the lease `judged` describes: the same file (device and inode), not modified
/// since. A rewrite puts a new file in place; a refresh moves the date forward.
inline bool isSameLease(const struct stat& judged, const struct stat& current) {
    if (judged.st_dev != current.st_dev || judged.st_ino != current.st_ino)
        return false;
    if (current.st_mtim.tv_sec != judged.st_mtim.tv_sec)
        return current.st_mtim.tv_sec < judged.st_mtim.tv_sec;
    return current.st_mtim.tv_nsec <= judged.st_mtim.tv_nsec;
}

} // namespace WatchdogLease
