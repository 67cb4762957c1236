/*
 * Checks the translation tables against a vocabulary listed in this file. Each Linguist source
 * must hold exactly those keys, in one context, finished and without duplicates. Each compiled
 * table must translate every key, with one %1 for formats and no placeholder otherwise. Further
 * tests go through QtTextCatalog: choosing a table by locale with English as the fallback, Qt's
 * own shortcut names, a missing key coming back as itself, and the closed-lid note naming the
 * build's documentation folder. Sources come from a build-time list and compiled tables from the
 * catalog's table directory, and both are checked against the same vocabulary.
 */
#include "QtTextCatalog.h"

#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// The whole vocabulary of the user interface, written out here on its own so that a key dropped from or misspelt
// in a table is caught rather than copied. True marks the formats that take one text argument.
const QList<QPair<const char*, bool>> vocabulary = {
    {"menu.start", false},
    {"customDuration.invalid", false},
    {"loginItem.name", false},
    {"loginItem.comment", false},
    {"about.copyright", true},
    {"about.license", true},
    {"control.usageHint", false},
    {"control.error.empty", false},
    {"control.error.command.empty", false},
    {"control.error.command.permission", true},
    {"control.error.command.directory", true},
    {"control.error.command.other", true},
    {"control.error.noSuchProcess", true},
    {"control.error.noReply", false},
    {"control.error.failed", true},
    {"control.error.noReply.query", false},
    {"control.error.activation.exec", true},
    {"control.error.activation.crashed", true},
    {"control.error.activation.exited", true},
    {"control.error.activation.noDisplay", false},
    {"control.error.activation.timeout", false},
    {"control.error.activation.failed", true},
    {"control.error.owner.otherUser", true},
    {"control.error.owner.otherCopy", true},
    {"control.error.owner.otherProgram", true},
    {"control.error.owner.unknown", true},
    {"control.status.whileProcess", true},
    {"control.status.processId", true},
    {"duration.untilStopped", false},
    {"duration.30minutes", false},
    {"update.title", false},
    {"update.checking", false},
    {"update.cancel", false},
    {"update.close", false},
    {"update.upToDate", true},
    {"update.available", true},
    {"update.releaseNotes", false},
    {"update.download", false},
    {"update.error.offline", false},
    {"update.error.timeout", false},
    {"update.error.signature", false},
    {"update.error.malformed", false},
    {"update.error.server", true},
    {"duration.1hour", false},
    {"automation.fullscreen.active", false},
    {"automation.fullscreen.waiting", false},
    {"automation.audio.active", true},
    {"automation.audio.waiting", false},
    {"automation.audio.unnamed", false},
    {"setting.fullscreen", false},
    {"setting.audio", false},
    {"setting.audio.detail", false},
    {"setting.apps.frontmostUnknown", false},
    {"duration.2hours", false},
    {"control.warning.noLock", true},
    {"settings.rulesKept", true},
    {"error.settings.write", true},
    {"error.settings.tooLarge", true},
    {"duration.custom", false},
    {"menu.stop", false},
    {"menu.extend30", false},
    {"menu.checkUpdates", false},
    {"menu.settings", false},
    {"menu.about", true},
    {"menu.quit", false},
    {"state.off", false},
    {"state.on", false},
    {"state.on.remaining", true},
    {"state.closedLid.active", false},
    {"status.tooltip.off", false},
    {"status.tooltip.awake", false},
    {"status.tooltip.closedLid", false},
    {"automation.schedule.status", false},
    {"automation.apps.active", true},
    {"automation.apps.waiting", true},
    {"list.separator", false},
    {"list.more", true},
    {"about.credits", false},
    {"error.assertion", true},
    {"customDuration.title", false},
    {"customDuration.description", false},
    {"customDuration.start", false},
    {"customDuration.cancel", false},
    {"customDuration.placeholder", false},
    {"error.closedLid.command", true},
    {"error.closedLid.external", false},
    {"error.closedLid.verify", false},
    {"safety.closedLid.battery", false},
    {"safety.closedLid.thermal", false},
    {"settings.heading", false},
    {"settings.description", false},
    {"settings.section.power", false},
    {"setting.closedLid.detail", false},
    {"setting.launchBehavior", false},
    {"launchBehavior.restore", false},
    {"launchBehavior.off", false},
    {"launchBehavior.alwaysOn", false},
    {"settings.section.automation", false},
    {"setting.schedule.from", false},
    {"setting.schedule.to", false},
    {"setting.apps", false},
    {"settings.title", true},
    {"setting.display", false},
    {"setting.idle", false},
    {"setting.disk", false},
    {"setting.closedLid", false},
    {"setting.showRemaining", false},
    {"setting.launchAtLogin", true},
    {"setting.lowBattery", false},
    {"setting.schedule", false},
    {"setting.apps.add", false},
    {"setting.apps.choose", false},
    {"app.condition.running", false},
    {"app.condition.frontmost", false},
    {"setting.apps.remove", false},
    {"setting.apps.none", false},
    {"setting.apps.noCandidates", false},
    {"setting.apps.choose.title", false},
    {"setting.apps.choose.prompt", false},
    {"error.closedLid.notALease", true},
    {"state.on.whileProcess", true},
    {"error.process", true},
    {"control.status.off", false},
    {"control.status.untilStopped", false},
    {"control.status.remaining", true},
    {"control.status.days", true},
    {"control.status.manual", false},
    {"control.status.automation", false},
    {"control.status.closedLid.on", false},
    {"control.status.closedLid.off", false},
    {"control.error.notRunning", false},
    {"control.error.notRunning.start", false},
    {"control.error.alreadyRunning", false},
    {"control.error.minutes", true},
    {"control.error.while", true},
    {"control.error.combined", true},
    {"control.error.unknown", true},
    {"control.error.command", true},
    {"control.error.startFailed", false},
    {"control.error.notTimed", false},
    {"control.help", false},
    {"control.error.noBus", false},
    {"control.error.busLost", false},
    {"error.assertion.display", false},
    {"error.assertion.idle", false},
    {"error.assertion.disk", false},
    {"error.assertion.reason", true},
    {"error.assertion.noBus", false},
    {"error.assertion.noService", false},
    {"error.assertion.noX11", false},
    {"error.assertion.noXss", false},
    {"error.assertion.lost", true},
    {"state.missing.display", true},
    {"state.missing.idle", true},
    {"state.missing.disk", true},
    {"control.error.busy", false},
    {"control.status.held", true},
    {"control.status.kind.display", false},
    {"control.status.kind.system", false},
    {"control.status.kind.disk", false},
    {"control.status.notHeld", true},
    {"notice.noPanel.title", true},
    {"notice.noPanel.gnome", false},
    {"notice.noPanel.other", false},
    {"extension.notRunning", false},
    {"extension.start", false},
};

