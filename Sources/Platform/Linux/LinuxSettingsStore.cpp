#include "LinuxSettingsStore.h"

#include "SettingsValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace {

// Qt's own settings writers hold the lock for as long as one rewrite takes; one that holds it longer has hung.
constexpr int lockWaitMs = 2000;
// A file that changes under every reading is read no more often than this.
constexpr int readAttempts = 3;

struct FileRead {
    QVariantMap values;
    std::optional<SettingsFileProblem::Kind> problem;
};

bool sameFile(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Every key of the INI file as Qt reads it, read whole: a file that is not there reads as empty; one that is not a
// readable regular file, or larger than the store reads, or that changed while it was read, gives its problem.
FileRead readFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        struct stat before {};
        if (::stat(name.constData(), &before) != 0)
            return errno == ENOENT ? FileRead{} : FileRead{{}, SettingsFileProblem::Kind::notWritten};
        if (!S_ISREG(before.st_mode))
            return {{}, SettingsFileProblem::Kind::notWritten};
        if (before.st_size > LinuxSettingsStore::largestFile)
            return {{}, SettingsFileProblem::Kind::tooLarge};
        const QSettings file(path, QSettings::IniFormat);
        if (file.status() == QSettings::AccessError)
            return {{}, SettingsFileProblem::Kind::notWritten};
        FileRead read;
        for (const QString& key : file.allKeys())
            read.values.insert(key, file.value(key));
        struct stat after {};
        if (::stat(name.constData(), &after) == 0 && sameFile(before, after))
            return read;
    }
    return {{}, SettingsFileProblem::Kind::notWritten};
}

// Writes `values` as Qt's INI format into a file beside `path` and renames it over `path`, keeping the permissions
// of the file it replaces. Qt writes the values (its own escaping, synced to disk); the rename makes the change
// appear whole.
bool replaceFile(const QString& path, const QVariantMap& values) {
    const QString scratch = path + QStringLiteral(".writing");
    {
        QSettings file(scratch, QSettings::IniFormat);
        // Whatever an interrupted write left there is not part of the settings.
        file.clear();
        for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry)
            file.setValue(entry.key(), entry.value());
        file.sync();
        // status() keeps the first error it met, a damaged leftover read at the start included: only a failure to
        // write counts.
        if (file.status() == QSettings::AccessError) {
            QFile::remove(scratch);
            return false;
        }
    }
    const QByteArray from = QFile::encodeName(scratch);
    const QByteArray to = QFile::encodeName(path);
    struct stat existing {};
    if (::stat(to.constData(), &existing) == 0)
        (void)::chmod(from.constData(), existing.st_mode & 07777);
    if (::rename(from.constData(), to.constData()) != 0) {
        QFile::remove(scratch);
        return false;
    }
    return true;
}

} // namespace

LinuxSettingsStore::LinuxSettingsStore(QString filePath) : filePath_(std::move(filePath)) {
    FileRead initial = readFile(QFileInfo(filePath_).isSymLink() ? QFileInfo(filePath_).symLinkTarget() : filePath_);
    stored_ = std::move(initial.values);
    // Reading a file too large to read is what keeps it out of the run: the run hears of it at once.
    if (initial.problem == SettingsFileProblem::Kind::tooLarge)
        problem_ = SettingsFileProblem{SettingsFileProblem::Kind::tooLarge, filePath_};
}

QString LinuxSettingsStore::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules say a relative value is invalid and must be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quenmoor/CorvaneWebsite.conf");
}

void LinuxSettingsStore::registerDefaults(const QVariantMap& defaults) {
    for (auto entry = defaults.constBegin(); entry != defaults.constEnd(); ++entry)
        defaults_.insert(entry.key(), entry.value());
}

const QVariant* LinuxSettingsStore::storedValue(const QString& key) const {
    if (const auto unsaved = unsaved_.constFind(key); unsaved != unsaved_.constEnd())
        return &*unsaved;
    if (const auto stored = stored_.constFind(key); stored != stored_.constEnd())
        return &*stored;
    return nullptr;
}

template <typename Converter>
auto LinuxSettingsStore::read(const QString& key, Converter convert) const -> decltype(convert({})) {
    // A value that cannot be read as the asked type (a hand-edited or damaged file) is treated like no value.
    if (const QVariant* stored = storedValue(key)) {
        if (auto value = convert(*stored))
            return value;
    }
    if (auto registered = defaults_.constFind(key); registered != defaults_.constEnd())
        return convert(*registered);
    return std::nullopt;
}

