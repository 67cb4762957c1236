#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

/// The /proc/<pid>/cgroup content of a process that runs in the given systemd user unit.
inline QByteArray cgroupOf(const QByteArray& unit) {
    return "0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + unit + "\n";
}

/// A temporary directory tree built from (relative path, content) pairs, for sysfs and /proc stand-ins.
class FixtureTree {
public:
    /// Builds the files; every parent directory is created.
    explicit FixtureTree(const std::vector<std::pair<QString, QByteArray>>& files = {}) {
        for (const auto& [path, content] : files)
            write(path, content);
    }
    /// The tree's root directory.
    QString root() const { return dir_.path(); }
    /// An absolute path inside the tree.
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    /// Writes one file, creating its directories; false when that fails.
    bool write(const QString& relative, const QByteArray& content) const {
        return TestFiles::write(dir_.filePath(relative), content);
    }

private:
    QTemporaryDir dir_;
};
