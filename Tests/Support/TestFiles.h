#pragma once

#include "LinuxFileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

/// Files the tests lay out and look at: fixtures, what a program under test wrote, and closed-lid leases as an
/// earlier run leaves them.
namespace TestFiles {

/// A lease an earlier run wrote: some other process, started long ago.
inline const QByteArray earlierLease = "pid=1\nstarted=1.0\n";

/// Everything in the file at `path`; empty when it cannot be read.
inline QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Writes `content` at `path`, making its folders; false when that fails.
inline bool write(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

/// Dates the file's last change `ageSeconds` before `now`, to the millisecond (a negative age dates it ahead);
/// false when that fails.
inline bool age(const QString& path, const QDateTime& now, double ageSeconds) {
    return LinuxFileSystem().setModificationDate(path, now.addMSecs(static_cast<qint64>(-ageSeconds * 1000.0))).ok();
}

} // namespace TestFiles
