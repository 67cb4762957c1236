#pragma once

#include "SettingsStore.h"

#include <QSettings>
#include <QString>
#include <QVariantMap>

/// The per-user settings in an INI file. Registered defaults stay in memory; every write goes to disk at once
/// through a temporary file and a rename, and a write that does not get there is reported.
class LinuxSettingsStore final : public SettingsStore {
public:
    /// A store over the INI file at `filePath`; a missing, corrupt or unreadable file reads as empty.
    explicit LinuxSettingsStore(QString filePath);
    /// $XDG_CONFIG_HOME (or ~/.config), then "quenmoor/CorvaneWebsite.conf".
    static QString defaultFilePath();

    void registerDefaults(const QVariantMap& defaults) override;
    bool boolForKey(const QString& key) const override;
    qint64 integerForKey(const QString& key) const override;
    double doubleForKey(const QString& key) const override;
    std::optional<QString> stringForKey(const QString& key) const override;
    std::optional<QByteArray> dataForKey(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setInteger(const QString& key, qint64 value) override;
    void setDouble(const QString& key, double value) override;
    void setString(const QString& key, const QString& value) override;
    void setData(const QString& key, const QByteArray& value) override;
    void setValues(const QVariantMap& values) override;
    bool hasValueForKey(const QString& key) const override;
    std::optional<QString> keepCopy(const QString& suffix) override;
    void observeWriteFailures(std::function<void(const std::optional<QString>& failingFile)> observer) override;

    /// The path of the backing file.
    QString filePath() const { return filePath_; }

private:
    // Reads the stored value with the given converter, falling back to the registered default, then to nothing.
    template <typename Converter> auto read(const QString& key, Converter convert) const -> decltype(convert({}));
    void write(const QVariantMap& values);
    bool storedAs(const QString& key, const QVariant& value) const;

    QString filePath_;
    mutable QSettings settings_;
    QVariantMap defaults_;
    std::function<void(const std::optional<QString>&)> writeFailureObserver_;
    bool writesFailing_ = false;
};
