/*
 * Checks that a path and every folder above it belong to root and are not group- or
 * world-writable, and finds the running program's own path for that check.
 */
#include "SafePlace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SafePlace {

std::string problemWith(const std::string& path) {
    // An empty path, which is what runningProgram() returns when it fails, is refused the same
    // way.
    if (path.empty() || path.front() != '/')
        return "refusing to run: cannot tell where this helper is installed";
    // From the root down, so that the message names the place an administrator has to mend first.
    std::vector<std::string> places{"/"};
    // For "/usr/bin/helper" the list becomes "/", "/usr", "/usr/bin", "/usr/bin/helper".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        places.push_back(path.substr(0, slash));
    if (path.size() > 1)
        places.push_back(path);

    const std::string consequence = ", so the password-free rule for this helper is not safe";
    for (const std::string& place : places) {
        struct stat info {};
        // lstat examines a link itself rather than what it points to.
        if (::lstat(place.c_str(), &info) != 0)
            return "refusing to run: cannot examine " + place + ": " + std::strerror(errno);
        if (info.st_uid != 0)
            return "refusing to run: " + place + " is not owned by root" + consequence;
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return "refusing to run: " + place + " is writable by users other than root" + consequence;
    }
    return {};
}

std::string runningProgram() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the returned length bounds the string.
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace SafePlace
