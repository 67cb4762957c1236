/*
 * Drives a QtDBusMenuExporter over a real QMenu with the calls a StatusNotifier host makes, and
 * checks ids, labels, properties, refusals and the signals that come back. Every call returns a
 * DBusMenuAnswer that holds either the value or a DBusMenuRefusal, which the value and refusal
 * helpers unpack. Most tests build the TrayMenu and read the whole layout first to learn the ids.
 * They then change the QMenu or send host events. Click handling is checked only after the event
 * loop runs, because triggering is expected to happen after the exporter's call has returned.
 */
#include "QtDBusMenuExporter.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Unwraps a successful answer. A refusal aborts the whole test run through qFatal, with its
// message, so a test that expects a value never goes on after a refusal.
template <typename T> T value(const DBusMenuAnswer<T>& answer) {
    if (const auto* refusal = std::get_if<DBusMenuRefusal>(&answer))
        qFatal("refused: %s", qPrintable(refusal->message));
    return std::get<T>(answer);
}

// Gives the refusal's D-Bus error name, or an empty QString when the answer is a value, so a
// success compares equal to the empty error in data rows.
template <typename T> QString refusal(const DBusMenuAnswer<T>& answer) {
    const auto* refused = std::get_if<DBusMenuRefusal>(&answer);
    return refused ? refused->name : QString();
}

// Parent id 0 with depth -1 asks for the root and every level beneath it.
DBusMenuLayoutItem wholeLayout(QtDBusMenuExporter& exporter) {
    return value(exporter.layout(0, -1));
}

// Looks only at the direct children of item: "---" for a separator, otherwise the exported label.
// A submenu's own entries need a call on that child.
QStringList labels(const DBusMenuLayoutItem& item) {
    QStringList found;
    for (const DBusMenuLayoutItem& child : item.children)
        found.append(child.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                         ? QStringLiteral("---")
                         : child.properties.value(QStringLiteral("label")).toString());
    return found;
}

// Keeps the order of the answer, so tests can check that properties answers in the order the ids
// were asked.
QList<int> ids(const QList<DBusMenuItemProperties>& entries) {
    QList<int> found;
    for (const DBusMenuItemProperties& entry : entries)
        found.append(entry.id);
    return found;
}

// The error names a refusal is expected to carry: for ids the menu does not show, for properties
// an entry does not have, and for requests larger than the menu.
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString unknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString limitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

// The tray menu's shape: a state line, a separator, a submenu of two durations, and Quit. Ids in layout order:
// 1 state, 2 separator, 3 submenu, 4 and 5 its entries, 6 Quit.
struct TrayMenu {
    QMenu menu;
    QAction* state = nullptr;
    QMenu* start = nullptr;
    QAction* untilStopped = nullptr;
    QAction* quit = nullptr;
    // With the root as id 0, this fixture's entries get ids 1 to 6, as listed above. The data rows
    // of the property and limit tests rely on these numbers.
    TrayMenu() {
        state = menu.addAction(QStringLiteral("Sleep is allowed"));
        state->setEnabled(false);
        menu.addSeparator();
        start = menu.addMenu(QStringLiteral("Keep Awake"));
        untilStopped = start->addAction(QStringLiteral("Until Stopped"));
        start->addAction(QStringLiteral("30 Minutes"));
        quit = menu.addAction(QStringLiteral("Quit"));
    }
};

} // namespace

