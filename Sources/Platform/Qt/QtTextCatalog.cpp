/*
 * Loads compiled translation tables and installs them with the application, so that
 * QCoreApplication::translate finds them, and removes them again in the destructor. Translators
 * sit in installed_ only when their installation succeeded, so the destructor removes exactly what
 * it added. `text` looks keys up in the "Corvane" context across every installed table.
 */
#include "QtTextCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

QtTextCatalog::QtTextCatalog(const QLocale& locale) {
    const auto install = [this](const std::shared_ptr<QTranslator>& translator) {
        if (QCoreApplication::installTranslator(translator.get()))
            installed_.append(translator);
    };
    // English first: a later translator wins, so the user's language covers it and English fills the gaps.
    auto english = std::make_shared<QTranslator>();
    if (english->load(QStringLiteral("corvane_en"), tableDirectory()))
        install(english);
    auto localised = std::make_shared<QTranslator>();
    // A locale whose language is English would otherwise install the English table a second time
    // above itself.
    if (localised->load(locale, QStringLiteral("corvane"), QStringLiteral("_"), tableDirectory()) &&
        localised->language() != english->language())
        install(localised);
    // Qt's own texts (standard buttons, file dialog), where the system has them.
    auto toolkit = std::make_shared<QTranslator>();
    if (toolkit->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        install(toolkit);
}

QtTextCatalog::~QtTextCatalog() {
    for (const std::shared_ptr<QTranslator>& translator : installed_)
        QCoreApplication::removeTranslator(translator.get());
}

QString QtTextCatalog::text(const QString& key) const {
    return QCoreApplication::translate("Corvane", key.toUtf8().constData());
}

QString QtTextCatalog::tableDirectory() {
    return QStringLiteral(":/i18n");
}

QStringList QtTextCatalog::shippedLanguages() {
    QStringList languages;
    const QStringList tables = QDir(tableDirectory()).entryList({QStringLiteral("corvane_*.qm")}, QDir::Files);
    for (const QString& table : tables)
        languages.append(table.mid(8, table.size() - 8 - 3));
    return languages;
}
