#pragma once

#include "SettingsStore.h"
#include "SettingsValue.h"

#include <QList>
#include <QVariantMap>

#include <functional>

/// An in-memory settings store with registered defaults and the same typed reads as the real one.
class MemorySettingsStore final : public SettingsStore {
public:
    void registerDefaults(const QVariantMap& defaults) override { defaults_.insert(defaults); }
    bool boolForKey(const QString& key) const override { return read(key, SettingsValue::toBool).value_or(false); }
    qint64 integerForKey(const QString& key) const override { return read(key, SettingsValue::toInteger).value_or(0); }
    double doubleForKey(const QString& key) const override { return read(key, SettingsValue::toDouble).value_or(0.0); }
    std::optional<QString> stringForKey(const QString& key) const override {
        return read(key, SettingsValue::toString);
    }
    std::optional<QByteArray> dataForKey(const QString& key) const override { return read(key, SettingsValue::toData); }
    void setBool(const QString& key, bool value) override { setValues({{key, value}}); }
    void setInteger(const QString& key, qint64 value) override { setValues({{key, value}}); }
    void setDouble(const QString& key, double value) override { setValues({{key, value}}); }
    void setString(const QString& key, const QString& value) override { setValues({{key, value}}); }
    void setData(const QString& key, const QByteArray& value) override { setValues({{key, value}}); }
    void setValues(const QVariantMap& values) override {
        bool changed = false;
        for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry) {
            changed = changed || values_.value(entry.key()) != entry.value();
            values_.insert(entry.key(), entry.value());
        }
        writes += changed ? 1 : 0;
    }
    /// How many writes changed a value, each of which the real store makes with one rewrite of its file.
    int writes = 0;
    // An invalid QVariant stands for no value, as tests use it to see a key written again.
    bool hasValueForKey(const QString& key) const override { return values_.value(key).isValid(); }
    std::optional<QString> keepCopy(const QString& suffix) override {
        if (failCopies)
            return std::nullopt;
        copies.append(values_);
        return QStringLiteral("memory") + suffix + QString::number(copies.size());
    }
    void observeFileProblems(std::function<void(const std::optional<SettingsFileProblem>&)> observer) override {
        fileProblemObserver = std::move(observer);
    }

    /// The values as they were at each `keepCopy`, oldest first.
    QList<QVariantMap> copies;
    /// Makes `keepCopy` fail.
    bool failCopies = false;
    /// Who hears of the file's problems; the store itself has none (tests call it as the real store would).
    std::function<void(const std::optional<SettingsFileProblem>&)> fileProblemObserver;

    /// Stores any value as it is, as another program editing the settings might.
    void setRaw(const QString& key, const QVariant& value) { values_.insert(key, value); }
    /// The written value of a key (not the default), or an invalid QVariant.
    QVariant written(const QString& key) const { return values_.value(key); }
    /// The registered defaults.
    const QVariantMap& registeredDefaults() const { return defaults_; }

private:
    // As the real store: a written value that cannot be read as the asked type counts as no value.
    template <typename Converter> auto read(const QString& key, Converter convert) const -> decltype(convert({})) {
        if (values_.contains(key)) {
            if (auto stored = convert(values_.value(key)))
                return stored;
        }
        return convert(defaults_.value(key));
    }

    QVariantMap defaults_;
    QVariantMap values_;
};
