/*
 * A Qt Test suite that checks the settings window's layout, sizes, scrolling, keyboard handling
 * and text fitting. Each slot builds its own SettingsWindowFixture and may seed fake texts, stored
 * rules or running applications before calling open(). It then inspects the controller's public
 * widgets, or finds children by object name. The helpers in the anonymous namespace find the
 * scroll area named settingsScroll, its document widget and that widget's layout items in order,
 * and map geometry into a chosen ancestor. Slots that measure the screen call showWindow and wait
 * for the window to be exposed or active, while fittedHeight and roomHeight call static functions
 * with no window at all.
 */
#include "SettingsWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Returns the widget held by the scroll area named settingsScroll. It expects open() to have built
// that scroll area with a widget set, because the findChild result is used without a check.
QWidget* documentOf(PreferencesWindowController& w) {
    return w.window()->findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->widget();
}

// The same lookup as documentOf, but returns the scroll area itself so tests can read its scroll
// bar and viewport.
QScrollArea* outerScroll(PreferencesWindowController& w) {
    return w.window()->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
}

// The widgets of the main column, top to bottom.
QList<QWidget*> column(PreferencesWindowController& w) {
    // Only layout items that are widgets are kept; spacers and nested layouts are skipped, so
    // counts and indexes in the tests refer to widgets alone.
    QList<QWidget*> items;
    QLayout* layout = documentOf(w)->layout();
    for (int index = 0; index < layout->count(); ++index)
        if (QWidget* widget = layout->itemAt(index)->widget())
            items.append(widget);
    return items;
}