// Only the key names are kept. The format flags are needed only by
// compiledTableTranslatesEveryKey.
QSet<QString> vocabularyKeys() {
    QSet<QString> keys;
    for (const auto& [key, isFormat] : vocabulary)
        keys.insert(QString::fromLatin1(key));
    return keys;
}

QStringList tableSources() {
    // The build passes the source paths as one string separated by '|'. Empty pieces are dropped,
    // so an empty string gives no paths.
    return QString::fromUtf8(CORVANE_TRANSLATION_SOURCES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// One <message> of a Linguist source file, with the context taken from the <name> read before it.
struct SourceMessage {
    QString context;
    QString source;
    QString translationType; // empty for a finished translation
    QString translation;
};

// Any failure gives an empty list: the file cannot be opened, or the XML has an error anywhere.
// sourceTableIsComplete reports an empty list as a failure.
QList<SourceMessage> readTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<SourceMessage> messages;
    QXmlStreamReader xml(&file);
    QString context;
    SourceMessage current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // A message is recorded at its end tag, so fields read inside it are complete. A
            // message without <source> is kept with an empty source, and the key comparison then
            // reports it.
            if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                messages.append(current);
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Reset at each <message> so that no field carries over from the previous one. The
            // context does carry over, from the last <name>.
            current = SourceMessage{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The type attribute is what marks an entry as unfinished or obsolete. A finished
            // translation has none, leaving an empty string.
            current.translationType = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
        }
    }
    // One parse error discards every message read, not just the broken part.
    return xml.hasError() ? QList<SourceMessage>{} : messages;
}