/// The tray menu as a StatusNotifier host reads and drives it over D-Bus.
class DBusMenuExporterTest : public QObject {
    Q_OBJECT
private slots:
    // A lone '&' marks the mnemonic and becomes '_', "&&" collapses to '&', and a literal '_' is
    // doubled so the host does not take it for a mnemonic. A trailing '&' still becomes '_'.
    void labelsMarkTheMnemonicAsTheHostExpects_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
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
    // Each row builds a one-action menu, so the root's only child carries the label under test.
    void labelsMarkTheMnemonicAsTheHostExpects() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QMenu menu;
        menu.addAction(text);
        QtDBusMenuExporter exporter(&menu);
        QCOMPARE(labels(wholeLayout(exporter)), QStringList{label});
    }

    // libdbusmenu's hosts read the key names GDK gives them: punctuation in words; Control, Alt, Shift, Super.
    void shortcutsAreTheHostsKeyNames_data() {
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<DBusMenuShortcut>("exported");
        QTest::newRow("Ctrl+Q") << QKeySequence(QStringLiteral("Ctrl+Q"))
                                << DBusMenuShortcut{{QStringLiteral("Control"), QStringLiteral("q")}};
        QTest::newRow("Ctrl+,") << QKeySequence(QStringLiteral("Ctrl+,"))
                                << DBusMenuShortcut{{QStringLiteral("Control"), QStringLiteral("comma")}};
        QTest::newRow("Alt+Shift+F1") << QKeySequence(QStringLiteral("Alt+Shift+F1"))
                                      << DBusMenuShortcut{
                                             {QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("F1")}};
    }
    // The second action has no shortcut, which checks that the property is left out rather than
    // sent empty.
    void shortcutsAreTheHostsKeyNames() {
        QFETCH(QKeySequence, shortcut);
        QFETCH(DBusMenuShortcut, exported);
        QMenu menu;
        menu.addAction(QStringLiteral("Quit"))->setShortcut(shortcut);
        menu.addAction(QStringLiteral("About"));
        QtDBusMenuExporter exporter(&menu);
        const DBusMenuLayoutItem root = wholeLayout(exporter);
        // A shortcut is exported as a DBusMenuShortcut, a list of chords. For example, Ctrl+Q
        // becomes the single chord Control, q, and Alt+Shift+F1 becomes Alt, Shift, F1.
        QCOMPARE(root.children.at(0).properties.value(QStringLiteral("shortcut")).value<DBusMenuShortcut>(), exported);
        QVERIFY(!root.children.at(1).properties.contains(QStringLiteral("shortcut")));
    }

    void layoutShowsSeparatorsStatesAndSubmenus() {
        TrayMenu tray;
        // The hidden action comes after Quit. It is still listed, as the fifth child, and carries
        // visible false rather than being dropped.
        QAction* hidden = tray.menu.addAction(QStringLiteral("Hidden"));
        hidden->setVisible(false);
        QtDBusMenuExporter exporter(&tray.menu);

        const DBusMenuLayoutItem root = wholeLayout(exporter);
        QCOMPARE(labels(root), (QStringList{"Sleep is allowed", "---", "Keep Awake", "Quit", "Hidden"}));
        QCOMPARE(root.children.at(0).properties.value(QStringLiteral("enabled")), QVariant(false));
        QCOMPARE(root.children.at(2).properties.value(QStringLiteral("children-display")),
                 QVariant(QStringLiteral("submenu")));
        QCOMPARE(labels(root.children.at(2)), (QStringList{"Until Stopped", "30 Minutes"}));
        QCOMPARE(root.children.at(4).properties.value(QStringLiteral("visible")), QVariant(false));
        // One level only: the submenu's entry without its children; asked by its id: the submenu alone.
        QVERIFY(value(exporter.layout(0, 1)).children.at(2).children.isEmpty());
        // Asking by the submenu's own id returns the submenu as the root of the answer, with its
        // two entries as children.
        QCOMPARE(labels(value(exporter.layout(root.children.at(2).id, -1))),
                 (QStringList{"Until Stopped", "30 Minutes"}));
        // Only the properties asked for.
        const DBusMenuLayoutItem labelsOnly = value(exporter.layout(0, -1, {QStringLiteral("label")}));
        // With a name filter, only "label" is sent. The separator has no label, so it gets no
        // properties at all.
        QCOMPARE(labelsOnly.children.at(0).properties.keys(), QStringList{"label"});
        QVERIFY(labelsOnly.children.at(1).properties.isEmpty());
    }

    // Stop is taken out and put back after a new action. It must keep its old id, and Keep Awake
    // must get an id that neither earlier entry had.
    void idsStayWithTheirActionsThroughChanges() {
        QMenu menu;
        QAction* stop = menu.addAction(QStringLiteral("Stop"));
        QAction* quit = menu.addAction(QStringLiteral("Quit"));
        QtDBusMenuExporter exporter(&menu);
        const DBusMenuLayoutItem before = wholeLayout(exporter);
        menu.removeAction(stop);
        menu.insertAction(quit, menu.addAction(QStringLiteral("Keep Awake")));
        menu.insertAction(quit, stop);
        const DBusMenuLayoutItem after = wholeLayout(exporter);
        QCOMPARE(labels(after), (QStringList{"Keep Awake", "Stop", "Quit"}));
        QCOMPARE(after.children.at(1).id, before.children.at(0).id);
        QCOMPARE(after.children.at(2).id, before.children.at(1).id);
        QVERIFY(after.children.at(0).id != before.children.at(0).id);
        QVERIFY(after.children.at(0).id != before.children.at(1).id);
    }

    // Three edits in a row must produce exactly one layoutUpdated once the event loop runs. That
    // signal carries the new revision, which must be higher than the revision before the edits.
    void manyChangesAreAnnouncedOnce() {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("One"));
        QtDBusMenuExporter exporter(&menu);
        QSignalSpy updates(&exporter, &QtDBusMenuExporter::layoutUpdated);
        const uint revision = exporter.revision();
        first->setText(QStringLiteral("Uno"));
        menu.addAction(QStringLiteral("Two"));
        menu.addAction(QStringLiteral("Three"));
        // Nothing is emitted during the edits themselves; the announcement waits for the event
        // loop.
        QVERIFY(updates.isEmpty());
        QTRY_COMPARE(updates.size(), 1);
        QVERIFY(exporter.revision() > revision);
        // The signal's first argument is the revision the host should now see.
        QCOMPARE(updates.constFirst().at(0).toUInt(), exporter.revision());
    }

    // Only a click on an enabled action triggers it. A click on a disabled action, or a "hovered"
    // event, is accepted but triggers nothing.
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
        // The event call answers with a bool even in the rows where nothing is triggered.
        QVERIFY(std::holds_alternative<bool>(exporter.event(wholeLayout(exporter).children.at(0).id, event)));
        // The trigger must not run inside the call. It runs on the next pass of the event loop,
        // which the processEvents below provides.
        QCOMPARE(triggered, 0);
        QCoreApplication::processEvents();
        QCOMPARE(triggered, triggers);
    }

    // The tray keeps an action that leaves the menu alive for its return; a host that still holds its id must not
    // reach it: after a start took "Until Stopped" away, a click on its id must not turn the session into another.
    void entriesTheMenuNoLongerShowsAreUnknown() {
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        const DBusMenuLayoutItem root = wholeLayout(exporter);
        const int submenu = root.children.at(2).id;
        const int untilStopped = root.children.at(2).children.at(0).id;
        int triggered = 0;
        connect(tray.untilStopped, &QAction::triggered, this, [&triggered] { ++triggered; });
        // Only the submenu's action leaves the top menu. tray.start and its actions stay alive, so
        // the exporter must judge an id by what the menu shows, not by whether the object still
        // exists.
        tray.menu.removeAction(tray.start->menuAction());

        QCOMPARE(refusal(exporter.event(untilStopped, QStringLiteral("clicked"))), invalidArgs);
        QCOMPARE(refusal(exporter.events({{untilStopped, QStringLiteral("clicked"), {}, 0}})), invalidArgs);
        QCoreApplication::processEvents();
        QCOMPARE(triggered, 0);
        QCOMPARE(refusal(exporter.property(untilStopped, QStringLiteral("label"))), invalidArgs);
        QCOMPARE(refusal(exporter.layout(submenu, -1)), invalidArgs);
        QCOMPARE(refusal(exporter.aboutToShow(submenu)), invalidArgs);
        // properties skips the id the menu no longer shows and answers for the rest, unlike the
        // single-id calls above, which refuse.
        QCOMPARE(ids(value(exporter.properties({untilStopped, 6}))), QList<int>{6});
        // Back in the menu, the same id reaches it again.
        tray.menu.insertAction(tray.quit, tray.start->menuAction());
        QVERIFY(std::holds_alternative<bool>(exporter.event(untilStopped, QStringLiteral("clicked"))));
        QCoreApplication::processEvents();
        QCOMPARE(triggered, 1);
    }

    void propertiesAreAnsweredOrRefusedByName_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("error");
        // Id 0 is the root: it carries children-display but no label. An enabled entry, such as
        // Quit at id 6, sends no enabled property, so asking for it is refused as unknown.
        QTest::newRow("the menu's own") << 0 << "children-display" << QVariant(QStringLiteral("submenu")) << "";
        QTest::newRow("the menu has no label") << 0 << "label" << QVariant() << unknownProperty;
        QTest::newRow("a label") << 6 << "label" << QVariant(QStringLiteral("Quit")) << "";
        QTest::newRow("a disabled line") << 1 << "enabled" << QVariant(false) << "";
        QTest::newRow("enabled is not sent") << 6 << "enabled" << QVariant() << unknownProperty;
        QTest::newRow("a separator's type") << 2 << "type" << QVariant(QStringLiteral("separator")) << "";
        QTest::newRow("no such id") << 99 << "label" << QVariant() << invalidArgs;
        QTest::newRow("negative id") << -1 << "label" << QVariant() << invalidArgs;
    }
    void propertiesAreAnsweredOrRefusedByName() {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        QFETCH(QString, error);
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        // The layout is read first, as a host would do, before properties are asked for by id.
        wholeLayout(exporter);
        const DBusMenuAnswer<QVariant> answer = exporter.property(id, name);
        QCOMPARE(refusal(answer), error);
        if (error.isEmpty())
            QCOMPARE(std::get<QVariant>(answer), expected);
    }

    void anEmptyGroupMeansEveryEntry() {
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        // An empty id list answers for the root and all six entries, in id order.
        QCOMPARE(ids(value(exporter.properties({}))), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        // Asked by id, in the order asked.
        QCOMPARE(ids(value(exporter.properties({6, 1}))), (QList<int>{6, 1}));
    }

    // Nothing a caller sends makes an answer larger than the menu: a list longer than the menu has entries (or
    // than any entry has properties) is refused at once, whatever its length.
    void requestsLargerThanTheMenuAreRefused_data() {
        // length is the number of ids, events or property names; in depth rows it is the depth
        // itself. TrayMenu has 7 entries counting the root, so 7 passes and 8 is refused. 64 names
        // pass and 65 are refused. Depth -1 and any depth from 0 up are accepted, but -2 is
        // refused.
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("properties of every entry") << "GetGroupProperties" << 7 << "";
        QTest::newRow("properties of one entry more") << "GetGroupProperties" << 8 << limitsExceeded;
        QTest::newRow("properties of 3,000,000 entries") << "GetGroupProperties" << 3'000'000 << limitsExceeded;
        QTest::newRow("events for every entry") << "EventGroup" << 7 << "";
        QTest::newRow("events for one entry more") << "EventGroup" << 8 << limitsExceeded;
        QTest::newRow("showing every entry") << "AboutToShowGroup" << 7 << "";
        QTest::newRow("showing one entry more") << "AboutToShowGroup" << 8 << limitsExceeded;
        QTest::newRow("64 property names") << "names" << 64 << "";
        QTest::newRow("65 property names") << "names" << 65 << limitsExceeded;
        QTest::newRow("a layout of any depth") << "depth" << 1'000'000 << "";
        QTest::newRow("a depth below -1") << "depth" << -2 << invalidArgs;
    }
    void requestsLargerThanTheMenuAreRefused() {
        QFETCH(QString, request);
        QFETCH(int, length);
        QFETCH(QString, error);
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        // Only depth rows can be negative, and max keeps the list size at zero for them. Ids cycle
        // through 0 to 6, so every id exists and only the count can cause a refusal. For example,
        // length 8 gives 0, 1, 2, 3, 4, 5, 6, 0, and the repeated 0 still counts toward the limit.
        QList<int> entries(std::max(length, 0));
        for (int index = 0; index < entries.size(); ++index)
            entries[index] = index % 7;
        if (request == QLatin1String("GetGroupProperties")) {
            QCOMPARE(refusal(exporter.properties(entries)), error);
        } else if (request == QLatin1String("EventGroup")) {
            QList<DBusMenuEvent> events;
            for (const int id : std::as_const(entries))
                events.append({id, QStringLiteral("hovered"), {}, 0});
            QCOMPARE(refusal(exporter.events(events)), error);
        } else if (request == QLatin1String("AboutToShowGroup")) {
            QCOMPARE(refusal(exporter.aboutToShowGroup(entries)), error);
        } else if (request == QLatin1String("names")) {
            // The same name repeated still counts toward the limit of 64, for both the layout and
            // the properties calls.
            QStringList names(length, QStringLiteral("label"));
            QCOMPARE(refusal(exporter.layout(0, -1, names)), error);
            QCOMPARE(refusal(exporter.properties({}, names)), error);
        } else {
            // Depth rows go to layout, with length passed as the depth.
            QCOMPARE(refusal(exporter.layout(0, length)), error);
        }
    }

    // A group that mixes a known and an unknown id succeeds: it triggers Quit and returns the
    // unknown id. A group made only of unknown ids is refused, and an empty group returns an empty
    // list.
    void eventGroupsNameTheIdsTheMenuDoesNotShow() {
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        int quits = 0;
        connect(tray.quit, &QAction::triggered, this, [&quits] { ++quits; });
        const QList<DBusMenuEvent> mixed{{6, QStringLiteral("clicked"), {}, 0}, {42, QStringLiteral("clicked"), {}, 0}};
        QCOMPARE(value(exporter.events(mixed)), QList<int>{42});
        QCOMPARE(refusal(exporter.events({{42, QStringLiteral("clicked"), {}, 0}})), invalidArgs);
        QCOMPARE(value(exporter.events({})), QList<int>{});
        QCoreApplication::processEvents();
        QCOMPARE(quits, 1);
    }

    // A host asks before it shows a menu whether it must read the layout again: yes when anything changed since it
    // last read it, the line retitled for this very showing included.
    void aboutToShowTellsWhetherTheHostMustReadAgain() {
        TrayMenu tray;
        QtDBusMenuExporter exporter(&tray.menu);
        // Before the host has read any layout, it must read: the answer is true.
        QCOMPARE(value(exporter.aboutToShow(0)), true);
        wholeLayout(exporter);
        QCOMPARE(value(exporter.aboutToShow(0)), false);
        // Id 3 is the submenu, which the whole-layout read above also covered.
        QCOMPARE(value(exporter.aboutToShow(3)), false);
        tray.quit->setText(QStringLiteral("Quit Now"));
        // Any change since the last read, here Quit's new text, makes the answer true again.
        QCOMPARE(value(exporter.aboutToShow(0)), true);
        // Reading the submenu alone does not read the menu.
        value(exporter.layout(3, -1));
        // Reading layout(3) brings only the submenu up to date; the root still needs a read.
        QCOMPARE(value(exporter.aboutToShow(3)), false);
        QCOMPARE(value(exporter.aboutToShow(0)), true);
        wholeLayout(exporter);

        QString line = QStringLiteral("Keeping awake: 9:59 left");
        // The slot retitles the state line each time the QMenu emits aboutToShow. That change must
        // count before the exporter gives its answer.
        connect(&tray.menu, &QMenu::aboutToShow, this, [&] { tray.state->setText(line); });
        QCOMPARE(value(exporter.aboutToShow(0)), true);
        wholeLayout(exporter);
        // Setting the same text again is no change, so the host need not read.
        QCOMPARE(value(exporter.aboutToShow(0)), false);
        // Known ids that need no read leave updatesNeeded empty, and the unknown 99 is listed in
        // idErrors instead of the whole call being refused.
        const DBusMenuShowAnswer group = value(exporter.aboutToShowGroup({0, 3, 99}));
        QCOMPARE(group.updatesNeeded, QList<int>{});
        QCOMPARE(group.idErrors, QList<int>{99});
        line = QStringLiteral("Keeping awake: 9:58 left");
        // A new line makes the next showing retitle the state line, so the root needs a read
        // again.
        QCOMPARE(value(exporter.aboutToShowGroup({0})).updatesNeeded, QList<int>{0});
    }

    // A host shows the menu itself: what it calls and sends must reach whoever follows the menu's opening and
    // closing (the countdown runs every second only while the menu is open). The menu is open while some host that
    // said "opened" has not said "closed" nor left the bus; a bare AboutToShow (libdbusmenu-gtk sends no "opened" for
    // the menu itself, nor ever "closed") brings it up to date and closes it again at once.
    void hostOpeningAndClosingIsTheMenus_data() {
        // Each step is "AboutToShow id", "opened id host", "closed id host", "gone host" or
        // "destroyed". The seen column lists the QMenu's aboutToShow and aboutToHide signals, as
        // "show" and "hide", in order.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("AboutToShow alone") << QStringList{"AboutToShow 0"} << QStringList{"show", "hide"};
        QTest::newRow("GNOME: opened, AboutToShow, closed")
            << QStringList{"opened 0 a", "AboutToShow 0", "closed 0 a"} << QStringList{"show", "hide"};
        QTest::newRow("Plasma: AboutToShow, opened, closed")
            << QStringList{"AboutToShow 0", "opened 0 a", "closed 0 a"} << QStringList{"show", "hide", "show", "hide"};
        QTest::newRow("opened twice is one opening")
            << QStringList{"opened 0 a", "opened 0 a", "closed 0 a"} << QStringList{"show", "hide"};
        QTest::newRow("closed without opening") << QStringList{"closed 0 a"} << QStringList{};
        QTest::newRow("a submenu is not the menu")
            << QStringList{"AboutToShow 3", "opened 3 a", "closed 3 a"} << QStringList{};
        QTest::newRow("open while any host has it open")
            << QStringList{"opened 0 a", "opened 0 b", "closed 0 a", "closed 0 b"} << QStringList{"show", "hide"};
        QTest::newRow("a host that leaves the bus closes it")
            << QStringList{"opened 0 a", "gone a", "opened 0 b"} << QStringList{"show", "hide", "show"};
        QTest::newRow("another host leaving does not") << QStringList{"opened 0 a", "gone b"} << QStringList{"show"};
        QTest::newRow("the exporter going away closes it")
            << QStringList{"opened 0 a", "destroyed"} << QStringList{"show", "hide"};
    }
    void hostOpeningAndClosingIsTheMenus() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        TrayMenu tray;
        QStringList heard;
        connect(&tray.menu, &QMenu::aboutToShow, this, [&heard] { heard.append(QStringLiteral("show")); });
        connect(&tray.menu, &QMenu::aboutToHide, this, [&heard] { heard.append(QStringLiteral("hide")); });
        // The exporter is held in a unique_ptr so that a "destroyed" step can delete it in the
        // middle of a row.
        auto exporter = std::make_unique<QtDBusMenuExporter>(&tray.menu);
        wholeLayout(*exporter);
        for (const QString& step : std::as_const(steps)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            if (parts.at(0) == QLatin1String("AboutToShow"))
                QVERIFY(std::holds_alternative<bool>(exporter->aboutToShow(parts.at(1).toInt())));
            else if (parts.at(0) == QLatin1String("gone"))
                exporter->hostGone(parts.at(1));
            else if (parts.at(0) == QLatin1String("destroyed"))
                exporter.reset();
            else
                QVERIFY(std::holds_alternative<bool>(exporter->event(parts.at(1).toInt(), parts.at(0), parts.at(2))));
        }
        // The exporter is reset only after the comparison, so a hide its destruction may emit is
        // not counted in rows that leave the menu open.
        QCOMPARE(heard, seen);
        exporter.reset();
    }
};

QTEST_MAIN(DBusMenuExporterTest)
#include "DBusMenuExporterTest.moc"
