/*
 * Creates folders, replaces files by writing a temporary sibling and renaming it over the target,
 * sweeps up temporaries that an interrupted write left, and removes files. Each operation reports
 * failure as one line built from the errno text. The temporary name pattern that writeAtomically()
 * uses is the one removeLeftovers() looks for.
 */
#include "RuntimeFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string errnoText(int code) {
    return std::strerror(code);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace RuntimeFiles {

std::string makeDirectories(const std::string& path) {
    std::size_t position = 0;
    while (position != std::string::npos) {
        // Each slash prefix is created in turn: for "/run/corvane-website" it tries "/run", then
        // the whole path once find() returns npos.
        position = path.find('/', position + 1);
        const std::string partial = path.substr(0, position);
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return "cannot create " + partial + ": " + errnoText(errno);
    }
    struct stat info {};
    // EEXIST also comes back when the name exists but is not a folder, so this final stat confirms
    // that a folder is there.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "cannot create " + path + ": " + errnoText(ENOTDIR);
    return {};
}

std::string writeAtomically(const std::string& path, const std::string& content, unsigned mode) {
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file in the same folder, so the later rename stays within one file
    // system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write " + path + ": " + errnoText(errno);
    std::size_t done = 0;
    int code = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            code = errno;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // The mode is set after writing and the data is synced before the rename, so the name only
    // ever points at complete content with its final mode.
    if (code == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + errnoText(code);
    }
    return {};
}

void removeLeftovers(const std::string& path) {
    const std::string directory = directoryOf(path);
    const std::string prefix = nameOf(path) + ".";
    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // For "/run/corvane-website/sleep-flag" this matches "sleep-flag." plus exactly six
        // characters; lstat then skips links and folders.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string candidate = directory + "/" + name;
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(candidate.c_str());
    }
    ::closedir(listing);
}

std::string remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + path + ": " + errnoText(errno);
    return {};
}

} // namespace RuntimeFiles
