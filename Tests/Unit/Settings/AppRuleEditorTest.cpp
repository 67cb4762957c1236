/*
 * Tests the list of applications that can be added as watch rules, and the rule editor of the
 * preferences window. appCandidates turns running applications and existing rules into a sorted,
 * filtered list. The window shows one row per rule: a name label, a condition popup and a remove
 * button, each control holding its row index in a "tag" property. Tests build a
 * SettingsWindowFixture, store rules and fake running applications or chooser results, then open
 * the window. They act through its controls and check the stored rules, the save count and the
 * rows. Text keys stand in for translated texts unless a test inserts a text.
 */
#include "AppCandidates.h"
#include "SettingsWindowFixture.h"

#include <QAbstractButton>
#include <QtTest>

// These types are registered so they can serve as QTest data-table columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<ApplicationBundle>)

namespace {

using F = SettingsWindowFixture;

// Reads the "tag" property of each row's child with the given object name. Every row must have
// such a child.
QList<int> tagsOf(const QList<QWidget*>& rows, const char* kind) {
    QList<int> tags;
    for (QWidget* row : rows)
        tags.append(row->findChild<QWidget*>(QString::fromLatin1(kind))->property("tag").toInt());
    return tags;
}

// The accessible name holds the full rule name, while the label's text may be elided.
QStringList namesOf(const QList<QWidget*>& rows) {
    QStringList names;
    for (QWidget* row : rows)
        names.append(row->findChild<QLabel*>(QStringLiteral("appRuleName"))->accessibleName());
    return names;
}

QStringList names(const QList<AppCandidate>& candidates) {
    QStringList found;
    for (const AppCandidate& candidate : candidates)
        found.append(candidate.name);
    return found;
}

// Three rules, with only the middle one watching for the frontmost application. The others use the
// helper's default condition, which the rows show as the first popup entry.
QList<AppWatchRule> threeRules() {
    return {F::rule(QStringLiteral("org.gnome.Rhythmbox3"), QStringLiteral("Rhythmbox")),
            F::rule(QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), AppWatchCondition::frontmost),
            F::rule(QStringLiteral("vlc"), QStringLiteral("VLC media player"))};
}

} // namespace

class AppRuleEditorTest : public QObject {
    Q_OBJECT
private slots:
    // The candidate list on its own.

    void candidatesAreSortedByNameIgnoringCase() {
        // Sorting ignores case, so "beta" lands between "Alpha" and "Gamma". The identifier stays
        // with its name.
        const QList<AppCandidate> sorted = appCandidates({F::regular(QStringLiteral("b"), QStringLiteral("beta")),
                                                          F::regular(QStringLiteral("a"), QStringLiteral("Alpha")),
                                                          F::regular(QStringLiteral("g"), QStringLiteral("Gamma"))},
                                                         {});
        QCOMPARE(names(sorted), QStringList({"Alpha", "beta", "Gamma"}));
        QCOMPARE(sorted.first().bundleIdentifier, QStringLiteral("a"));
    }

    void candidatesLeaveOutWhatCannotBeAdded() {
        // Several kinds of entry are left out. A second entry with an identifier already seen is
        // dropped. So are applications that are not regular, an empty identifier and an empty
        // name. Identifiers that already have a rule are dropped too, even when written in another
        // Unicode normalization form. Only the first text editor entry is left.
        const QList<RunningApplication> running{
            F::regular(QStringLiteral("org.gnome.gedit"), QStringLiteral("Text Editor")),
            F::regular(QStringLiteral("org.gnome.gedit"), QStringLiteral("gedit (second window)")),
            {QStringLiteral("com.quenmoor.CorvaneWebsite"), QStringLiteral("Corvane Website"),
             ActivationPolicy::accessory},
            {QStringLiteral("tracker-miner"), QStringLiteral("Tracker"), ActivationPolicy::prohibited},
            F::regular(QString(), QStringLiteral("No identifier")),
            F::regular(QStringLiteral("nameless"), QString()),
            F::regular(QStringLiteral("vlc"), QStringLiteral("VLC media player")),
            // Written decomposed; the rule below has it composed: the same identifier.
            F::regular(QStringLiteral("cafe\u0301"), QStringLiteral("Café")),
        };
        const QList<AppCandidate> candidates =
            appCandidates(running, {F::rule(QStringLiteral("vlc"), QStringLiteral("VLC")),
                                    F::rule(QStringLiteral("caf\u00e9"), QStringLiteral("Café"))});
        QCOMPARE(candidates, QList<AppCandidate>({{QStringLiteral("Text Editor"), QStringLiteral("org.gnome.gedit")}}));
        // Identifiers compare case-sensitively.
        QCOMPARE(appCandidates({F::regular(QStringLiteral("VLC"), QStringLiteral("VLC"))},
                               {F::rule(QStringLiteral("vlc"), QStringLiteral("VLC"))})
                     .size(),
                 1);
    }

