/*
 * Implements the FileSystem interface for Linux with POSIX calls and std::filesystem. Paths become
 * bytes through QFile::encodeName for the POSIX calls and through toPath for std::filesystem. Each
 * failure becomes an Error in the posix domain, carrying the error number and a readable message
 * built by posixError. The stat-based queries differ in whether they follow links: exists and
 * isDirectory follow them, while isRegularFile and occupied look at the path itself.
 */
#include "LinuxFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

Error posixError(int code, const QString& operation, const QString& path) {
    // For example, removing a missing file gives code ENOENT and a message like: Cannot remove
    // “/tmp/x”: No such file or directory.
    return Error{QStringLiteral("posix"), code,
                 QStringLiteral("%1 “%2”: %3").arg(operation, path, QString::fromLocal8Bit(std::strerror(code)))};
}

// Closes a descriptor on every path out of a function.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString LinuxFileSystem::homeDirectory() const {
    // HOME is used only when it is set and non-empty; otherwise the password-database entry for
    // the real user ID is used, then Qt's own answer.
    if (const char* home = std::getenv("HOME"); home && *home)
        return QString::fromLocal8Bit(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QDir::homePath();
}

QString LinuxFileSystem::runtimeDirectory() const {
    // Only the one the login manager made: a folder of our own choosing would outlive the login.
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

bool LinuxFileSystem::exists(const QString& path) const {
    struct stat info {};
    // stat follows links, so a link whose target is gone gives false here while occupied gives
    // true.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool LinuxFileSystem::isRegularFile(const QString& path) const {
    struct stat info {};
    // lstat does not follow links, so a link to a regular file gives false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool LinuxFileSystem::occupied(const QString& path) const {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool LinuxFileSystem::isDirectory(const QString& path) const {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<QString> LinuxFileSystem::linkTarget(const QString& path) const {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(toPath(path), error);
    if (error)
        return std::nullopt;
    return QString::fromStdString(target.string());
}

Status LinuxFileSystem::createDirectories(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(toPath(path), error);
    if (error)
        return posixError(error.value(), QStringLiteral("Cannot create the folder"), path);
    // A path that exists as a file, or as a link to one, ends here as ENOTDIR whatever
    // create_directories reported.
    if (!isDirectory(path))
        return posixError(ENOTDIR, QStringLiteral("Cannot create the folder"), path);
    return {};
}

Status LinuxFileSystem::writeAtomically(const QString& path, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(path);
    // mkstemp replaces the six X in place with a unique suffix; the temporary file lies beside the
    // target on the same file system, so the rename below replaces the target in one step.
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp creates the file readable and writable by its owner only, and the renamed file keeps
    // these permissions rather than the old file's.
    Descriptor file{::mkstemp(temporary.data())};
    if (file.fd < 0)
        return posixError(errno, QStringLiteral("Cannot write"), path);
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, data, static_cast<size_t>(left));
        // An interrupted write is retried; a short write advances data and left, and the loop
        // writes the rest.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            const int code = errno;
            ::unlink(temporary.constData());
            return posixError(code, QStringLiteral("Cannot write"), path);
        }
        data += written;
        left -= written;
    }
    // fsync puts the bytes on disk before the rename makes them visible under the target's name;
    // on either failure the target is left as it was.
    if (::fsync(file.fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        // errno is saved before unlink, which may change it.
        const int code = errno;
        ::unlink(temporary.constData());
        return posixError(code, QStringLiteral("Cannot write"), path);
    }
    return {};
}

Status LinuxFileSystem::setPermissions(const QString& path, int mode) {
    if (::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) != 0)
        return posixError(errno, QStringLiteral("Cannot set the permissions of"), path);
    return {};
}

Status LinuxFileSystem::setModificationDate(const QString& path, const QDateTime& date) {
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged, so only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    // Division truncates toward zero, so negative times need one second less and a positive
    // remainder: -1500 ms becomes -2 s plus 500,000,000 ns, while 1500 ms becomes 1 s plus
    // 500,000,000 ns.
    times[1].tv_sec = static_cast<time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>(((milliseconds % 1000) + 1000) % 1000) * 1000000L;
    // Flags 0 make a link's target get the date, not the link.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        return posixError(errno, QStringLiteral("Cannot set the date of"), path);
    return {};
}

Result<QDateTime> LinuxFileSystem::modificationDate(const QString& path) const {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return posixError(errno, QStringLiteral("Cannot read the date of"), path);
    const qint64 milliseconds =
        static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + static_cast<qint64>(info.st_mtim.tv_nsec) / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

Result<QByteArray> LinuxFileSystem::readFile(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return posixError(errno ? errno : EIO, QStringLiteral("Cannot read"), path);
    return file.readAll();
}

Status LinuxFileSystem::remove(const QString& path) {
    // unlink removes only the name given: a link goes, its target stays, and a directory fails.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return posixError(errno, QStringLiteral("Cannot remove"), path);
    return {};
}
