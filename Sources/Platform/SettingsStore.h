#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

/// Why the values a run uses are not all in the store's file.
struct SettingsFileProblem {
    /// What keeps them out.
    enum class Kind {
        notWritten, ///< a write did not reach the file (it cannot be written, or not be read whole to merge with)
        tooLarge,   ///< the file is larger than the store reads: it was left as it is and the defaults serve the run
    };
    /// What keeps them out.
    Kind kind = Kind::notWritten;
    /// The store's file.
    QString file;

    bool operator==(const SettingsFileProblem&) const = default;
};

/// The per-user settings store: typed reads that fall back to registered defaults, and writes that persist at once.
/// A write that leaves every value as it is stored does not touch the disk.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// Registers in-memory defaults, read for every key that has never been written.
    virtual void registerDefaults(const QVariantMap& defaults) = 0;
    /// The key as a boolean; false when it has neither value nor default or cannot be read as one.
    virtual bool boolForKey(const QString& key) const = 0;
    /// The key as an integer; 0 when it has neither value nor default or cannot be read as one.
    virtual qint64 integerForKey(const QString& key) const = 0;
    /// The key as a real number (an integer reads as the same real value); 0.0 when absent or unreadable.
    virtual double doubleForKey(const QString& key) const = 0;
    /// The key as a text; nothing when absent or not a text.
    virtual std::optional<QString> stringForKey(const QString& key) const = 0;
    /// The key as a byte blob; nothing when absent or not a blob.
    virtual std::optional<QByteArray> dataForKey(const QString& key) const = 0;
    /// Writes a boolean.
    virtual void setBool(const QString& key, bool value) = 0;
    /// Writes an integer.
    virtual void setInteger(const QString& key, qint64 value) = 0;
    /// Writes a real number.
    virtual void setDouble(const QString& key, double value) = 0;
    /// Writes a text.
    virtual void setString(const QString& key, const QString& value) = 0;
    /// Writes a byte blob.
    virtual void setData(const QString& key, const QByteArray& value) = 0;
    /// Writes several keys together (booleans, integers, reals, texts or blobs), in one write to disk.
    virtual void setValues(const QVariantMap& values) = 0;
    /// True when the key has a written value of any type, readable or not; registered defaults do not count.
    virtual bool hasValueForKey(const QString& key) const = 0;
    /// Keeps the stored settings as they are now, byte for byte, in a new file beside the store's whose name ends
    /// in `suffix` (numbered when one exists); the copy's path, or nothing when it could not be made.
    virtual std::optional<QString> keepCopy(const QString& suffix) = 0;
    /// Calls `observer` with the problem when the values stop reaching the store's file (at once when they already
    /// do not), once for each run of failing writes or when the problem changes, and with nothing when a write
    /// reaches the file again after such a run.
    virtual void observeFileProblems(std::function<void(const std::optional<SettingsFileProblem>&)> observer) = 0;
};
