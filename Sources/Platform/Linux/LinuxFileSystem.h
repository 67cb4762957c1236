/*
 * Declares the Linux implementation of the FileSystem interface, with every member overriding a
 * FileSystem method. LinuxPowerAssertions::touchDisk uses it directly, through createDirectories
 * and writeAtomically.
 */
#pragma once

#include "FileSystem.h"

/// The file system through std::filesystem and POSIX calls.
class LinuxFileSystem final : public FileSystem {
public:
    QString homeDirectory() const override;
    QString runtimeDirectory() const override;
    bool exists(const QString& path) const override;
    bool isRegularFile(const QString& path) const override;
    bool occupied(const QString& path) const override;
    bool isDirectory(const QString& path) const override;
    std::optional<QString> linkTarget(const QString& path) const override;
    Status createDirectories(const QString& path) override;
    // The disk-activity stamp of LinuxPowerAssertions is written through this call. A failed
    // Status is read there through error().description.
    Status writeAtomically(const QString& path, const QByteArray& content) override;
    Status setPermissions(const QString& path, int mode) override;
    Status setModificationDate(const QString& path, const QDateTime& date) override;
    Result<QDateTime> modificationDate(const QString& path) const override;
    Result<QByteArray> readFile(const QString& path) const override;
    Status remove(const QString& path) override;
};
