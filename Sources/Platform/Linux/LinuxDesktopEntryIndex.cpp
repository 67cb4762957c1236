/*
 * Keeps an in-memory index of the desktop entries in a list of folders and answers two questions
 * from it: the entry for a desktop-file ID, and the ID that a window's WM_CLASS names. build walks
 * the folders in order, appends each readable entry to entries_, and records its position in
 * hashes keyed by ID, StartupWMClass, case-folded ID and case-folded last ID part. A smaller
 * position means a more important folder. Queries build the index on first use. After watch,
 * folder changes start a single-shot timer whose build replaces every table and the per-class
 * cache, then brings the watched folders in line.
 */
#include "LinuxDesktopEntryIndex.h"

#include "LinuxDesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// A package manager writes a handful of files one after another; they are read again together, a moment after the
// first.
constexpr int rebuildDelayMs = 250;

constexpr qsizetype longestId = 255;
constexpr qsizetype mostClassesKept = 4096;

// The first (most important) entry for a key.
void keepFirst(QHash<QString, qsizetype>& map, const QString& key, qsizetype index) {
    // Empty keys are skipped, so entries without StartupWMClass take no slot; since build appends
    // in order, the smallest index, from the most important folder, stays.
    if (!key.isEmpty() && !map.contains(key))
        map.insert(key, index);
}

} // namespace

LinuxDesktopEntryIndex::LinuxDesktopEntryIndex(QStringList directories) : directories_(std::move(directories)) {}

LinuxDesktopEntryIndex::~LinuxDesktopEntryIndex() = default;

bool LinuxDesktopEntryIndex::isValidId(const QString& id) {
    // For example "../x", ".hidden" and a 256-character name all fail here, while
    // "org.gnome.Nautilus" passes.
    if (id.isEmpty() || id.size() > longestId || id.startsWith(u'.') || id.contains(QLatin1String("..")))
        return false;
    return std::none_of(id.cbegin(), id.cend(), [](QChar character) {
        return character == u'/' || character == u'\\' || character.unicode() < 0x20 || character.unicode() == 0x7f;
    });
}

QString LinuxDesktopEntryIndex::withoutSuffix(const QString& id) {
    // Only the lower-case suffix is removed: "Foo.DESKTOP" is returned unchanged.
    return id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id;
}