bool LinuxSettingsStore::boolForKey(const QString& key) const {
    return read(key, SettingsValue::toBool).value_or(false);
}

qint64 LinuxSettingsStore::integerForKey(const QString& key) const {
    return read(key, SettingsValue::toInteger).value_or(0);
}

double LinuxSettingsStore::doubleForKey(const QString& key) const {
    return read(key, SettingsValue::toDouble).value_or(0.0);
}

std::optional<QString> LinuxSettingsStore::stringForKey(const QString& key) const {
    return read(key, SettingsValue::toString);
}

std::optional<QByteArray> LinuxSettingsStore::dataForKey(const QString& key) const {
    return read(key, SettingsValue::toData);
}

void LinuxSettingsStore::setBool(const QString& key, bool value) {
    write({{key, value}});
}

void LinuxSettingsStore::setInteger(const QString& key, qint64 value) {
    write({{key, QVariant::fromValue(value)}});
}

void LinuxSettingsStore::setDouble(const QString& key, double value) {
    write({{key, value}});
}

void LinuxSettingsStore::setString(const QString& key, const QString& value) {
    write({{key, value}});
}

void LinuxSettingsStore::setData(const QString& key, const QByteArray& value) {
    write({{key, value}});
}

void LinuxSettingsStore::setValues(const QVariantMap& values) {
    write(values);
}

bool LinuxSettingsStore::hasValueForKey(const QString& key) const {
    return storedValue(key) != nullptr;
}

std::optional<QString> LinuxSettingsStore::keepCopy(const QString& suffix) {
    // Numbered rather than replaced: an earlier copy may hold text the user still wants.
    constexpr int mostCopies = 100;
    for (int number = 1; number <= mostCopies; ++number) {
        const QString copy = filePath_ + suffix + (number > 1 ? QStringLiteral(".%1").arg(number) : QString());
        const QFileInfo existing(copy);
        if (existing.exists() || existing.isSymLink())
            continue;
        if (QFile::copy(filePath_, copy))
            return copy;
        return std::nullopt;
    }
    return std::nullopt;
}

void LinuxSettingsStore::observeFileProblems(std::function<void(const std::optional<SettingsFileProblem>&)> observer) {
    problemObserver_ = std::move(observer);
    if (problem_ && problemObserver_)
        problemObserver_(problem_);
}

void LinuxSettingsStore::report(const std::optional<SettingsFileProblem>& problem) {
    if (problem == problem_)
        return;
    problem_ = problem;
    if (problemObserver_)
        problemObserver_(problem_);
}

void LinuxSettingsStore::write(const QVariantMap& values) {
    for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry) {
        const QVariant* stored = storedValue(entry.key());
        // Read from the file, a boolean or a number is the text it was written as.
        const bool same = stored && (*stored == entry.value() || (stored->typeId() == QMetaType::QString &&
                                                                  entry.value().typeId() != QMetaType::QString &&
                                                                  entry.value().typeId() != QMetaType::QByteArray &&
                                                                  stored->toString() == entry.value().toString()));
        if (!same)
            unsaved_.insert(entry.key(), entry.value());
    }
    // Every write rewrites the whole file and syncs it: one that changes nothing makes none. While values have not
    // reached the file, every write tries again.
    if (unsaved_.isEmpty())
        return;
    report(flush());
}

std::optional<SettingsFileProblem> LinuxSettingsStore::flush() {
    const SettingsFileProblem notWritten{SettingsFileProblem::Kind::notWritten, filePath_};
    const QFileInfo info(filePath_);
    // A link is followed, as Qt's own writers follow it: the file it names is replaced, and the link stays.
    const QString target = info.isSymLink() ? info.symLinkTarget() : filePath_;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return notWritten;
    // The lock Qt's settings writers take for the same file, so that none of them writes between this store's
    // reading and its rename.
    QLockFile lock(filePath_ + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return notWritten;
    FileRead now = readFile(target);
    if (now.problem)
        return SettingsFileProblem{*now.problem, filePath_};
    // What the file holds now, so that another program's change stands; every key read earlier, so that a file
    // caught half rewritten by an editor loses none; and this run's changes over both.
    QVariantMap merged = std::move(now.values);
    for (auto entry = stored_.constBegin(); entry != stored_.constEnd(); ++entry) {
        if (!merged.contains(entry.key()))
            merged.insert(entry.key(), entry.value());
    }
    merged.insert(unsaved_);
    if (!replaceFile(target, merged))
        return notWritten;
    stored_ = std::move(merged);
    unsaved_.clear();
    return std::nullopt;
}
