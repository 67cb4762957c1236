#pragma once

#include <QString>

/// The user-facing texts, looked up by key for the user's language.
class TextCatalog {
public:
    virtual ~TextCatalog() = default;
    /// The text of a key; the key itself when no table has it.
    virtual QString text(const QString& key) const = 0;
    /// The text of a key used as a format with one text argument (placeholder %1).
    QString format(const QString& key, const QString& argument) const { return text(key).arg(argument); }
};