// Counts "%" followed by one digit. "Noch %1" gives 1, "%1 of %2" gives 2, and "100%" gives 0.
int placeholderCount(const QString& text) {
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("%\\d"))));
}

} // namespace

class TextTablesTest : public QObject {
    Q_OBJECT

private slots:
    void everyLanguageShips();
    void sourceTableIsComplete_data();
    void sourceTableIsComplete();
    void compiledTableTranslatesEveryKey_data();
    void compiledTableTranslatesEveryKey();
    void catalogFollowsTheLocale_data();
    void catalogFollowsTheLocale();
    void missingKeyGivesTheKey();
    void shortcutsNameTheModifiersInTheLanguage_data();
    void shortcutsNameTheModifiersInTheLanguage();
    void closedLidNoteNamesTheInstalledInstructions_data();
    void closedLidNoteNamesTheInstalledInstructions();
};

void TextTablesTest::everyLanguageShips() {
    const QStringList languages = QtTextCatalog::shippedLanguages();
    // The language list is printed on failure, joined by commas.
    QVERIFY2(languages.contains(QStringLiteral("en")), qPrintable(languages.join(u',')));
    QVERIFY2(languages.contains(QStringLiteral("de")), qPrintable(languages.join(u',')));
    // One source file per shipped language.
    QCOMPARE(tableSources().size(), languages.size());
}

void TextTablesTest::sourceTableIsComplete_data() {
    QTest::addColumn<QString>("path");
    for (const QString& path : tableSources())
        QTest::newRow(qPrintable(path.section(u'/', -1))) << path;
}

void TextTablesTest::sourceTableIsComplete() {
    QFETCH(QString, path);
    const QList<SourceMessage> messages = readTable(path);
    QVERIFY2(!messages.isEmpty(), qPrintable(path));

    QSet<QString> present;
    for (const SourceMessage& message : messages) {
        // Every message must be in the one context that compiledTableTranslatesEveryKey passes to
        // translate().
        QCOMPARE(message.context, QStringLiteral("Corvane"));
        // Unfinished entries are left out by lrelease; obsolete ones mean the key is no longer looked up.
        QVERIFY2(message.translationType.isEmpty(),
                 qPrintable(QStringLiteral("%1 is %2").arg(message.source, message.translationType)));
        // A key listed twice fails at its second appearance.
        QVERIFY2(!present.contains(message.source), qPrintable(QStringLiteral("%1 twice").arg(message.source)));
        present.insert(message.source);
    }
    const QSet<QString> expected = vocabularyKeys();
    // On failure both set differences are listed: keys missing from the file, and keys the
    // vocabulary does not know.
    QVERIFY2(present == expected,
             qPrintable(QStringLiteral("missing: %1; unknown: %2")
                            .arg((expected - present).values().join(u' '), (present - expected).values().join(u' '))));
}

void TextTablesTest::compiledTableTranslatesEveryKey_data() {
    QTest::addColumn<QString>("language");
    for (const QString& language : QtTextCatalog::shippedLanguages())
        QTest::newRow(qPrintable(language)) << language;
}