void LinuxDesktopEntryIndex::build() const {
    // Every table, the window-class cache included, is emptied before reading, so no answer from
    // the old folders survives a rebuild.
    entries_.clear();
    byId_.clear();
    byStartupClass_.clear();
    byFoldedId_.clear();
    byFoldedLastPart_.clear();
    byWindowClass_.clear();
    watchedFolders_.clear();
    const QString locale = LinuxDesktopEntry::userLocale();
    for (const QString& directory : directories_) {
        const QDir base(directory);
        if (!base.exists())
            continue;
        // The folder and every folder below it are watched, because entries in subfolders belong
        // to the index too.
        watchedFolders_.append(directory);
        QDirIterator folders(directory, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (folders.hasNext())
            watchedFolders_.append(folders.next());
        // The suffix is compared here rather than given as a name filter, which Qt would compile into a regular
        // expression at every build of the index.
        QDirIterator files(directory, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
                continue;
            // For example applications/kde/foo.desktop gives kde/foo.desktop, then kde/foo, then
            // the ID kde-foo.
            QString id = base.relativeFilePath(path);
            id.chop(8);
            id.replace(u'/', u'-');
            // An ID already indexed came from a more important folder, or from an earlier file
            // mapping to the same ID, so this file is not read.
            if (!isValidId(id) || byId_.contains(id))
                continue;
            const std::optional<LinuxDesktopEntry> read = LinuxDesktopEntry::read(path);
            if (!read)
                continue;
            Entry entry;
            entry.id = id;
            entry.path = path;
            entry.name = read->localizedValue(QStringLiteral("Name"), locale).value_or(QString());
            entry.startupClass = read->value(QStringLiteral("StartupWMClass")).value_or(QString());
            entry.application = read->value(QStringLiteral("Type")) == QLatin1String("Application");
            entry.visible = read->isVisibleApplication();
            // Positions grow in folder order, which is what makes the smallest index the most
            // important match.
            const qsizetype index = entries_.size();
            entries_.append(entry);
            byId_.insert(id, index);
            // Entries that are not applications can still be found by ID but never answer a window
            // class.
            if (!entry.application)
                continue;
            keepFirst(byStartupClass_, entry.startupClass, index);
            keepFirst(byFoldedId_, id.toCaseFolded(), index);
            keepFirst(byFoldedLastPart_, id.section(u'.', -1).toCaseFolded(), index);
        }
    }
    built_ = true;
    ++builds_;
    // The set of folders may have changed, so the watcher is brought in line after every build.
    watchFolders();
}

void LinuxDesktopEntryIndex::watchFolders() const {
    if (!watcher_)
        return;
    // An applications folder that does not exist yet is seen when its parent gains it.
    QStringList wanted = watchedFolders_;
    for (const QString& directory : directories_) {
        // For example, a missing ~/.local/share/applications with an existing ~/.local/share makes
        // the watcher watch ~/.local/share.
        if (!QFileInfo::exists(directory) && QFileInfo::exists(QFileInfo(directory).path()))
            wanted.append(QFileInfo(directory).path());
    }
    const QStringList current = watcher_->directories();
    QStringList gone;
    // Only the difference between the watched and wanted folders is removed and added, so
    // unchanged folders keep their watches.
    for (const QString& folder : current)
        if (!wanted.contains(folder))
            gone.append(folder);
    if (!gone.isEmpty())
        watcher_->removePaths(gone);
    QStringList added;
    for (const QString& folder : wanted)
        if (!current.contains(folder))
            added.append(folder);
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

void LinuxDesktopEntryIndex::watch() {
    if (watcher_)
        return;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    rebuild_ = std::make_unique<QTimer>();
    rebuild_->setSingleShot(true);
    rebuild_->setInterval(rebuildDelayMs);
    QObject::connect(rebuild_.get(), &QTimer::timeout, rebuild_.get(), [this] { build(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, rebuild_.get(), [this] { changed(); });
    // Read at the first question, not now: a tray with no rule never reads the entries at all.
    if (built_)
        watchFolders();
}

void LinuxDesktopEntryIndex::changed() {
    // A change while the timer runs does not restart it, so a burst of changes yields one build
    // 250 ms after the first change.
    if (!rebuild_->isActive())
        rebuild_->start();
}

const LinuxDesktopEntryIndex::Entry* LinuxDesktopEntryIndex::find(const QString& id) const {
    const QString wanted = withoutSuffix(id);
    if (!isValidId(wanted))
        return nullptr;
    if (!built_)
        build();
    const auto found = byId_.constFind(wanted);
    // The pointer is into entries_, which the next build clears, so it holds only until the
    // folders are read again.
    return found == byId_.cend() ? nullptr : &entries_.at(*found);
}

std::optional<QString> LinuxDesktopEntryIndex::idOfWindowClass(const QStringList& windowClass) const {
    if (windowClass.isEmpty())
        return std::nullopt;
    if (!built_)
        build();
    // Joining with NUL keeps lists such as ["ab","c"] and ["a","bc"] apart as cache keys.
    const QString key = windowClass.join(QChar(0));
    if (const auto known = byWindowClass_.constFind(key); known != byWindowClass_.cend())
        return *known;
    // first starts above every index, and each match lowers it, so across all names and all three
    // maps the most important entry wins.
    qsizetype first = std::numeric_limits<qsizetype>::max();
    const auto consider = [&first](const QHash<QString, qsizetype>& map, const QString& name) {
        if (const auto found = map.constFind(name); found != map.cend())
            first = std::min(first, *found);
    };
    // For WM_CLASS ("nautilus", "org.gnome.Nautilus"), an entry with ID org.gnome.Nautilus matches
    // through both its folded ID and its folded last part, "nautilus".
    for (const QString& name : windowClass) {
        consider(byStartupClass_, name);
        consider(byFoldedId_, name.toCaseFolded());
        consider(byFoldedLastPart_, name.toCaseFolded());
    }
    std::optional<QString> id;
    if (first < entries_.size())
        id = entries_.at(first).id;
    // Every window class ever seen would otherwise stay for the whole run.
    if (byWindowClass_.size() >= mostClassesKept)
        byWindowClass_.clear();
    // A miss is cached too, as an empty optional, so an unknown class is not searched again before
    // the next build.
    byWindowClass_.insert(key, id);
    return id;
}
