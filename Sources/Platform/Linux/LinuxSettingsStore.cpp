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
    write(key, value);
}

void LinuxSettingsStore::setInteger(const QString& key, qint64 value) {
    write(key, QVariant::fromValue(value));
}

void LinuxSettingsStore::setDouble(const QString& key, double value) {
    write(key, value);
}

void LinuxSettingsStore::setString(const QString& key, const QString& value) {
    write(key, value);
}

void LinuxSettingsStore::setData(const QString& key, const QByteArray& value) {
    write(key, value);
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

void LinuxSettingsStore::write(const QString& key, const QVariant& value) {
    // A writer of its own for each write, because QSettings::status() keeps the first error it ever met (a damaged
    // file read at start included) and so cannot tell whether a later write reached the disk. Both objects share
    // Qt's one copy of the file's contents, so the long-lived reader sees the value at once; when the file cannot be
    // written, the value stays there in memory and the process goes on seeing it.
    QSettings writer(filePath_, QSettings::IniFormat);
    writer.setValue(key, value);
    writer.sync();
    const bool failed = writer.status() == QSettings::AccessError;
    if (failed == writesFailing_)
        return;
    writesFailing_ = failed;
    if (writeFailureObserver_)
        writeFailureObserver_(failed ? std::optional<QString>(filePath_) : std::nullopt);
}
