#pragma once

#include <QHash>
#include <QString>

#include <optional>

/// The main group of a desktop entry file, as the freedesktop.org desktop entry format writes it.
class LinuxDesktopEntry {
public:
    /// Reads the [Desktop Entry] group of the file; nothing when it cannot be read or has no such group.
    static std::optional<LinuxDesktopEntry> read(const QString& path);
    /// Parses the text of a desktop entry file; nothing when it has no [Desktop Entry] group.
    static std::optional<LinuxDesktopEntry> parse(const QByteArray& content);

    /// The value of a key with the string escapes (\s \n \t \r \\) resolved, or nothing.
    std::optional<QString> value(const QString& key) const;
    /// The value of a localised key for the locale (for example "de_DE"): key[lang_COUNTRY], key[lang], then key.
    std::optional<QString> localizedValue(const QString& key, const QString& locale) const;
    /// The locale whose names the user reads: $LC_ALL, $LC_MESSAGES, $LANG, else the system's.
    static QString userLocale();
    /// True when a boolean key is "true".
    bool isTrue(const QString& key) const;
    /// True when the entry describes an application that is not hidden from menus (Type=Application, no
    /// NoDisplay=true, no Hidden=true).
    bool isVisibleApplication() const;

private:
    QHash<QString, QString> values_;
};