void TextTablesTest::compiledTableTranslatesEveryKey() {
    QFETCH(QString, language);
    QTranslator translator;
    // Loads the compiled table for the language by its file-name prefix plus the language code,
    // from the directory the catalog itself uses.
    QVERIFY(translator.load(QStringLiteral("corvane_") + language, QtTextCatalog::tableDirectory()));
    for (const auto& [key, isFormat] : vocabulary) {
        const QString text = translator.translate("Corvane", key);
        // An empty result is how QTranslator says the key is not there.
        QVERIFY2(!text.isEmpty(), key);
        // A translation equal to its key would be the key copied into the table, not a text.
        QVERIFY2(text != QLatin1String(key), key);
        const int expectedPlaceholders = isFormat ? 1 : 0;
        // The exact count catches both a missing placeholder and an extra one, such as a stray %2.
        QVERIFY2(placeholderCount(text) == expectedPlaceholders, qPrintable(QStringLiteral("%1: %2").arg(key, text)));
        if (isFormat) {
            QVERIFY2(text.contains(QStringLiteral("%1")), key);
            // Substituting a sample argument proves that %1 is one QString::arg replaces.
            QVERIFY2(text.arg(QStringLiteral("ARG")).contains(QStringLiteral("ARG")), key);
        }
    }
}

void TextTablesTest::catalogFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << "de_DE"
                            << "menu.quit"
                            << "Beenden";
    // de_AT has no table of its own and gets the German one. fr_FR and C fall back to the English
    // one.
    QTest::newRow("Austrian German uses German") << "de_AT"
                                                 << "customDuration.cancel"
                                                 << "Abbrechen";
    QTest::newRow("English") << "en_GB"
                             << "menu.quit"
                             << "Quit";
    QTest::newRow("unshipped language falls back to English") << "fr_FR"
                                                              << "menu.quit"
                                                              << "Quit";
    QTest::newRow("C locale falls back to English") << "C"
                                                    << "customDuration.cancel"
                                                    << "Cancel";
}

void TextTablesTest::catalogFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QtTextCatalog catalog{QLocale(locale)};
    QCOMPARE(catalog.text(key), expected);
}

void TextTablesTest::shortcutsNameTheModifiersInTheLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("settings");
    QTest::newRow("German") << "de_DE"
                            << "Strg+,";
    QTest::newRow("English") << "en_US"
                             << "Ctrl+,";
}

void TextTablesTest::shortcutsNameTheModifiersInTheLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, settings);
    // The menus show a shortcut as Qt names it, from Qt's own tables, which the catalog loads with ours.
    const QtTextCatalog texts{QLocale(locale)};
    // texts is never read. Its construction alone must load Qt's tables, and it stays in scope
    // through this comparison.
    QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText), settings);
}

void TextTablesTest::missingKeyGivesTheKey() {
    const QtTextCatalog catalog{QLocale(QStringLiteral("de_DE"))};
    // An unknown key comes back unchanged.
    QCOMPARE(catalog.text(QStringLiteral("menu.doesNotExist")), QStringLiteral("menu.doesNotExist"));
    // format() puts its argument into the %1 of the German text.
    QCOMPARE(catalog.format(QStringLiteral("menu.about"), QStringLiteral("Corvane Website")),
             QStringLiteral("Über Corvane Website"));
    QCOMPARE(catalog.format(QStringLiteral("state.on.remaining"), QStringLiteral("9:59")),
             QStringLiteral("Wach: noch 9:59"));
}

void TextTablesTest::closedLidNoteNamesTheInstalledInstructions_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_GB";
    QTest::newRow("German") << "de_DE";
}

void TextTablesTest::closedLidNoteNamesTheInstalledInstructions() {
    // The note says where the instructions are, as this build installs them, and mentions sudo by name.
    QFETCH(QString, locale);
    const QtTextCatalog catalog{QLocale(locale)};
    const QString note = catalog.text(QStringLiteral("setting.closedLid.detail"));
    // CORVANE_DOC_DIR is the documentation folder this build installs into, so the text must match
    // the build's install layout.
    QVERIFY2(note.contains(QStringLiteral(CORVANE_DOC_DIR)), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("sudo")), qPrintable(note));
    QVERIFY2(!note.contains(u'@'), qPrintable(note));
}

QTEST_GUILESS_MAIN(TextTablesTest)
#include "TextTablesTest.moc"
