#pragma once

#include "Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

/// The file-system operations the system uses; paths are absolute local paths.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// The current user's home directory.
    virtual QString homeDirectory() const = 0;
    /// The user's runtime directory, which lives as long as the user's login; empty when there is none.
    virtual QString runtimeDirectory() const = 0;
    /// True when something exists at the path (a dangling link counts as nothing).
    virtual bool exists(const QString& path) const = 0;
    /// True when the path itself (not a link's target) is a regular file.
    virtual bool isRegularFile(const QString& path) const = 0;
    /// True when anything, a dangling link included, is at the path.
    virtual bool occupied(const QString& path) const = 0;
    /// True when the path is a directory.
    virtual bool isDirectory(const QString& path) const = 0;
    /// The target of a symbolic link, or nothing when the path is not a link.
    virtual std::optional<QString> linkTarget(const QString& path) const = 0;
    /// Creates a directory with all missing parents; an existing directory is success.
    virtual Status createDirectories(const QString& path) = 0;
    /// Replaces the file's content in one step (temporary file, sync, rename).
    virtual Status writeAtomically(const QString& path, const QByteArray& content) = 0;
    /// Sets the POSIX permission bits.
    virtual Status setPermissions(const QString& path, int mode) = 0;
    /// Sets the content-modification date.
    virtual Status setModificationDate(const QString& path, const QDateTime& date) = 0;
    /// The content-modification date.
    virtual Result<QDateTime> modificationDate(const QString& path) const = 0;
    /// Reads a whole file.
    virtual Result<QByteArray> readFile(const QString& path) const = 0;
    /// Removes a file; a missing file is an error callers may ignore.
    virtual Status remove(const QString& path) = 0;
};