// Maps the widget's origin through its parent chain into ancestor's coordinates, so ancestor must
// be in that chain. The widget's own size is kept.
QRect geometryIn(QWidget* widget, QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

// Each private slot runs as one test function, and a slot named X_data supplies the rows for the
// slot X.
class PreferencesLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void windowKeepsItsWidthTitledAndClosableOnly() {
        SettingsWindowFixture f;
        QWidget* window = f.open().window();
        // 500 by 830 where there is room; only the height gives way to a short screen.
        QCOMPARE(window->size(), QSize(500, 830));
        // A minimum width equal to the maximum width fixes the width at 500, while the maximum of
        // 830 lets the height only shrink.
        QCOMPARE(window->minimumWidth(), 500);
        QCOMPARE(window->maximumSize(), QSize(500, 830));
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvane Website Settings"));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // With WA_DeleteOnClose off, closing only hides the window, so closingHidesAndKeysClose
        // can show the same widgets again.
        QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    }

    void columnInTableOrder() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        const QList<QWidget*> items = column(w);
        // Nineteen widgets; items 9, 12, 13 and 14 are containers, so their controls are checked
        // with isAncestorOf rather than by identity.
        QCOMPARE(items.size(), 19);
        const auto name = [](QWidget* widget) { return widget->objectName(); };
        QCOMPARE(name(items.at(0)), QStringLiteral("heading"));
        QCOMPARE(name(items.at(1)), QStringLiteral("description"));
        QCOMPARE(name(items.at(2)), QStringLiteral("powerSection"));
        QCOMPARE(items.at(3), w.displayCheck);
        QCOMPARE(items.at(4), w.idleCheck);
        QCOMPARE(items.at(5), w.diskCheck);
        QCOMPARE(items.at(6), w.closedLidCheck);
        QCOMPARE(name(items.at(7)), QStringLiteral("closedLidNote"));
        QCOMPARE(items.at(8), w.showRemainingCheck);
        QCOMPARE(name(items.at(9)), QStringLiteral("launchBehaviorGroup"));
        QVERIFY(items.at(9)->isAncestorOf(w.launchBehaviorPopup));
        QCOMPARE(name(items.at(10)), QStringLiteral("automationSection"));
        QCOMPARE(items.at(11), w.scheduleCheck);
        QCOMPARE(name(items.at(12)), QStringLiteral("scheduleRow"));
        QVERIFY(items.at(12)->isAncestorOf(w.startPicker) && items.at(12)->isAncestorOf(w.endPicker));
        QCOMPARE(name(items.at(13)), QStringLiteral("applicationsGroup"));
        for (QWidget* part : QList<QWidget*>{w.appRulesScroll, w.appCandidatePopup, w.addAppButton, w.chooseAppButton})
            QVERIFY(items.at(13)->isAncestorOf(part));
        QCOMPARE(name(items.at(14)), QStringLiteral("batteryGroup"));
        QVERIFY(items.at(14)->isAncestorOf(w.batteryCheck) && items.at(14)->isAncestorOf(w.batteryPopup));
        QCOMPARE(items.at(15), w.launchAtLoginCheck);
        QCOMPARE(items.at(16), w.fullscreenCheck);
        QCOMPARE(items.at(17), w.audioCheck);
        QCOMPARE(name(items.at(18)), QStringLiteral("audioNote"));

        // The spacing and margins set here are the numbers the on-screen checks below rely on:
        // left edge 24, first top 22.
        auto* stack = qobject_cast<QBoxLayout*>(documentOf(w)->layout());
        QCOMPARE(stack->spacing(), 9);
        QCOMPARE(stack->contentsMargins(), QMargins(24, 22, 24, 22));

        // On screen the column runs top to bottom in that order, every item at the leading edge.
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        // QRect::bottom is top + height - 1, so requiring top >= previous bottom allows touching
        // items but no overlap; with spacing 9 the next top is normally bottom + 10.
        int previousBottom = 0;
        for (QWidget* item : items) {
            const QRect placed = geometryIn(item, documentOf(w));
            // Every item starts at the layout's left margin of 24, so none is indented by a nested
            // layout.
            QCOMPARE(placed.left(), 24);
            QVERIFY2(placed.top() >= previousBottom, qPrintable(item->objectName()));
            previousBottom = placed.bottom();
        }
        QCOMPARE(geometryIn(items.first(), documentOf(w)).top(), 22);
    }

    void popUpsHoldExactlyTheirItems() {
        SettingsWindowFixture f;
        // Only the restore title gets a text; the two other launch-behaviour titles are expected
        // to show their keys as they stand.
        f.fake.texts.texts.insert(QStringLiteral("launchBehavior.restore"), QStringLiteral("Resume"));
        PreferencesWindowController& w = f.open();
        // Order matters: the list is compared item for item, so the percentages must appear in
        // ascending order.
        QCOMPARE(SettingsWindowFixture::titles(w.batteryPopup), QStringList({"10%", "20%", "30%", "50%"}));
        QCOMPARE(SettingsWindowFixture::titles(w.launchBehaviorPopup),
                 QStringList({"Resume", "launchBehavior.off", "launchBehavior.alwaysOn"}));
        // A non-editable candidate pop-up lets the user pick only from the listed applications.
        QVERIFY(!w.appCandidatePopup->isEditable());
    }

    void controlSizes() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        // Widths are checked after showing, once the layout has placed the widgets.
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QCOMPARE(w.startPicker->width(), 105);
        QCOMPARE(w.endPicker->width(), 105);
        QCOMPARE(w.startPicker->displayFormat(), QStringLiteral("HH:mm"));
        QCOMPARE(w.startPicker->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        QCOMPARE(w.batteryPopup->width(), 75);
        QCOMPARE(w.appCandidatePopup->width(), 400);
        QCOMPARE(w.appRulesScroll->size(), QSize(400, 120));
        QCOMPARE(w.appRulesScroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Only an upper bound here: the check box may be narrower than 400 but not wider.
        QVERIFY(w.batteryCheck->width() <= 400);
        QCOMPARE(w.window()->findChild<QLabel*>(QStringLiteral("description"))->width(), 440);
        QCOMPARE(w.window()->findChild<QLabel*>(QStringLiteral("closedLidNote"))->width(), 420);
        QCOMPARE(w.window()->findChild<QLabel*>(QStringLiteral("applicationsDescription"))->width(), 400);
        // The heading stands out from the section headings, which stand out from the body text.
        const QFont heading = w.window()->findChild<QLabel*>(QStringLiteral("heading"))->font();
        const QFont section = w.window()->findChild<QLabel*>(QStringLiteral("powerSection"))->font();
        QVERIFY(heading.pointSizeF() > section.pointSizeF());
        // The section headings match the body's point size and stand out only by their DemiBold
        // weight; the heading itself is larger.
        QCOMPARE(section.weight(), QFont::DemiBold);
        QCOMPARE(section.pointSizeF(), w.displayCheck->font().pointSizeF());
    }

    void secondaryTextFollowsThePalette() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        for (const char* name : {"description", "closedLidNote"}) {
            auto* label = w.window()->findChild<QLabel*>(QString::fromLatin1(name));
            // PlaceholderText makes these secondary labels follow the palette's dimmer text
            // colour, while applicationsDescription keeps the normal WindowText role.
            QCOMPARE(label->foregroundRole(), QPalette::PlaceholderText);
        }
        QCOMPARE(w.window()->findChild<QLabel*>(QStringLiteral("applicationsDescription"))->foregroundRole(),
                 QPalette::WindowText);
    }

    void documentHeight_data() {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("scrolls");
        // One copy of the sentence keeps the column under 830; sixty copies, each about sixty
        // characters, wrap into a column far taller than the window.
        QTest::newRow("short texts") << 1 << false;
        QTest::newRow("long texts") << 60 << true;
    }
    void documentHeight() {
        QFETCH(int, repeat);
        QFETCH(bool, scrolls);
        SettingsWindowFixture f;
        const QString words = QStringLiteral("Keeps the computer awake while it works on something long. ");
        f.fake.texts.texts.insert(QStringLiteral("settings.description"), words.repeated(repeat));
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QWidget* document = documentOf(w);
        QLayout* stack = document->layout();
        // The layout's height at the window width of 500, including its top and bottom margins of
        // 22.
        const int columnHeight = stack->totalHeightForWidth(500);
        // The document is at least the window's 830 high, so a short column leaves empty space at
        // the bottom rather than shrinking; a longer column sets the height itself.
        QCOMPARE(document->height(), std::max(830, columnHeight));
        QCOMPARE(columnHeight > 830, scrolls);
        // The test screen is shorter than the window's full height: the window took what it has, and scrolls.
        QCOMPARE(outerScroll(w)->verticalScrollBar()->isVisible(),
                 document->height() > outerScroll(w)->viewport()->height());
        // The column starts at the top in both cases.
        QCOMPARE(geometryIn(column(w).first(), document).top(), 22);
        // A fresh window opens scrolled to the top in both rows.
        QCOMPARE(outerScroll(w)->verticalScrollBar()->value(), 0);

        // Set once: adding rules later does not change it.
        const int height = document->height();
        // One running application gives populateCandidateApplications a candidate for
        // addSelectedApp to add as a rule.
        f.fake.workspace.running = {SettingsWindowFixture::regular(QStringLiteral("a"), QStringLiteral("A"))};
        w.populateCandidateApplications();
        w.addSelectedApp();
        // The document height stays as it was after a rule is added.
        QCOMPARE(document->height(), height);
    }

    void fittedHeight_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("height");
        // Rows match min(830, available - frame) with a floor of 200. For example, 740 - 30 = 710,
        // 860 - 30 = 830 exactly, 1050 - 30 = 1020 capped to 830, and 150 - 30 = 120 raised to
        // 200.
        QTest::newRow("room to spare") << 1050 << 30 << 830;
        QTest::newRow("exactly enough") << 860 << 30 << 830;
        QTest::newRow("1366x768 below a 28 px panel") << 740 << 30 << 710;
        QTest::newRow("1280x720 without a panel") << 720 << 0 << 720;
        QTest::newRow("a screen too short for anything") << 150 << 30 << 200;
    }
    void fittedHeight() {
        QFETCH(int, available);
        QFETCH(int, frame);
        QFETCH(int, height);
        // A static function, so it is tested with plain numbers and no window.
        QCOMPARE(PreferencesWindowController::fittedHeight(available, frame), height);
    }

    void roomHeight_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("workArea");
        QTest::addColumn<bool>("workAreaKnown");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<int>("room");
        // An X11 window manager says where its panels are.
        QTest::newRow("X11, a 28 px panel") << 768 << 740 << true << QSize() << 740;
        QTest::newRow("X11, no panel") << 720 << 720 << true << QSize() << 720;
        // KWin's bounds for a 1280 x 720 screen with its 44 px panel; Qt says the whole screen is available.
        QTest::newRow("Wayland with bounds") << 720 << 720 << false << QSize(1280, 676) << 676;
        // Bounds taller than the screen give way to the screen: 900 against 600 gives 600, just as
        // 676 against 720 gives 676.
        QTest::newRow("bounds beyond the screen") << 600 << 600 << false << QSize(800, 900) << 600;
        // sway 1.7 sends no bounds: the screen less room for a panel such as waybar's.
        QTest::newRow("Wayland without bounds") << 600 << 600 << false << QSize() << 536;
    }
    void roomHeight() {
        QFETCH(int, screen);
        QFETCH(int, workArea);
        QFETCH(bool, workAreaKnown);
        QFETCH(QSize, bounds);
        QFETCH(int, room);
        // A default-constructed QSize is invalid, so the rows written with QSize() pass nullopt,
        // meaning no bounds.
        QCOMPARE(PreferencesWindowController::roomHeight(screen, workArea, workAreaKnown,
                                                         bounds.isValid() ? std::optional(bounds) : std::nullopt),
                 room);
    }

    void shortScreenScrollsTheFocusIntoView() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        w.showWindow();
        // Waiting for the window to become active, not just exposed, is needed for the keyboard
        // focus checks that follow.
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        // The test screen (the offscreen platform's 800 x 600) is shorter than the window's 830.
        const QRect available = w.window()->screen()->availableGeometry();
        QVERIFY(available.height() < 830);
        // The frame, not only the client area, must fit in the available height.
        QVERIFY(w.window()->frameGeometry().height() <= available.height());
        QVERIFY(w.window()->height() < 830);
        QScrollArea* scroll = outerScroll(w);
        QVERIFY(scroll->verticalScrollBar()->isVisible());

        // Backwards from the first control reaches the last one, which is below the fold: it scrolls into view.
        QCOMPARE(QApplication::focusWidget(), w.displayCheck);
        QTest::keyClick(w.displayCheck, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.audioCheck);
        const auto shown = [&](QWidget* control) {
            // The control's rectangle in viewport coordinates must lie wholly inside the viewport;
            // being partly visible fails.
            const QRect rect(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            return scroll->viewport()->rect().contains(rect);
        };
        QVERIFY(shown(w.audioCheck));
        // Focus given without the keyboard (as a label's mnemonic gives it) scrolls as well.
        w.displayCheck->setFocus();
        QVERIFY(shown(w.displayCheck));
        // The battery pop-up lies between the two ends of the column, so this checks scrolling to
        // a control in the middle as well.
        w.batteryPopup->setFocus();
        QVERIFY(shown(w.batteryPopup));
    }

    // The wheel over a value control scrolls the page unless the control has the keyboard focus, as desktop
    // settings windows do: a page scrolled by the wheel never has a value changed under the pointer.
    void wheelEditsOnlyTheFocusedControl_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        // Six controls with two rows each give twelve rows, one without focus and one with it.
        for (const char* control : {"from", "to", "launch", "battery", "candidates", "rule condition"}) {
            QTest::addRow("%s, scrolling the page", control) << QString::fromLatin1(control) << false;
            QTest::addRow("%s, focused", control) << QString::fromLatin1(control) << true;
        }
    }
    void wheelEditsOnlyTheFocusedControl() {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        SettingsWindowFixture f;
        // One stored rule gives rows() a first row with a condition combo box, and the two running
        // applications give the candidate pop-up at least two items.
        f.storeRules({SettingsWindowFixture::rule(QStringLiteral("a"), QStringLiteral("A"))});
        f.fake.workspace.running = {SettingsWindowFixture::regular(QStringLiteral("b"), QStringLiteral("B")),
                                    SettingsWindowFixture::regular(QStringLiteral("c"), QStringLiteral("C"))};
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        const QHash<QString, QWidget*> controls{
            {QStringLiteral("from"), w.startPicker},
            {QStringLiteral("to"), w.endPicker},
            {QStringLiteral("launch"), w.launchBehaviorPopup},
            {QStringLiteral("battery"), w.batteryPopup},
            {QStringLiteral("candidates"), w.appCandidatePopup},
            {QStringLiteral("rule condition"), f.rows().first()->findChild<QComboBox*>(u"appRuleCondition"_qs)}};
        // An unknown name yields nullptr from QHash::value, which the QVERIFY below reports.
        QWidget* target = controls.value(control);
        QVERIFY(target);
        // The value is read as a string: the time text for the time pickers, and the current index
        // for every other control in the table, each of which is a QComboBox.
        const auto value = [target] {
            if (auto* time = qobject_cast<QTimeEdit*>(target))
                return time->time().toString();
            return QString::number(static_cast<QComboBox*>(target)->currentIndex());
        };
        if (auto* popup = qobject_cast<QComboBox*>(target)) {
            QVERIFY(popup->count() >= 2);
            // Starting at index 0 leaves room for one notch to move the pop-up to the next item
            // when it has the focus.
            popup->setCurrentIndex(0);
        }
        QScrollArea* scroll = outerScroll(w);
        // The control in the middle of the page, with room to scroll either way.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        // Zero margins bring the target into the viewport so the wheel event's position lands on
        // it.
        scroll->ensureWidgetVisible(target, 0, 0);
        if (focused)
            target->setFocus();
        else
            w.displayCheck->setFocus();
        const QString before = value();
        // The page scrolls, or the list of rules where the pointer is over it.
        const auto scrolled = [&] {
            return QPair(scroll->verticalScrollBar()->value(), w.appRulesScroll->verticalScrollBar()->value());
        };
        const auto scrolledBefore = scrolled();
        // The save counter is taken after the setup so that only saves caused by the wheel are
        // counted.
        const int saves = f.saves;

        // A notch towards the user, at the control's middle, as the window system delivers it.
        QWindow* window = w.window()->windowHandle();
        const QPoint at = target->mapTo(w.window(), target->rect().center());
        // Posted as the window system would send it: local and global positions, no pixel delta,
        // and an angle delta of -120, one notch with the wheel turned towards the user.
        QWindowSystemInterface::handleWheelEvent(window, at, window->mapToGlobal(at), QPoint(), QPoint(0, -120));
        // Flushing delivers the queued event at once, so the checks below see its effect.
        QWindowSystemInterface::flushWindowSystemEvents();

        QCOMPARE(value() != before, focused);
        // Changing the candidate pop-up is expected to cause no save; every other focused control
        // saves when its value changes.
        QCOMPARE(f.saves > saves, focused && control != QLatin1String("candidates"));
        // The pair covers both scroll bars, because the rule condition combo lies inside
        // appRulesScroll and the wheel may scroll that list instead of the page.
        QCOMPARE(scrolled() != scrolledBefore, !focused);
        // The wheel moves no focus: the focused target keeps it and an unfocused one does not gain
        // it.
        QCOMPARE(target->hasFocus(), focused);
    }

    void escapeClosesWhatIsOpenFirst() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        w.launchBehaviorPopup->setFocus();
        w.launchBehaviorPopup->showPopup();
        // QTRY_VERIFY polls because the pop-up may appear only after events are processed.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // The pop-up closed; the window stays, with the pop-up's value unchanged.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(w.window()->isVisible());
        // Dismissing the pop-up with Escape causes no save.
        QCOMPARE(f.saves, 0);
        // The next Escape is the window's.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.window()->isVisible());
    }

    void escapeGivesUpATimeBeingTyped() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        const QTime before = w.startPicker->time();
        w.startPicker->setFocus();
        // Selecting the hour section makes Delete and Backspace act on the hour digits.
        w.startPicker->setCurrentSection(QDateTimeEdit::HourSection);
        // Deleting the hour leaves text that is no time yet.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QVERIFY(w.startPicker->text() != before.toString(w.startPicker->displayFormat()));
        // The first Escape restores the last valid time, both as text and as value, and leaves the
        // window open; only the second Escape closes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w.window()->isVisible());
        QCOMPARE(w.startPicker->text(), before.toString(w.startPicker->displayFormat()));
        QCOMPARE(w.startPicker->time(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.window()->isVisible());
    }

    void closingHidesAndKeysClose_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }
    void closingHidesAndKeysClose() {
        QFETCH(QKeySequence, keys);
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        w.displayCheck->setFocus();
        // The key sequence is sent to the window itself while the first check box has the focus.
        QTest::keySequence(w.window(), keys);
        QVERIFY(!w.window()->isVisible());
        // Closing saves nothing.
        QCOMPARE(f.saves, 0);
        // The same window and controls come back.
        QCheckBox* display = w.displayCheck;
        w.showWindow();
        QVERIFY(w.window()->isVisible());
        // The controls are the same objects as before, so hiding destroyed nothing.
        QCOMPARE(w.displayCheck, display);
    }

    void keyboardReachesEveryControlInColumnOrder() {
        SettingsWindowFixture f;
        // One stored rule adds a row whose condition combo box and remove button join the tab
        // chain between the time pickers and the candidate pop-up.
        f.storeRules({SettingsWindowFixture::rule(QStringLiteral("a"), QStringLiteral("A"))});
        PreferencesWindowController& w = f.open();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        QWidget* row = f.rows().first();
        const QList<QWidget*> expected{w.displayCheck,
                                       w.idleCheck,
                                       w.diskCheck,
                                       w.closedLidCheck,
                                       w.showRemainingCheck,
                                       w.launchBehaviorPopup,
                                       w.scheduleCheck,
                                       w.startPicker,
                                       w.endPicker,
                                       row->findChild<QComboBox*>(),
                                       row->findChild<QAbstractButton*>(QStringLiteral("appRuleRemove")),
                                       w.appCandidatePopup,
                                       w.chooseAppButton,
                                       w.batteryCheck,
                                       w.batteryPopup,
                                       w.launchAtLoginCheck,
                                       w.fullscreenCheck,
                                       w.audioCheck};
        // The add button is disabled here: no running application can be added.
        QVERIFY(!w.addAppButton->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.displayCheck);
        QList<QWidget*> visited{QApplication::focusWidget()};
        // At most 40 presses, so a chain that never reaches every control fails the comparison
        // instead of looping forever; the loop stops once as many controls are collected as are
        // expected.
        for (int step = 0; step < 40 && visited.size() < expected.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // A time picker's line edit holds the focus on its behalf, and Tab first moves from hour to minute.
            while (focused && !expected.contains(focused) && focused->parentWidget())
                focused = focused->parentWidget();
            // Consecutive repeats are collapsed, so the hour-to-minute step inside one picker does
            // not add that picker twice.
            if (focused != visited.last())
                visited.append(focused);
        }
        QCOMPARE(visited, expected);
        // The chain is a ring: on from the last control, back from the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.displayCheck);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.audioCheck);
        // Each control needs an accessible name or text, so a screen reader has something to
        // announce.
        for (QWidget* control : expected)
            QVERIFY2(!control->accessibleName().isEmpty() || !control->property("text").toString().isEmpty(),
                     control->metaObject()->className());
    }

    void noticeStandsAboveTheSettingsAndIsReadFirst() {
        SettingsWindowFixture f;
        PreferencesWindowController& w = f.open();
        const QString notice = QStringLiteral("No panel shows the icon. Install the extension, then log in again.");
        // The notice is set before the window is shown.
        w.setNotice(notice);
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window()));
        QLabel* line = w.noticeLabel();
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), notice);
        QCOMPARE(line->accessibleName(), notice);
        // Above the scrolling settings, whole: it stays in sight however far they are scrolled.
        QVERIFY(geometryIn(line, w.window()).bottom() <= geometryIn(outerScroll(w), w.window()).top());
        // The label is at least as tall as its wrapped text needs at its current width, so no line
        // of the notice is clipped.
        QVERIFY(line->height() >= line->heightForWidth(line->width()));
        // A screen reader reads it first; the keyboard goes on to the settings from there.
        QCOMPARE(QApplication::focusWidget(), line);
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.displayCheck);

        // Without a notice the line goes, and the focus it had moves on to the first setting.
        w.setNotice(QString());
        // An empty notice hides the line.
        QVERIFY(!line->isVisible());
        // The window's focus widget moves to the first setting, so the focus does not stay on a
        // hidden label.
        QCOMPARE(w.window()->focusWidget(), w.displayCheck);
    }

    void textsFitInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("German") << QStringLiteral("de");
    }
    void textsFitInEveryLanguage() {
        QFETCH(QString, language);
        SettingsWindowFixture f;
        f.fake.workspace.running = {SettingsWindowFixture::regular(QStringLiteral("a"), QStringLiteral("A"))};
        PreferencesWindowController& w = f.openIn(language);
        // Rules are assigned and rendered directly so a row shows a name far wider than its label.
        w.appRules = {SettingsWindowFixture::rule(QStringLiteral("b"), QStringLiteral("A rather long application "
                                                                                      "name that must be elided"))};
        w.renderAppRules();
        w.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        // A check box text still starting with the key prefix would mean the language's texts did
        // not load.
        QVERIFY(!w.displayCheck->text().startsWith(QLatin1String("setting.")));

        QWidget* document = documentOf(w);
        // QRect::right is left + width - 1, so requiring it to be below the viewport width keeps
        // every visible control inside the viewport.
        const int right = outerScroll(w)->viewport()->width();
        const QList<QWidget*> controls = document->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // Hidden widgets take no room, so only visible ones are checked.
            if (!control->isVisible())
                continue;
            // The object name, or the class name when it is empty, labels any failure message.
            const QString name = control->objectName().isEmpty()
                                     ? QString::fromLatin1(control->metaObject()->className())
                                     : control->objectName();
            // Inside the column, whatever the language.
            QVERIFY2(geometryIn(control, document).right() < right, qPrintable(name));
            // Not cut: each text control gets at least the room its text needs.
            if (qobject_cast<QCheckBox*>(control) || qobject_cast<QPushButton*>(control)) {
                QVERIFY2(control->width() >= control->sizeHint().width(),
                         qPrintable(name + u' ' + control->property("text").toString()));
                QVERIFY2(control->height() >= control->sizeHint().height(), qPrintable(name));
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                const int needed =
                    label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                QVERIFY2(label->height() >= needed, qPrintable(name));
                // appRuleName is exempt from the width check because it is the label given the
                // long name that must be elided.
                if (!label->wordWrap())
                    QVERIFY2(label->width() >= label->sizeHint().width() ||
                                 label->objectName() == QLatin1String("appRuleName"),
                             qPrintable(name + u' ' + label->text()));
            }
            // The candidate pop-up has a fixed width for names of any length; every other shows its longest item.
            if (auto* popup = qobject_cast<QComboBox*>(control); popup && popup != w.appCandidatePopup)
                QVERIFY2(popup->width() >= popup->sizeHint().width(), qPrintable(popup->currentText()));
        }
        // No two controls of one group or row lie on top of each other.
        for (QWidget* parent : controls + QList<QWidget*>{document}) {
            QList<QWidget*> siblings;
            for (QObject* child : parent->children())
                if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                    siblings.append(widget);
            // Every pair of visible siblings is compared once, j starting after i, and geometry()
            // is in the shared parent's coordinates.
            for (qsizetype i = 0; i < siblings.size(); ++i)
                for (qsizetype j = i + 1; j < siblings.size(); ++j)
                    QVERIFY2(!siblings.at(i)->geometry().intersects(siblings.at(j)->geometry()),
                             qPrintable(siblings.at(i)->objectName() + u'/' + siblings.at(j)->objectName() + u' ' +
                                        siblings.at(i)->metaObject()->className() + u'/' +
                                        siblings.at(j)->metaObject()->className()));
        }
        // The German closed-lid title wraps rather than running past the column.
        QVERIFY(w.closedLidCheck->width() <= 452);
        // The document holds the whole column, at least the window's height; the window scrolls to its end.
        QVERIFY(document->height() >= 830);
        QVERIFY(geometryIn(w.audioCheck, document).bottom() < document->height());
        outerScroll(w)->ensureWidgetVisible(w.audioCheck);
        // After ensureWidgetVisible, the visible part of the last check box must be as tall as the
        // whole box.
        QVERIFY(w.audioCheck->visibleRegion().boundingRect().height() == w.audioCheck->height());
    }
};

// QTEST_MAIN supplies main, creating the application object and running every slot; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PreferencesLayoutTest)
#include "PreferencesLayoutTest.moc"
