#pragma once

#include "TextCatalog.h"

#include <QList>
#include <QLocale>
#include <QTranslator>

#include <memory>

/// The user-facing texts from the embedded Qt translations, in context "Corvane".
class QtTextCatalog final : public TextCatalog {
public:
    /// Installs the English table and, above it, the table of the locale's language when one ships.
    explicit QtTextCatalog(const QLocale& locale = QLocale());
    /// Removes the tables it installed.
    ~QtTextCatalog() override;
    QtTextCatalog(const QtTextCatalog&) = delete;
    QtTextCatalog& operator=(const QtTextCatalog&) = delete;

    /// The translation of `key`, or the key itself when no installed table has it.
    QString text(const QString& key) const override;

    /// The resource folder of the compiled tables.
    static QString tableDirectory();
    /// The languages that ship a table, e.g. "en", "de".
    static QStringList shippedLanguages();

private:
    QList<std::shared_ptr<QTranslator>> installed_;
};
