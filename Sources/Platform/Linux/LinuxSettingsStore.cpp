#include "LinuxSettingsStore.h"

#include "SettingsValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

LinuxSettingsStore::LinuxSettingsStore(QString filePath)
    : filePath_(std::move(filePath)), settings_(filePath_, QSettings::IniFormat) {}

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

template <typename Converter>
auto LinuxSettingsStore::read(const QString& key, Converter convert) const -> decltype(convert({})) {
    // A value that cannot be read as the asked type (a hand-edited or damaged file) is treated like no value.
    if (settings_.contains(key)) {
        if (auto stored = convert(settings_.value(key)))
            return stored;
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
    return settings_.contains(key);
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

void LinuxSettingsStore::observeWriteFailures(std::function<void(const std::optional<QString>& failingFile)> observer) {
    writeFailureObserver_ = std::move(observer);
}

bool LinuxSettingsStore::storedAs(const QString& key, const QVariant& value) const {
    if (!settings_.contains(key))
        return false;
    const QVariant stored = settings_.value(key);
    if (stored == value)
        return true;
    // Read from the file, a boolean or a number is the text it was written as.
    return stored.typeId() == QMetaType::QString && value.typeId() != QMetaType::QString &&
           value.typeId() != QMetaType::QByteArray && stored.toString() == value.toString();
}

void LinuxSettingsStore::write(const QVariantMap& values) {
    // While writes fail, a value already in memory may not be on disk yet: every write then tries the file again.
    QVariantMap changed;
    for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry) {
        if (writesFailing_ || !storedAs(entry.key(), entry.value()))
            changed.insert(entry.key(), entry.value());
    }
    // Every sync rewrites the whole file (and syncs it to disk): a write that changes nothing makes none.
    if (changed.isEmpty())
        return;
    // A writer of its own for each write, because QSettings::status() keeps the first error it ever met (a damaged
    // file read at start included) and so cannot tell whether a later write reached the disk. Both objects share
    // Qt's one copy of the file's contents, so the long-lived reader sees the values at once; when the file cannot be
    // written, the values stay there in memory and the process goes on seeing them.
    QSettings writer(filePath_, QSettings::IniFormat);
    for (auto entry = changed.constBegin(); entry != changed.constEnd(); ++entry)
        writer.setValue(entry.key(), entry.value());
    writer.sync();
    const bool failed = writer.status() == QSettings::AccessError;
    if (failed == writesFailing_)
        return;
    writesFailing_ = failed;
    if (writeFailureObserver_)
        writeFailureObserver_(failed ? std::optional<QString>(filePath_) : std::nullopt);
}
