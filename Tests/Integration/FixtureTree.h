#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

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
        const QString target = dir_.filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).path()))
            return false;
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

private:
    QTemporaryDir dir_;
};
