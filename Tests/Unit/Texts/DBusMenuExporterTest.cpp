/*
 * Exercises QtDBusMenuExporter against real QMenu objects. Each test builds a menu, wraps it in an
 * exporter and reads it back through layout, properties, revision, event and aboutToShow, as a
 * host would. The tests cover label conversion, separators and submenus, ids that follow their
 * actions, batched update signals, deferred click delivery, and how a host's opening and closing
 * reach the menu's own show and hide signals. The labels helper flattens one layout level into
 * strings, so a whole row can be compared at once.
 */
#include "QtDBusMenuExporter.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Covers direct children only. A separator has no label, so it becomes "---" and stays visible in
// the comparison.
QStringList labels(const DBusMenuLayoutItem& item) {
    QStringList found;
    for (const DBusMenuLayoutItem& child : item.children)
        found.append(child.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                         ? QStringLiteral("---")
                         : child.properties.value(QStringLiteral("label")).toString());
    return found;
}

} // namespace

/// The tray menu as a StatusNotifier host reads it over D-Bus.
class DBusMenuExporterTest : public QObject {
    Q_OBJECT
private slots:
    void labelsMarkTheMnemonicAsTheHostExpects_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // Qt's "&" mnemonic becomes "_" and "&&" becomes a literal "&". A literal "_" is doubled.
        // A trailing lone "&" still becomes "_".
        QTest::newRow("plain") << "Settings…"
                               << "Settings…";
        QTest::newRow("escaped ampersand") << "Tea && Cake"
                                           << "Tea & Cake";
        QTest::newRow("mnemonic") << "&Quit"
                                  << "_Quit";
        QTest::newRow("underscore kept") << "snake_case"
                                         << "snake__case";
        QTest::newRow("trailing ampersand") << "Odd&"
                                            << "Odd_";
    }
    void labelsMarkTheMnemonicAsTheHostExpects() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QMenu menu;
        menu.addAction(text);
        // Id 0 asks for the root, and depth -1 for every level below it. The depth 1 check in the
        // next test shows that a positive depth limits the levels.
        const QtDBusMenuExporter exporter(&menu);
        QCOMPARE(labels(exporter.layout(0, -1)), QStringList{label});
    }

    void layoutShowsSeparatorsStatesAndSubmenus() {
        QMenu menu;
        QAction* state = menu.addAction(QStringLiteral("Sleep is allowed"));
        state->setEnabled(false);
        menu.addSeparator();
        QMenu* start = menu.addMenu(QStringLiteral("Keep Awake"));
        start->addAction(QStringLiteral("Until Stopped"));
        QAction* hidden = menu.addAction(QStringLiteral("Hidden"));
        hidden->setVisible(false);
        const QtDBusMenuExporter exporter(&menu);

        const DBusMenuLayoutItem root = exporter.layout(0, -1);
        // A hidden action is still exported, with visible set to false, not left out.
        QCOMPARE(labels(root), (QStringList{"Sleep is allowed", "---", "Keep Awake", "Hidden"}));
        QCOMPARE(root.children.at(0).properties.value(QStringLiteral("enabled")), QVariant(false));
        QCOMPARE(root.children.at(2).properties.value(QStringLiteral("children-display")),
                 QVariant(QStringLiteral("submenu")));
        QCOMPARE(labels(root.children.at(2)), QStringList{"Until Stopped"});
        QCOMPARE(root.children.at(3).properties.value(QStringLiteral("visible")), QVariant(false));
        // One level only: the submenu's entry without its children; asked by its id: the submenu alone.
        QVERIFY(exporter.layout(0, 1).children.at(2).children.isEmpty());
        // Asking by the submenu's own id gives the submenu as the root of the reply.
        QCOMPARE(labels(exporter.layout(root.children.at(2).id, -1)), QStringList{"Until Stopped"});
    }

    void idsStayWithTheirActionsThroughChanges() {
        QMenu menu;
        QAction* stop = menu.addAction(QStringLiteral("Stop"));
        QAction* quit = menu.addAction(QStringLiteral("Quit"));
        const QtDBusMenuExporter exporter(&menu);
        const DBusMenuLayoutItem before = exporter.layout(0, -1);
        menu.removeAction(stop);
        // addAction appends "Keep Awake", and insertAction then moves it before "Quit". "Stop" is
        // reinserted between them.
        menu.insertAction(quit, menu.addAction(QStringLiteral("Keep Awake")));
        menu.insertAction(quit, stop);
        const DBusMenuLayoutItem after = exporter.layout(0, -1);
        QCOMPARE(labels(after), (QStringList{"Keep Awake", "Stop", "Quit"}));
        // Ids follow the actions, not their positions, and the newly added action gets an id
        // neither old entry had.
        QCOMPARE(after.children.at(1).id, before.children.at(0).id);
        QCOMPARE(after.children.at(2).id, before.children.at(1).id);
        QVERIFY(after.children.at(0).id != before.children.at(0).id);
        QVERIFY(after.children.at(0).id != before.children.at(1).id);
    }

    void manyChangesAreAnnouncedOnce() {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("One"));
        QtDBusMenuExporter exporter(&menu);
        QSignalSpy updates(&exporter, &QtDBusMenuExporter::layoutUpdated);
        const uint revision = exporter.revision();
        first->setText(QStringLiteral("Uno"));
        menu.addAction(QStringLiteral("Two"));
        menu.addAction(QStringLiteral("Three"));
        // Nothing is announced while the changes are made. QTRY_COMPARE runs the event loop until
        // the single batched signal arrives.
        QVERIFY(updates.isEmpty());
        QTRY_COMPARE(updates.size(), 1);
        QVERIFY(exporter.revision() > revision);
        // The signal carries the new revision.
        QCOMPARE(updates.constFirst().at(0).toUInt(), exporter.revision());
    }

    void clicksTriggerEnabledActionsAfterTheCall_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("triggers");
        QTest::newRow("clicked") << true << "clicked" << 1;
        QTest::newRow("disabled") << false << "clicked" << 0;
        QTest::newRow("hovered") << true << "hovered" << 0;
    }
    void clicksTriggerEnabledActionsAfterTheCall() {
        QFETCH(bool, enabled);
        QFETCH(QString, event);
        QFETCH(int, triggers);
        QMenu menu;
        QAction* action = menu.addAction(QStringLiteral("Stop"));
        action->setEnabled(enabled);
        QtDBusMenuExporter exporter(&menu);
        int triggered = 0;
        connect(action, &QAction::triggered, this, [&triggered] { ++triggered; });
        exporter.event(exporter.layout(0, -1).children.at(0).id, event);
        // event() does not trigger the action while the host's call is still running. Processing
        // events delivers it, but only for an enabled action and the "clicked" event.
        QCOMPARE(triggered, 0);
        QCoreApplication::processEvents();
        QCOMPARE(triggered, triggers);
    }

    // A host shows the menu itself: what it calls and sends must reach whoever follows the menu's opening and
    // closing (the countdown runs every second only while the menu is open), once per opening.
    void hostOpeningAndClosingIsTheMenus_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("AboutToShow, then closed")
            << QStringList{"AboutToShow 0", "closed 0"} << QStringList{"show", "hide"};
        QTest::newRow("AboutToShow and opened are one opening")
            << QStringList{"AboutToShow 0", "opened 0", "closed 0"} << QStringList{"show", "hide"};
        QTest::newRow("opened alone") << QStringList{"opened 0", "closed 0", "opened 0"}
                                      << QStringList{"show", "hide", "show"};
        QTest::newRow("closed without opening") << QStringList{"closed 0"} << QStringList{};
        QTest::newRow("a submenu is not the menu")
            << QStringList{"AboutToShow 1", "opened 1", "closed 1"} << QStringList{};
    }
    void hostOpeningAndClosingIsTheMenus() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        QMenu menu;
        menu.addMenu(QStringLiteral("Keep Awake"))->addAction(QStringLiteral("Until Stopped"));
        QtDBusMenuExporter exporter(&menu);
        // The submenu's id is taken from the layout, because steps write it as "1", not as a real
        // id.
        const int submenu = exporter.layout(0, -1).children.at(0).id;
        QStringList heard;
        connect(&menu, &QMenu::aboutToShow, this, [&heard] { heard.append(QStringLiteral("show")); });
        connect(&menu, &QMenu::aboutToHide, this, [&heard] { heard.append(QStringLiteral("hide")); });
        for (const QString& step : std::as_const(steps)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const int id = parts.at(1) == QLatin1String("0") ? 0 : submenu;
            // AboutToShow is its own call. Every other step is passed to event() by name.
            if (parts.at(0) == QLatin1String("AboutToShow"))
                exporter.aboutToShow(id);
            else
                exporter.event(id, parts.at(0));
        }
        QCOMPARE(heard, seen);
    }

    void idsOfActionsThatAreGoneReadAsEmpty() {
        QMenu menu;
        // The action is parented to the menu, and deleting it also takes it out of the menu. Its
        // id is read first.
        auto* action = new QAction(QStringLiteral("Gone"), &menu);
        menu.addAction(action);
        QtDBusMenuExporter exporter(&menu);
        const int id = exporter.layout(0, -1).children.at(0).id;
        delete action;
        // A gone id gives no properties and no children.
        QVERIFY(exporter.properties({id}).isEmpty());
        QVERIFY(exporter.layout(id, -1).children.isEmpty());
        // Processing events lets any deferred trigger for the gone id run, so it must not touch
        // the deleted action.
        exporter.event(id, QStringLiteral("clicked"));
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(DBusMenuExporterTest)
#include "DBusMenuExporterTest.moc"
