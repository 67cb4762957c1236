#pragma once

#include "SettingsStore.h"

#include <QString>
#include <QVariantMap>

/// The per-user settings in an INI file. Registered defaults stay in memory. Every write goes to disk at once through
/// a temporary file and a rename, under the lock file Qt's own settings writers take, and merges with what the file
/// holds at that moment: a value another program changed meanwhile is kept, and a key read earlier is never dropped.
/// A file larger than `largestFile` is not read and never written: the run uses the defaults.
class LinuxSettingsStore final : public SettingsStore {
public:
    /// The largest settings file read, in bytes; the application's own settings take a few hundred.
    static constexpr qint64 largestFile = 1024 * 1024;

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
    void observeFileProblems(std::function<void(const std::optional<SettingsFileProblem>&)> observer) override;

    /// The path of the backing file.
    QString filePath() const { return filePath_; }

private:
    // Reads the stored value with the given converter, falling back to the registered default, then to nothing.
    template <typename Converter> auto read(const QString& key, Converter convert) const -> decltype(convert({}));
    const QVariant* storedValue(const QString& key) const;
    void write(const QVariantMap& values);
    std::optional<SettingsFileProblem> flush();
    void report(const std::optional<SettingsFileProblem>& problem);

    QString filePath_;
    QVariantMap defaults_;
    // The file's keys as last read from it or written to it: a write keeps every one of them.
    QVariantMap stored_;
    // Values this run wrote that have not reached the file yet.
    QVariantMap unsaved_;
    std::optional<SettingsFileProblem> problem_;
    std::function<void(const std::optional<SettingsFileProblem>&)> problemObserver_;
};
