#include "LinuxSettingsStore.h"

#include "SettingsValue.h"

#include <QDir>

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
    bool changed = false;
    for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry) {
        if (storedAs(entry.key(), entry.value()))
            continue;
        settings_.setValue(entry.key(), entry.value());
        changed = true;
    }
    // Every sync rewrites the whole file (and syncs it to disk): a write that changes nothing makes none.
    if (!changed)
        return;
    // QSettings keeps the value in memory when the file cannot be written, so the process goes on seeing it.
    // (QSettings::status() keeps the first error it met, a damaged file read at start included, so it cannot
    // tell whether this write reached the disk; nothing here needs to know.)
    settings_.sync();
}