    // The display name is used when present. Otherwise the location's file name is used without
    // its last extension; a path without an extension keeps the whole file name.
    void chosenApplicationName_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        QTest::newRow("its name") << QStringLiteral("Krita")
                                  << QStringLiteral("/usr/share/applications/org.kde.krita.desktop")
                                  << QStringLiteral("Krita");
        QTest::newRow("no name") << QString() << QStringLiteral("/usr/share/applications/org.kde.krita.desktop")
                                 << QStringLiteral("org.kde.krita");
        QTest::newRow("no extension") << QString() << QStringLiteral("/opt/tool") << QStringLiteral("tool");
    }
    void chosenApplicationName() {
        QFETCH(QString, displayName);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        QCOMPARE(::chosenApplicationName({QStringLiteral("id"), displayName}, location), expected);
    }

    // Rows.

    void noRulesShowTheNote() {
        // Without rules, the container shows the note at its minimum size of 400 by 120.
        F f;
        PreferencesWindowController& w = f.open();
        QVERIFY(f.rows().isEmpty());
        auto* note = w.appRulesScroll->widget()->findChild<QLabel*>(QStringLiteral("appRulesNone"));
        QVERIFY(note && note->isVisibleTo(w.window()));
        QCOMPARE(note->text(), QStringLiteral("setting.apps.none"));
        QCOMPARE(w.appRulesScroll->widget()->size(), QSize(400, 120));
    }

    // The height is the larger of 120 and 32 per row. Up to three rows it stays at 120; 4 rows
    // give 128 and 5 give 160.
    void containerHeight_data() {
        QTest::addColumn<int>("rules");
        QTest::addColumn<int>("height");
        QTest::newRow("1") << 1 << 120;
        QTest::newRow("3") << 3 << 120;
        QTest::newRow("4") << 4 << 128;
        QTest::newRow("5") << 5 << 160;
    }
    void containerHeight() {
        QFETCH(int, rules);
        QFETCH(int, height);
        F f;
        QList<AppWatchRule> list;
        for (int index = 0; index < rules; ++index)
            list.append(F::rule(QStringLiteral("app%1").arg(index), QStringLiteral("App %1").arg(index)));
        f.storeRules(list);
        PreferencesWindowController& w = f.open();
        QCOMPARE(f.rows().size(), rules);
        QCOMPARE(w.appRulesScroll->widget()->size(), QSize(400, height));
        QVERIFY(!w.appRulesScroll->widget()->findChild<QLabel*>(QStringLiteral("appRulesNone")));
    }

    void rowsShowTheirRules() {
        F f;
        QList<AppWatchRule> rules = threeRules();
        // The third name is made long enough to need eliding in the 205-pixel name column.
        rules[2].displayName = QStringLiteral("VLC media player with a name far too long to fit in its column");
        f.storeRules(rules);
        f.fake.texts.texts.insert(QStringLiteral("app.condition.frontmost"), QStringLiteral("while in front"));
        f.open();
        const QList<QWidget*> rows = f.rows();
        QCOMPARE(namesOf(rows), QStringList({"Rhythmbox", "Firefox ESR", rules[2].displayName}));
        // Tags match row indexes, so a handler can map a control back to its rule.
        QCOMPARE(tagsOf(rows, "appRuleCondition"), QList<int>({0, 1, 2}));
        QCOMPARE(tagsOf(rows, "appRuleRemove"), QList<int>({0, 1, 2}));
        for (QWidget* row : rows) {
            auto* name = row->findChild<QLabel*>(QStringLiteral("appRuleName"));
            auto* condition = row->findChild<QComboBox*>(QStringLiteral("appRuleCondition"));
            QCOMPARE(name->width(), 205);
            // The popup is at least 110 wide, and wider only when its contents need it.
            QCOMPARE(condition->width(), std::max(110, condition->sizeHint().width()));
            QCOMPARE(F::titles(condition), QStringList({"app.condition.running", "while in front"}));
            auto* remove = row->findChild<QAbstractButton*>(QStringLiteral("appRuleRemove"));
            QCOMPARE(remove->accessibleName(), QStringLiteral("setting.apps.remove"));
            QCOMPARE(remove->toolTip(), QStringLiteral("setting.apps.remove"));
        }
        // Keys stand in for the texts here: the short texts of the shipped languages keep the width of 110.
        QCOMPARE(rows.at(0)->findChild<QComboBox*>()->currentIndex(), 0);
        QCOMPARE(rows.at(1)->findChild<QComboBox*>()->currentIndex(), 1);
        // A long name is cut at its end, with the whole name for tooltips and screen readers.
        auto* longName = rows.at(2)->findChild<QLabel*>(QStringLiteral("appRuleName"));
        // Elided text ends with the ellipsis character and still fits inside the column.
        QVERIFY(longName->text().endsWith(QChar(0x2026)));
        QVERIFY(longName->text().startsWith(QStringLiteral("VLC media")));
        QVERIFY(longName->fontMetrics().horizontalAdvance(longName->text()) <= 205);
        QCOMPARE(longName->toolTip(), rules[2].displayName);
    }

    void rowsFitTheirArea_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("German") << QStringLiteral("de");
    }
    // The window is shown so layout runs with real sizes in each language. Four long names check
    // that no control spills past the viewport's right edge and that no control other than the
    // name is squeezed below its size hint.
    void rowsFitTheirArea() {
        QFETCH(QString, language);
        F f;
        f.storeRules({F::rule(QStringLiteral("a"), QStringLiteral("Rhythmbox")),
                      F::rule(QStringLiteral("b"), QStringLiteral("Firefox ESR")),
                      F::rule(QStringLiteral("c"), QStringLiteral("Visual Studio Code - Insiders")),
                      F::rule(QStringLiteral("d"), QStringLiteral("GNU Image Manipulation Program"))});
        PreferencesWindowController& w = f.openIn(language);
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QWidget* viewport = w.appRulesScroll->viewport();
        const QList<QWidget*> rows = w.appRulesScroll->widget()->findChildren<QWidget*>(QStringLiteral("appRuleRow"));
        QCOMPARE(rows.size(), 4);
        for (QWidget* row : rows) {
            auto* condition = row->findChild<QComboBox*>();
            QCOMPARE(condition->width(), std::max(110, condition->sizeHint().width()));
            for (QWidget* control : row->findChildren<QWidget*>()) {
                if (!control->isVisibleTo(row))
                    continue;
                // Each control whole inside the visible area, and as wide as it needs (names are elided instead).
                const QRect placed(control->mapTo(viewport, QPoint(0, 0)), control->size());
                QVERIFY2(placed.right() < viewport->width(), qPrintable(control->objectName()));
                if (control->objectName() != QLatin1String("appRuleName"))
                    QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(control->objectName()));
            }
        }
    }

    // Removing a rule saves once and rebuilds the rows with tags renumbered from 0, so tags keep
    // matching rule indexes.
    void removingTheFirstOfThree() {
        F f;
        f.storeRules(threeRules());
        PreferencesWindowController& w = f.open();
        f.rows().first()->findChild<QAbstractButton*>(QStringLiteral("appRuleRemove"))->click();
        QCOMPARE(f.saves, 1);
        const QList<QWidget*> rows = f.rows();
        QCOMPARE(namesOf(rows), QStringList({"Firefox ESR", "VLC media player"}));
        QCOMPARE(tagsOf(rows, "appRuleRemove"), QList<int>({0, 1}));
        QCOMPARE(tagsOf(rows, "appRuleCondition"), QList<int>({0, 1}));
        QCOMPARE(f.storedRules(), threeRules().mid(1));
        // Two rows stay under the 120 minimum.
        QCOMPARE(w.appRulesScroll->widget()->height(), 120);
        // Once control is back in the event loop the old rows are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.appRulesScroll->widget()->findChildren<QAbstractButton*>().size(), 2);
    }

    // The only running application is already a rule, so the popup shows the no-candidates entry.
    // Removing that rule makes the application a candidate again at once and enables the add
    // button.
    void removedApplicationIsACandidateAgain() {
        F f;
        f.fake.workspace.running = {F::regular(QStringLiteral("vlc"), QStringLiteral("VLC media player"))};
        f.storeRules(threeRules());
        PreferencesWindowController& w = f.open();
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("setting.apps.noCandidates")});
        f.rows().last()->findChild<QAbstractButton*>(QStringLiteral("appRuleRemove"))->click();
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("VLC media player")});
        QVERIFY(w.addAppButton->isEnabled());
    }

    // Tags outside 0 to 2 are ignored by both the condition handler and the remove handler, and so
    // is a null sender. No rule changes and nothing is saved.
    void staleTagsChangeNothing_data() {
        QTest::addColumn<int>("tag");
        QTest::newRow("negative") << -1;
        QTest::newRow("one past the end") << 3;
        QTest::newRow("far past the end") << 70;
    }
    void staleTagsChangeNothing() {
        QFETCH(int, tag);
        F f;
        f.storeRules(threeRules());
        PreferencesWindowController& w = f.open();
        QComboBox* popup = f.rows().first()->findChild<QComboBox*>();
        popup->setProperty("tag", tag);
        popup->setCurrentIndex(1);
        w.appRuleConditionChanged(popup);
        QAbstractButton* remove = f.rows().first()->findChild<QAbstractButton*>(QStringLiteral("appRuleRemove"));
        remove->setProperty("tag", tag);
        w.removeAppRule(remove);
        w.removeAppRule(nullptr);
        QCOMPARE(w.appRules, threeRules());
        QCOMPARE(f.saves, 0);
    }

    void switchingACondition() {
        F f;
        f.storeRules(threeRules());
        f.open();
        const QList<QWidget*> rows = f.rows();
        auto* popup = rows.at(2)->findChild<QComboBox*>();
        popup->setCurrentIndex(1);
        // QComboBox emits activated only on user interaction, not on setCurrentIndex from code, so
        // the test emits it by hand. Each change saves once.
        emit popup->activated(1);
        QCOMPARE(f.storedRules().at(2).condition, AppWatchCondition::frontmost);
        QCOMPARE(f.saves, 1);
        popup->setCurrentIndex(0);
        emit popup->activated(0);
        QCOMPARE(f.storedRules().at(2).condition, AppWatchCondition::running);
        QCOMPARE(f.saves, 2);
        // Neither the rows nor the candidates were rebuilt.
        QCOMPARE(f.rows(), rows);
    }

    void frontmostRuleSaysWhereItCannotApply_data() {
        QTest::addColumn<bool>("frontmostKnown");
        QTest::newRow("desktop names its frontmost application") << true;
        QTest::newRow("desktop keeps it to itself") << false;
    }
    // Every row has a note widget. It is visible only on a frontmost rule when the desktop can't
    // name the frontmost application, and in that case its text also becomes the popup's
    // accessible description.
    void frontmostRuleSaysWhereItCannotApply() {
        QFETCH(bool, frontmostKnown);
        F f;
        f.fake.texts.texts.insert(QStringLiteral("setting.apps.frontmostUnknown"), QStringLiteral("Cannot apply"));
        f.fake.workspace.frontmostKnown = frontmostKnown;
        f.storeRules(threeRules());
        f.open();
        // The window is shown so that isVisible reports the note's own state.
        f.window().window()->show();
        const auto note = [&f](int row) {
            return f.rows().at(row)->findChild<QWidget*>(QStringLiteral("appRuleFrontmostUnknown"));
        };
        // Only the "while in front" rule of the three carries the note, and only where it cannot apply.
        for (int row = 0; row < 3; ++row) {
            const bool frontmost = f.storedRules().at(row).condition == AppWatchCondition::frontmost;
            QCOMPARE(note(row)->isVisible(), frontmost && !frontmostKnown);
            QCOMPARE(note(row)->accessibleName(), QStringLiteral("Cannot apply"));
            QCOMPARE(f.rows().at(row)->findChild<QComboBox*>()->accessibleDescription(),
                     frontmost && !frontmostKnown ? QStringLiteral("Cannot apply") : QString());
        }
        // Switching a rule to "while in front" shows the note at once; back to "while running" hides it.
        auto* popup = f.rows().at(2)->findChild<QComboBox*>();
        popup->setCurrentIndex(1);
        emit popup->activated(1);
        QCOMPARE(note(2)->isVisible(), !frontmostKnown);
        popup->setCurrentIndex(0);
        emit popup->activated(0);
        QVERIFY(!note(2)->isVisible());
    }

    // Candidates in the window.

    void candidatesInTheWindow() {
        // The duplicate identifier "a" keeps only its first name. Each entry carries its
        // identifier as item data, and the first entry is selected at the start.
        F f;
        f.fake.workspace.running = {F::regular(QStringLiteral("b"), QStringLiteral("beta")),
                                    F::regular(QStringLiteral("a"), QStringLiteral("Alpha")),
                                    F::regular(QStringLiteral("a"), QStringLiteral("Alpha (2)")),
                                    F::regular(QStringLiteral("g"), QStringLiteral("Gamma"))};
        PreferencesWindowController& w = f.open();
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList({"Alpha", "beta", "Gamma"}));
        QCOMPARE(w.appCandidatePopup->itemData(1).toString(), QStringLiteral("b"));
        QCOMPARE(w.appCandidatePopup->currentIndex(), 0);
        QVERIFY(w.addAppButton->isEnabled());

        // The add button without choosing adds the first; choosing another adds that one.
        w.addAppButton->click();
        w.appCandidatePopup->setCurrentIndex(1);
        w.addAppButton->click();
        QCOMPARE(f.saves, 2);
        QCOMPARE(f.storedRules(), QList<AppWatchRule>({F::rule(QStringLiteral("a"), QStringLiteral("Alpha")),
                                                       F::rule(QStringLiteral("g"), QStringLiteral("Gamma"))}));
        QCOMPARE(namesOf(f.rows()), QStringList({"Alpha", "Gamma"}));
        // Added applications leave the candidate list.
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("beta")});
    }

    // With no candidates, the placeholder has empty item data and the button is off. Calling the
    // add slot directly, with the placeholder selected or with no selection, still adds nothing.
    void noCandidatesLeft() {
        F f;
        f.fake.workspace.running = {F::regular(QStringLiteral("a"), QStringLiteral("Alpha"))};
        f.storeRules({F::rule(QStringLiteral("a"), QStringLiteral("Alpha"))});
        PreferencesWindowController& w = f.open();
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("setting.apps.noCandidates")});
        QCOMPARE(w.appCandidatePopup->itemData(0).toString(), QString());
        QVERIFY(!w.addAppButton->isEnabled());
        w.addSelectedApp();
        w.appCandidatePopup->setCurrentIndex(-1);
        w.addSelectedApp();
        QCOMPARE(w.appRules.size(), 1);
        QCOMPARE(f.saves, 0);
    }

    // The popup is filled when the window loads its values, not when the running list changes.
    void candidateListIsASnapshot() {
        F f;
        PreferencesWindowController& w = f.open();
        f.fake.workspace.running = {F::regular(QStringLiteral("a"), QStringLiteral("Alpha"))};
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("setting.apps.noCandidates")});
        w.reloadValues();
        QCOMPARE(F::titles(w.appCandidatePopup), QStringList{QStringLiteral("Alpha")});
    }

    // Equal names get their identifier in parentheses so the entries can be told apart. The stored
    // rule keeps the bare name.
    void twoApplicationsOfOneNameCanBeToldApart() {
        F f;
        f.fake.workspace.running = {F::regular(QStringLiteral("org.kde.kate"), QStringLiteral("Editor")),
                                    F::regular(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Editor"))};
        PreferencesWindowController& w = f.open();
        QCOMPARE(F::titles(w.appCandidatePopup),
                 QStringList({"Editor (org.kde.kate)", "Editor (org.gnome.TextEditor)"}));
        w.appCandidatePopup->setCurrentIndex(1);
        w.addAppButton->click();
        QCOMPARE(f.storedRules(),
                 QList<AppWatchRule>({F::rule(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Editor"))}));
    }

    // Choosing on disk.

    void choosingAnApplication_data() {
        // Each row gives the chooser's path, the bundle read from that path, and the name expected
        // in the new rule. The name is empty when nothing may be added: cancelled, not an
        // application, no identifier, or an identifier that already has a rule.
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<std::optional<ApplicationBundle>>("application");
        QTest::addColumn<QString>("expectedName");
        const QString path = QStringLiteral("/usr/share/applications/org.kde.krita.desktop");
        QTest::newRow("named") << std::optional<QString>(path)
                               << std::optional<ApplicationBundle>(
                                      {QStringLiteral("org.kde.krita"), QStringLiteral("Krita")})
                               << QStringLiteral("Krita");
        QTest::newRow("nameless") << std::optional<QString>(path)
                                  << std::optional<ApplicationBundle>({QStringLiteral("org.kde.krita"), QString()})
                                  << QStringLiteral("org.kde.krita");
        QTest::newRow("cancelled") << std::optional<QString>() << std::optional<ApplicationBundle>() << QString();
        QTest::newRow("not an application")
            << std::optional<QString>(path) << std::optional<ApplicationBundle>() << QString();
        QTest::newRow("no identifier") << std::optional<QString>(path)
                                       << std::optional<ApplicationBundle>({QString(), QStringLiteral("Krita")})
                                       << QString();
        QTest::newRow("already a rule") << std::optional<QString>(path)
                                        << std::optional<ApplicationBundle>(
                                               {QStringLiteral("vlc"), QStringLiteral("VLC")})
                                        << QString();
    }
    void choosingAnApplication() {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(std::optional<ApplicationBundle>, application);
        QFETCH(QString, expectedName);
        F f;
        f.storeRules({F::rule(QStringLiteral("vlc"), QStringLiteral("VLC media player"))});
        f.fake.alerts.chosenApplication = chosen;
        // Only a path with a bundle gets an entry in the fake workspace. A path without one is the
        // "not an application" case.
        if (chosen && application)
            f.fake.workspace.bundles.insert(*chosen, *application);
        f.fake.texts.texts.insert(QStringLiteral("setting.apps.choose.title"), QStringLiteral("Choose an Application"));
        PreferencesWindowController& w = f.open();
        w.chooseAppButton->click();
        QCOMPARE(f.fake.alerts.chooserRuns, 1);
        // None of the refusals shows an error alert.
        QVERIFY(f.fake.alerts.presentedErrors.isEmpty());
        if (expectedName.isEmpty()) {
            QCOMPARE(w.appRules.size(), 1);
            QCOMPARE(f.saves, 0);
            QCOMPARE(f.rows().size(), 1);
            return;
        }
        QCOMPARE(f.saves, 1);
        // The new rule is appended after the existing one, named as chosenApplicationName picks.
        QCOMPARE(f.storedRules().last(), F::rule(application->identifier, expectedName));
        QCOMPARE(namesOf(f.rows()), QStringList({"VLC media player", expectedName}));
    }
};

QTEST_MAIN(AppRuleEditorTest)
#include "AppRuleEditorTest.moc"
