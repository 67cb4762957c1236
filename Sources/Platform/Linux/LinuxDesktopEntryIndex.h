#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;

/// The desktop entries of the applications folders, read once and kept current: the folders are watched (inotify,
/// through QFileSystemWatcher) and read again after a change, never at a query. An ID found in a more important
/// folder hides the same ID further down, as the desktop's menus do.
class LinuxDesktopEntryIndex {
public:
    /// What the index keeps of one desktop entry.
    struct Entry {
        /// The desktop-file ID: the path below the applications folder, "/" as "-", without ".desktop".
        QString id;
        /// The file.
        QString path;
        /// The Name for the user's locale, or empty.
        QString name;
        /// StartupWMClass, or empty.
        QString startupClass;
        /// Type=Application.
        bool application = false;
        /// An application the menus show (no NoDisplay or Hidden).
        bool visible = false;
    };

    /// An index over `directories`, most important first; nothing is read before the first query.
    explicit LinuxDesktopEntryIndex(QStringList directories);
    ~LinuxDesktopEntryIndex();
    LinuxDesktopEntryIndex(const LinuxDesktopEntryIndex&) = delete;
    LinuxDesktopEntryIndex& operator=(const LinuxDesktopEntryIndex&) = delete;

    /// The entry of a desktop-file ID (without ".desktop"), or nothing for an unknown or invalid ID.
    const Entry* find(const QString& id) const;
    /// The ID of the application whose windows have this WM_CLASS (instance, class): StartupWMClass says it
    /// exactly; otherwise a name equal to the ID, or to its last dot-separated part, in any letter case. The first
    /// entry that matches any of the names wins. The answer is kept per class until the folders change.
    std::optional<QString> idOfWindowClass(const QStringList& windowClass) const;
    /// From now on, once the index has been read (at the first question), changes in the folders (an entry
    /// installed, removed or replaced) make the index read them again, once per burst of changes, shortly after it.
    void watch();
    /// How many times the folders have been read.
    int builds() const { return builds_; }

    /// True when `id` can be a desktop-file ID: not empty, no "/" or "\\", no "..", no leading ".", no control
    /// characters, at most 255 characters. Anything else names no application.
    static bool isValidId(const QString& id);
    /// The ID without a trailing ".desktop".
    static QString withoutSuffix(const QString& id);

private:
    void build() const;
    void watchFolders() const;
    void changed();

    QStringList directories_;
    mutable bool built_ = false;
    mutable int builds_ = 0;
    mutable QList<Entry> entries_;
    mutable QHash<QString, qsizetype> byId_;
    mutable QHash<QString, qsizetype> byStartupClass_;
    mutable QHash<QString, qsizetype> byFoldedId_;
    mutable QHash<QString, qsizetype> byFoldedLastPart_;
    mutable QHash<QString, std::optional<QString>> byWindowClass_;
    mutable QStringList watchedFolders_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<QTimer> rebuild_;
};
