/*
 * Tests the desktop toolkit layer: local-time arithmetic in real time zones, real-time timers, the
 * tray status item's image, title, panel reading, menu and shortcuts, modal alerts, the about
 * panel, embedded bundle info and the update framework that has no updater. Each data-driven test
 * pairs a _data slot that adds rows with a slot that QFETCHes them, and zone-dependent tests build
 * a ZoneScope from the row's zone before asking the clock anything. Status item tests read results
 * back through the item's image, its menu's actions and its counters such as iconUpdates and
 * panelReads. Alert tests schedule a zero-delay single shot before runModal, so the callback runs
 * inside the dialog's own event loop, finds it as the active modal widget and answers it.
 */
#include "EmbeddedBundleInfo.h"
#include "NoUpdateFramework.h"
#include "QtAboutPanel.h"
#include "QtAlerts.h"
#include "QtClock.h"
#include "QtImageIconEngine.h"
#include "QtStatusItem.h"
#include "QtTimers.h"
#include "ZoneScope.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Counts pixels with alpha above 200 that the predicate accepts, so half-transparent antialiased
// edges never count. Converting to Format_ARGB32 first means pixel() yields unpremultiplied
// channels whatever format the image was drawn in, so colour predicates compare real red, green
// and blue values.
int countPixels(const QImage& image, const std::function<bool(QColor)>& matches) {
    int count = 0;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QColor color = QColor::fromRgba(plain.pixel(x, y));
            if (color.alpha() > 200 && matches(color))
                ++count;
        }
    return count;
}

// Builds the seven top-level items the menu tests index into: 0 the disabled status line, 1 and 3
// separators, 2 the submenu with four entries (its third a separator), 4 settings, 5 the title
// containing '&', 6 quit. Tests that rebuild or insert items rely on these positions.
StatusMenu sampleMenu() {
    MenuItem state{QStringLiteral("Sleep is allowed"), MenuAction::none, {}, {}, false, false, {}};
    MenuItem untilStopped{QStringLiteral("Until Stopped"), MenuAction::start, {}, {}, true, false, {}};
    // The 1800 is carried as a qint64 QVariant; menuActionsReachTheHandlerAndMayRebuild expects it
    // to reach the handler unchanged as the action's object.
    MenuItem halfHour{QStringLiteral("30 Minutes"), MenuAction::start, QVariant(qint64(1800)), {}, true, false, {}};
    MenuItem custom{QStringLiteral("Custom…"), MenuAction::startCustomDuration, {}, {}, true, false, {}};
    MenuItem start{QStringLiteral("Keep Awake"), MenuAction::none, {}, {}, true, false, {}};
    start.submenu = {untilStopped, halfHour, MenuItem::makeSeparator(), custom};
    // The "," key is expected to become Ctrl+Comma on the rendered action, as "q" on Quit becomes
    // Ctrl+Q.
    MenuItem settings{
        QStringLiteral("Settings…"), MenuAction::showPreferences, {}, QStringLiteral(","), true, false, {}};
    // The bare '&' here is what the rendering test expects to be doubled, so Qt shows it instead
    // of taking it as a mnemonic.
    MenuItem about{QStringLiteral("About Tom & Jerry"), MenuAction::showAbout, {}, {}, true, false, {}};
    MenuItem quit{QStringLiteral("Quit"), MenuAction::quit, {}, QStringLiteral("q"), true, false, {}};
    return StatusMenu{{state, MenuItem::makeSeparator(), start, MenuItem::makeSeparator(), settings, about, quit}};
}

} // namespace

// Qt's window of an icon in an XEmbed tray, as the status item finds it (by its class name): here a plain window in
// the panel's colour, which is what shows through the icon's empty top rows.
class QSystemTrayIconSys : public QWidget {
    Q_OBJECT
public:
    // No parent plus Qt::Window makes it a top-level window, and autoFillBackground with the
    // Window palette role paints all of its 22 by 22 pixels in the panel colour, so a reading of
    // the window finds exactly that colour.
    explicit QSystemTrayIconSys(const QColor& panel) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, panel);
        setPalette(colours);
        setAutoFillBackground(true);
        resize(22, 22);
    }
};

// QTest runs these private slots in declaration order, and each slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class ToolkitServicesTest : public QObject {
    Q_OBJECT

private slots:
    // Clock tests: wall-clock times in a zone converted to UTC instants, including skipped and
    // repeated hours.
    void localDayAt_data();
    void localDayAt();
    void hourAndMinuteAreLocal();

    void nextLocalMinute_data();
    void nextLocalMinute();
    void nextLocalTimeJump_data();
    void nextLocalTimeJump();
    // Timer tests: firing at an absolute instant, cancellation, destruction from inside the
    // handler and the fallback without a timerfd.
    void timerFiresOnceAtItsInstantNeverEarly_data();
    void timerFiresOnceAtItsInstantNeverEarly();
    void invalidatedOrDroppedTimerNeverFires();
    void timerDestroyedInsideItsOwnHandler();
    void postedWorkRunsAfterTheCurrentHandler();
    void farInstantIsArmedAndWaitedFor();
    void withoutDescriptorsATimerStillFiresNeverEarly();

    // Status item tests: symbol drawing, colours against the panel, title and tooltip, icon
    // scaling, redraw and panel-reading economy, and the menu.
    void symbolsAreKnownOrRefused_data();
    void symbolsAreKnownOrRefused();
    void paletteColourTintsOrangeTemplateFollowsPanel();
    void templateColourReadsOnThePanel_data();
    void templateColourReadsOnThePanel();
    void templateColourWithoutAReadablePanelReadsOnBoth();
    void symbolicIconNamesAreTheInstalledOnes();
    void titleWidensTheImageAndJoinsTheToolTip();
    void unchangedCountdownDoesNotRedraw();
    void imageIconKeepsItsProportions_data();
    void imageIconKeepsItsProportions();
    void titleKeepsItsWidthWhileTheMinutesCountDown_data();
    void titleKeepsItsWidthWhileTheMinutesCountDown();
    void panelIsReadAgainOnlyWhenTheWindowCanHaveChanged_data();
    void panelIsReadAgainOnlyWhenTheWindowCanHaveChanged();
    void menuIsRenderedFromTheValue();
    void menuActionsReachTheHandlerAndMayRebuild();
    void rebuildsKeepTheMenuAndItsActions_data();
    void rebuildsKeepTheMenuAndItsActions();
    void shortcutsWorkWhileTheMenuIsOpen_data();
    void shortcutsWorkWhileTheMenuIsOpen();
    void firstItemIsRetitledInPlace();

    // Alert tests, each answering its dialog from inside runModal's event loop.
    void alertButtonsAnswerInOrder_data();
    void alertButtonsAnswerInOrder();
    void alertFieldIsSizedAndFilled();
    void alertFieldProblemDisablesTheFirstButton_data();
    void alertFieldProblemDisablesTheFirstButton();
    void errorAlertShowsTheInformativeTextAsPlainText();

    void aboutPanelShowsTheOptionsAndIsReused();
    void bundleInfoReadsTheEmbeddedDictionary();
    void bundleInfoWithoutAFileIsEmpty();
    void noUpdateFramework();
};

// Each row asks for hour:minute local on a day in the zone and gives the expected UTC instant.
// Berlin summer is UTC+2, so 09:15 gives 07:15 UTC. On the spring day local 02:00 to 03:00 does
// not exist: 02:00, 02:30 and 03:00 all give 01:00 UTC, the gap's end. On the autumn day 02:30
// occurs twice and the first, still at +2, is taken: 00:30 UTC; 03:00 after the repeat is at +1:
// 02:00 UTC. The half-hour row asks for 02:10 inside a 30-minute gap and expects the gap's end at
// +11, 15:30 UTC on the previous UTC day.
void ToolkitServicesTest::localDayAt_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QDateTime>("expectedUtc");
    // These two days are Berlin's spring-forward and fall-back days, which the gap and repeat rows
    // depend on.
    const QDate spring(2026, 3, 29);
    const QDate autumn(2026, 10, 25);
    QTest::newRow("ordinary summer day") << QByteArray("Europe/Berlin") << QDate(2026, 7, 1) << 9 << 15
                                         << QDateTime(QDate(2026, 7, 1), QTime(7, 15), Qt::UTC);
    QTest::newRow("before the spring gap")
        << QByteArray("Europe/Berlin") << spring << 1 << 59 << QDateTime(spring, QTime(0, 59), Qt::UTC);
    // Local 02:30 falls inside the skipped hour, so the answer is where the clocks resume, 03:00
    // CEST, which is 01:00 UTC.
    QTest::newRow("inside the spring gap gives its end")
        << QByteArray("Europe/Berlin") << spring << 2 << 30 << QDateTime(spring, QTime(1, 0), Qt::UTC);
    // The first skipped minute itself is treated as inside the gap, not as the instant just before
    // it.
    QTest::newRow("gap start gives its end")
        << QByteArray("Europe/Berlin") << spring << 2 << 0 << QDateTime(spring, QTime(1, 0), Qt::UTC);
    QTest::newRow("after the spring gap")
        << QByteArray("Europe/Berlin") << spring << 3 << 0 << QDateTime(spring, QTime(1, 0), Qt::UTC);
    // Both 00:30 UTC (02:30 CEST) and 01:30 UTC (02:30 CET) show 02:30 locally; the expected value
    // is the earlier one.
    QTest::newRow("repeated autumn hour gives the first")
        << QByteArray("Europe/Berlin") << autumn << 2 << 30 << QDateTime(autumn, QTime(0, 30), Qt::UTC);
    QTest::newRow("after the repeat") << QByteArray("Europe/Berlin") << autumn << 3 << 0
                                      << QDateTime(autumn, QTime(2, 0), Qt::UTC);
    // Lord Howe Island moves its clocks by half an hour.
    QTest::newRow("half-hour gap") << QByteArray("Australia/Lord_Howe") << QDate(2026, 10, 4) << 2 << 10
                                   << QDateTime(QDate(2026, 10, 3), QTime(15, 30), Qt::UTC);
    // With a zero-offset zone the conversion is the identity, which checks that the day boundary
    // itself is not shifted.
    QTest::newRow("midnight in UTC") << QByteArray("UTC") << QDate(2026, 1, 5) << 0 << 0
                                     << QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC);
}

// localDayAt is static; comparing after toUTC makes the check independent of which zone the
// returned QDateTime carries.
void ToolkitServicesTest::localDayAt() {
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QDateTime, expectedUtc);
    // The scope must exist before the call so the clock converts in the row's zone rather than the
    // machine's.
    const ZoneScope scope(zone);
    QCOMPARE(QtClock::localDayAt(day, hour, minute).toUTC(), expectedUtc);
}

// Berlin is UTC+2 in summer, so 22:45 UTC is 00:45 on the next local day: hour 0 shows the
// conversion wraps past midnight instead of giving 24 or 22. The todayAt check compares against
// the machine's current local date and so runs on whatever day the test runs.
void ToolkitServicesTest::hourAndMinuteAreLocal() {
    const ZoneScope scope("Europe/Berlin");
    const QtClock clock;
    const auto [hour, minute] = clock.hourAndMinute(QDateTime(QDate(2026, 7, 1), QTime(22, 45), Qt::UTC));
    QCOMPARE(hour, 0);
    QCOMPARE(minute, 45);
    const QDateTime today = clock.todayAt(12, 0);
    QCOMPARE(today.toLocalTime().date(), QDate::currentDate());
    QCOMPARE(today.toLocalTime().time(), QTime(12, 0));
}

// Each row asks for the first instant strictly after "after" whose local time is hour:minute. In
// Berlin summer, after 06:00 UTC (08:00 local) the next 09:15 is 07:15 UTC that day; after 08:00
// UTC (10:00 local) it has passed, so the next is 07:15 UTC the following day.
void ToolkitServicesTest::nextLocalMinute_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QDateTime>("expectedUtc");
    // Every row uses the same year so only month, day and time vary between rows.
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
    };
    QTest::newRow("later today") << QByteArray("Europe/Berlin") << utc(7, 1, 6, 0) << 9 << 15 << utc(7, 1, 7, 15);
    QTest::newRow("tomorrow once passed")
        << QByteArray("Europe/Berlin") << utc(7, 1, 8, 0) << 9 << 15 << utc(7, 2, 7, 15);
    // 07:15 UTC is exactly 09:15 local, and an instant equal to the wanted minute counts as
    // already passed, so the next day's is returned.
    QTest::newRow("strictly after: the minute beginning now is the next day's")
        << QByteArray("Europe/Berlin") << utc(7, 1, 7, 15) << 9 << 15 << utc(7, 2, 7, 15);
    // 2026-03-29 in Berlin: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
    QTest::newRow("skipped: where the clocks resume, from the day before")
        << QByteArray("Europe/Berlin") << utc(3, 28, 11, 0) << 2 << 30 << utc(3, 29, 1, 0);
    // 01:00 UTC is 03:00 CEST just after the skip, so this day's 02:30 never came; the next day's
    // 02:30 CEST is 00:30 UTC.
    QTest::newRow("the day after a skip, as usual")
        << QByteArray("Europe/Berlin") << utc(3, 29, 1, 0) << 2 << 30 << utc(3, 30, 0, 30);
    // 2026-10-25 in Berlin: 03:00 CEST becomes 02:00 CET at 01:00 UTC, so 02:30 comes twice.
    QTest::newRow("repeated: the first occurrence")
        << QByteArray("Europe/Berlin") << utc(10, 24, 12, 0) << 2 << 30 << utc(10, 25, 0, 30);
    // From the first 02:30 at 00:30 UTC, the next instant showing 02:30 is an hour later in CET,
    // 01:30 UTC, not the next day.
    QTest::newRow("repeated: the second occurrence after the first")
        << QByteArray("Europe/Berlin") << utc(10, 25, 0, 30) << 2 << 30 << utc(10, 25, 1, 30);
    // At 00:00 UTC the island is still at its standard half-hour offset; the next local 02:10
    // falls in that night's 30-minute gap, so the expected answer is the gap's end, 15:30 UTC.
    QTest::newRow("half-hour gap") << QByteArray("Australia/Lord_Howe")
                                   << QDateTime(QDate(2026, 10, 3), QTime(0, 0), Qt::UTC) << 2 << 10
                                   << QDateTime(QDate(2026, 10, 3), QTime(15, 30), Qt::UTC);
    // Midnight after midnight: strictly after 00:00 UTC the next 00:00 is a full day later.
    QTest::newRow("midnight in UTC") << QByteArray("UTC") << utc(1, 5, 0, 0) << 0 << 0 << utc(1, 6, 0, 0);
}

// A default-constructed QtClock is enough; the row's zone comes only from the scope built first.
void ToolkitServicesTest::nextLocalMinute() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, after);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QDateTime, expectedUtc);
    const ZoneScope scope(zone);
    QCOMPARE(QtClock().nextLocalMinute(after, hour, minute).toUTC(), expectedUtc);
}

// Each row asks for the first instant in (after, until] where the local clock jumps; an invalid
// expected value means none is expected. Berlin's spring and autumn changes both happen at 01:00
// UTC.
void ToolkitServicesTest::nextLocalTimeJump_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QDateTime>("expectedUtc");
    const QDateTime none;
    QTest::newRow("spring forward") << QByteArray("Europe/Berlin")
                                    << QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC)
                                    << QDateTime(QDate(2026, 3, 29), QTime(12, 0), Qt::UTC)
                                    << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC);
    // Starting one second before the fall-back change and ending half an hour after it isolates
    // the 01:00 UTC transition.
    QTest::newRow("fall back") << QByteArray("Europe/Berlin")
                               << QDateTime(QDate(2026, 10, 25), QTime(0, 59, 59), Qt::UTC)
                               << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC)
                               << QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC);
    QTest::newRow("none in an ordinary day")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC)
        << QDateTime(QDate(2026, 7, 2), QTime(0, 0), Qt::UTC) << none;
    // The span ends at 00:59:59 UTC, one second before the spring change, so the change lies
    // outside it and nothing is returned.
    QTest::newRow("none after the span") << QByteArray("Europe/Berlin")
                                         << QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC)
                                         << QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC) << none;
}

// Comparing has_value with expectedUtc.isValid lets one column express both "a jump at this
// instant" and "no jump".
void ToolkitServicesTest::nextLocalTimeJump() {
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, until);
    QFETCH(QDateTime, expectedUtc);
    const ZoneScope scope(zone);
    const std::optional<QDateTime> jump = QtClock().nextLocalTimeJump(after, until);
    QCOMPARE(jump.has_value(), expectedUtc.isValid());
    if (jump)
        QCOMPARE(jump->toUTC(), expectedUtc);
}

// Offsets from now: 40 ms ahead, exactly now, and one second already passed, which must still fire
// once rather than be dropped.
void ToolkitServicesTest::timerFiresOnceAtItsInstantNeverEarly_data() {
    QTest::addColumn<qint64>("inMilliseconds");
    QTest::newRow("ahead") << qint64(40);
    QTest::newRow("now") << qint64(0);
    QTest::newRow("passed") << qint64(-1000);
}

// The 30-second limit only bounds a slow machine; the check that matters is that no firing
// precedes the instant. After firing the handle reports invalid, and the 50 ms wait then shows it
// does not fire a second time.
void ToolkitServicesTest::timerFiresOnceAtItsInstantNeverEarly() {
    QFETCH(qint64, inMilliseconds);
    QtTimers timers;
    const QDateTime instant = QDateTime::currentDateTimeUtc().addMSecs(inMilliseconds);
    QList<QDateTime> firedAt;
    auto timer = timers.scheduleAt(instant, [&] { firedAt.append(QDateTime::currentDateTimeUtc()); });
    QVERIFY(timer->isValid());
    // fireDate must return the instant exactly as given, for past instants too.
    QCOMPARE(timer->fireDate(), instant);
    QTRY_COMPARE_WITH_TIMEOUT(firedAt.size(), 1, 30000);
    // The kernel's real-time clock decides, so it fires at the instant or after, never before.
    QVERIFY2(firedAt.constFirst() >= instant, qPrintable(firedAt.constFirst().toString(Qt::ISODateWithMs)));
    QVERIFY(!timer->isValid());
    QTest::qWait(50);
    QCOMPARE(firedAt.size(), 1);
}

// Both cancellations are tested against the same instant five milliseconds away, so each would
// have fired by the time the witness does.
void ToolkitServicesTest::invalidatedOrDroppedTimerNeverFires() {
    QtTimers timers;
    int fired = 0;
    const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(5);
    auto timer = timers.scheduleAt(soon, [&] { ++fired; });
    // After invalidate the handle stays alive but reports invalid and its handler must never run.
    timer->invalidate();
    QVERIFY(!timer->isValid());
    // A handle that goes away stops its timer as well.
    timers.scheduleAt(soon, [&] { ++fired; }).reset();
    // A timer that does fire, later than both, shows the event loop ran past them.
    bool later = false;
    // Twenty milliseconds after the others, this one firing means the loop has already passed
    // their instant.
    auto witness = timers.scheduleAt(soon.addMSecs(20), [&] { later = true; });
    // QTRY_VERIFY spins the event loop until later is true, giving the cancelled timers every
    // chance to misfire.
    QTRY_VERIFY(later);
    QCOMPARE(fired, 0);
}

// The handler resets the unique_ptr that owns the running timer, then reads its captured token, so
// the handler's state must outlive the Timer's destruction during the call.
void ToolkitServicesTest::timerDestroyedInsideItsOwnHandler() {
    QtTimers timers;
    int fired = 0;
    std::unique_ptr<Timer> timer;
    // The handler captures a value that dies with the handle; it must still be readable after the reset.
    auto token = std::make_shared<int>(7);
    timer = timers.scheduleAt(QDateTime::currentDateTimeUtc().addMSecs(5), [&, token] {
        timer.reset();
        fired += *token;
    });
    // After this reset the lambda's captured copy is the last owner of the int, so fired += *token
    // reads it only while the handler itself is still alive.
    token.reset();
    QTRY_COMPARE(fired, 7);
    // The handler's reset leaves the owning pointer empty, which is how the test knows the
    // destruction really happened inside the handler.
    QVERIFY(!timer);
    // Waiting again shows a timer destroyed mid-handler does not fire again.
    QTest::qWait(50);
    QCOMPARE(fired, 7);
}

// An instant of now makes the timer fire on the first loop turn. post must queue its work rather
// than run it on the spot: had it run inside the handler, "posted" would precede "handler end".
void ToolkitServicesTest::postedWorkRunsAfterTheCurrentHandler() {
    QtTimers timers;
    QStringList order;
    auto timer = timers.scheduleAt(QDateTime::currentDateTimeUtc(), [&] {
        timers.post([&] { order.append(QStringLiteral("posted")); });
        order.append(QStringLiteral("handler end"));
    });
    QTRY_COMPARE(order.size(), 2);
    QCOMPARE(order, QStringList({QStringLiteral("handler end"), QStringLiteral("posted")}));
}

void ToolkitServicesTest::farInstantIsArmedAndWaitedFor() {
    // The latest end a session can have, 9999-12-31 23:59:59 UTC: the kernel takes it as it is, in one piece.
    QtTimers timers;
    int fired = 0;
    auto timer = timers.scheduleAt(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), [&] { ++fired; });
    // If the instant were misread as one already passed, the handler would run during this wait;
    // instead the handle stays valid and nothing fires.
    QTest::qWait(50);
    QVERIFY(timer->isValid());
    QCOMPARE(fired, 0);
}

// dup(0) returns the lowest free descriptor, which is then closed; setting the soft limit to that
// number means the next descriptor the process asks for is refused. QtTimers is built before the
// limit drops, so only scheduleAt meets the exhaustion, and the limit is restored straight after
// so the rest of the run is unaffected.
void ToolkitServicesTest::withoutDescriptorsATimerStillFiresNeverEarly() {
    // A process that has run out of descriptors cannot make a timerfd: the timer waits on the event loop instead.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizers read /proc themselves while checking calls, which fails without a spare descriptor");
#endif
    QtTimers timers;
    rlimit limits{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limits) == 0);
    // Descriptor 0 must be open for dup to succeed; the test fails here otherwise.
    const int probe = ::dup(0);
    QVERIFY(probe >= 0);
    ::close(probe);
    rlimit exhausted = limits;
    exhausted.rlim_cur = static_cast<rlim_t>(probe);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &exhausted) == 0);
    const QDateTime instant = QDateTime::currentDateTimeUtc().addMSecs(40);
    QList<QDateTime> firedAt;
    auto timer = timers.scheduleAt(instant, [&] { firedAt.append(QDateTime::currentDateTimeUtc()); });
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limits) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(firedAt.size(), 1, 30000);
    // Even on the fallback path the timer must not fire before its instant, and must fire once.
    QVERIFY(firedAt.constFirst() >= instant);
    QVERIFY(!timer->isValid());
}

// Known symbol names must be accepted and drawn; an unknown name and an empty one are refused.
void ToolkitServicesTest::symbolsAreKnownOrRefused_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("known");
    QTest::newRow("outlined cup") << "cup.and.saucer" << true;
    QTest::newRow("filled cup") << "cup.and.saucer.fill" << true;
    QTest::newRow("heat waves") << "cup.and.heat.waves.fill" << true;
    QTest::newRow("unknown") << "mug.fill" << false;
    QTest::newRow("empty") << "" << false;
}

// setImage returns whether the symbol was known, and a refused symbol leaves no image. For an
// image h pixels high, more than 4h opaque pixels are required, so a blank or nearly blank square
// fails.
void ToolkitServicesTest::symbolsAreKnownOrRefused() {
    QFETCH(QString, symbol);
    QFETCH(bool, known);
    QtStatusItem item;
    QCOMPARE(item.setImage(StatusImage{symbol, QStringLiteral("desc"), SystemColor::orange}), known);
    QCOMPARE(item.currentImage().isNull(), !known);
    if (known) {
        // Each symbol is drawn, not just sized: a good part of the square is covered.
        const int covered = countPixels(item.currentImage(), [](QColor) { return true; });
        QVERIFY2(covered > item.currentImage().height() * 4, qPrintable(QString::number(covered)));
    }
    // Asking for no image is not a failure.
    QVERIFY(item.setImage(std::nullopt));
    QVERIFY(item.currentImage().isNull());
}

// Sets an application palette whose WindowText is a green no orange pixel can match, so the two
// predicates tell a palette-tinted symbol from an orange one. The filled symbol with
// SystemColor::orange must be orange only; the outline symbol with no colour must take the panel
// text colour.
void ToolkitServicesTest::paletteColourTintsOrangeTemplateFollowsPanel() {
    const QPalette original = QApplication::palette();
    QPalette palette = original;
    palette.setColor(QPalette::WindowText, QColor(20, 200, 60));
    QApplication::setPalette(palette);

    QtStatusItem item;
    item.setPanelBackground(QColor(10, 10, 10));
    QVERIFY(item.setImage(StatusImage{QStringLiteral("cup.and.saucer.fill"), {}, SystemColor::orange}));
    // Channel ranges wide enough to accept the orange after antialiasing of interior pixels, but
    // excluding the green and blue text colours used here.
    const auto isOrange = [](QColor c) { return c.red() > 230 && c.green() > 120 && c.green() < 180 && c.blue() < 40; };
    const auto isPanelText = [](QColor c) { return c.red() < 40 && c.green() > 180 && c.blue() < 90; };
    QVERIFY(countPixels(item.currentImage(), isOrange) > 50);
    QCOMPARE(countPixels(item.currentImage(), isPanelText), 0);

    QVERIFY(item.setImage(StatusImage{QStringLiteral("cup.and.saucer"), {}, std::nullopt}));
    QCOMPARE(countPixels(item.currentImage(), isOrange), 0);
    QVERIFY(countPixels(item.currentImage(), isPanelText) > 50);

    // A new panel palette redraws the template image in the new colour.
    palette.setColor(QPalette::WindowText, QColor(120, 170, 255));
    QApplication::setPalette(palette);
    // QTRY is needed because the palette change reaches the item through events, so the redraw
    // happens on a later loop turn.
    QTRY_VERIFY(countPixels(item.currentImage(), [](QColor c) { return c.blue() > 200 && c.red() < 140; }) > 50);

    // On a light panel the same light text colour would vanish: the outline turns black.
    item.setPanelBackground(QColor(240, 240, 240));
    // The light panel is applied synchronously: the very next image must already be dark, with
    // lightness under 30.
    QVERIFY(countPixels(item.currentImage(), [](QColor c) { return c.lightness() < 30; }) > 50);
    // The application palette is global, so it is put back for the tests that follow.
    QApplication::setPalette(original);
}

// Each row gives a panel colour, the palette's text colour and the colour templateColor must
// choose: the text colour when it reads on the panel, otherwise white on a dark panel and black on
// a light one. The mid-grey row expects black because a slightly darker grey does not read on it.
void ToolkitServicesTest::templateColourReadsOnThePanel_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("paletteText");
    QTest::addColumn<QColor>("expected");
    // GNOME's top bar is near-black while a light application theme has dark text.
    QTest::newRow("dark panel, dark text")
        << QColor(0x1d, 0x1d, 0x1d) << QColor(0x2e, 0x34, 0x36) << QColor(255, 255, 255);
    QTest::newRow("dark panel, light text")
        << QColor(0x1d, 0x1d, 0x1d) << QColor(0xee, 0xee, 0xec) << QColor(0xee, 0xee, 0xec);
    QTest::newRow("light panel, dark text")
        << QColor(0xf6, 0xf5, 0xf4) << QColor(0x2e, 0x34, 0x36) << QColor(0x2e, 0x34, 0x36);
    QTest::newRow("light panel, light text") << QColor(0xf6, 0xf5, 0xf4) << QColor(0xee, 0xee, 0xec) << QColor(0, 0, 0);
    QTest::newRow("mid-grey panel, grey text")
        << QColor(0x80, 0x80, 0x80) << QColor(0x70, 0x70, 0x70) << QColor(0, 0, 0);
}

void ToolkitServicesTest::templateColourReadsOnThePanel() {
    QFETCH(QColor, background);
    QFETCH(QColor, paletteText);
    QFETCH(QColor, expected);
    // templateColor is static, so it is checked as a pure function of the two colours.
    QCOMPARE(QtStatusItem::templateColor(background, paletteText), expected);
}

// With no panel known the colour must read on black and on white alike, which pins its luminance
// to a narrow band.
void ToolkitServicesTest::templateColourWithoutAReadablePanelReadsOnBoth() {
    const QColor grey = QtStatusItem::templateColor(std::nullopt, QColor(0x2e, 0x34, 0x36));
    // At least 4.5:1 against black and against white.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    QVERIFY((luminance(grey) + 0.05) / 0.05 >= 4.5);
    QVERIFY(1.05 / (luminance(grey) + 0.05) >= 4.5);

    // The item draws the outline in it until a panel is read.
    QtStatusItem item;
    QVERIFY(item.setImage(StatusImage{QStringLiteral("cup.and.saucer"), {}, std::nullopt}));
    // The exact rgb match works because countPixels only admits near-opaque pixels, where the
    // interior of the outline carries the chosen colour unblended.
    QVERIFY(countPixels(item.currentImage(), [&](QColor c) { return c.rgb() == grey.rgb(); }) > 50);
}

// Known symbols map to an installed icon name with the application's prefix and a -symbolic
// suffix; a name that is not a known symbol gives an empty string.
void ToolkitServicesTest::symbolicIconNamesAreTheInstalledOnes() {
    QCOMPARE(QtStatusItem::symbolicIconName(QStringLiteral("cup.and.saucer")),
             QStringLiteral("com.quenmoor.CorvaneWebsite.cup.and.saucer-symbolic"));
    QCOMPARE(QtStatusItem::symbolicIconName(QStringLiteral("cup.and.heat.waves.fill")),
             QStringLiteral("com.quenmoor.CorvaneWebsite.cup.and.heat.waves.fill-symbolic"));
    QVERIFY(QtStatusItem::symbolicIconName(QStringLiteral("cup")).isEmpty());
    // Offscreen there is no StatusNotifierItem host.
    QtStatusItem item;
    QVERIFY(!item.onStatusNotifierHost());
}

// By default only the image is shown, so setting a title changes neither the square nor the
// tooltip. With imageLeading the image widens past twice the square and the tooltip gains the
// title in parentheses without its leading space: " 1h30m" becomes "(1h30m)".
void ToolkitServicesTest::titleWidensTheImageAndJoinsTheToolTip() {
    QtStatusItem item;
    QVERIFY(item.setImage(StatusImage{QStringLiteral("cup.and.saucer.fill"), {}, SystemColor::orange}));
    item.setToolTip(QStringLiteral("Keeping the computer awake"));
    const int square = item.currentImage().width();
    QCOMPARE(square, item.currentImage().height());

    item.setTitle(QStringLiteral(" 1h30m"));
    // Image only: the title is kept but not shown.
    QCOMPARE(item.currentImage().width(), square);
    QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Keeping the computer awake"));

    item.setImagePosition(ImagePosition::imageLeading);
    QVERIFY(item.currentImage().width() > square * 2);
    QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Keeping the computer awake (1h30m)"));

    item.setImagePosition(ImagePosition::imageOnly);
    // Clearing the title together with returning to imageOnly must restore the square image and
    // the plain tooltip.
    item.setTitle(QString());
    QCOMPARE(item.currentImage().width(), square);
    QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Keeping the computer awake"));
}

// iconUpdates counts how often the item hands a new icon on. Six identical ticks must cost one
// update in all, and a changed title exactly one more, although each tick calls four setters.
void ToolkitServicesTest::unchangedCountdownDoesNotRedraw() {
    QtStatusItem item;
    const StatusImage image{QStringLiteral("cup.and.saucer.fill"), {}, SystemColor::orange};
    // What the presentation does every second: the whole appearance again, mostly unchanged.
    const auto tick = [&](const QString& title) {
        item.setImage(image);
        item.setToolTip(QStringLiteral("Keeping the computer awake"));
        item.setImagePosition(ImagePosition::imageLeading);
        item.setTitle(title);
    };
    tick(QStringLiteral(" 2m"));
    const int afterFirst = item.iconUpdates();
    for (int second = 0; second < 5; ++second)
        tick(QStringLiteral(" 2m"));
    QCOMPARE(item.iconUpdates(), afterFirst);
    tick(QStringLiteral(" 1m"));
    QCOMPARE(item.iconUpdates(), afterFirst + 1);
}

// Each row gives an image size, the size asked of the icon and the size expected: scaled down to
// fit with proportions kept, never up. 150x48 into 16x16 scales by 16/150 to 16x5.12, so 16x5;
// into 94x28 it scales by 28/48 to 87.5x28, so 87x28.
void ToolkitServicesTest::imageIconKeepsItsProportions_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("expected");
    // The sizes a StatusNotifierItem host is sent, and the window of an XEmbed tray.
    QTest::newRow("square to 16") << QSize(48, 48) << QSize(16, 16) << QSize(16, 16);
    QTest::newRow("wide to 16") << QSize(150, 48) << QSize(16, 16) << QSize(16, 5);
    QTest::newRow("wide to its own size") << QSize(150, 48) << QSize(150, 48) << QSize(150, 48);
    QTest::newRow("wide into a tall window") << QSize(150, 48) << QSize(94, 28) << QSize(87, 28);
    QTest::newRow("never scaled up") << QSize(48, 48) << QSize(64, 64) << QSize(48, 48);
}

// The icon comes from a QtImageIconEngine over a solid orange image; actualSize, the pixmap's size
// and its centre pixel must all agree with the expected fit.
void ToolkitServicesTest::imageIconKeepsItsProportions() {
    QFETCH(QSize, image);
    QFETCH(QSize, asked);
    QFETCH(QSize, expected);
    QImage source(image, QImage::Format_ARGB32_Premultiplied);
    source.fill(QtStatusItem::systemOrange());
    const QIcon icon(new QtImageIconEngine(source));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.actualSize(asked), expected);
    const QImage shown = icon.pixmap(asked).toImage();
    QCOMPARE(shown.size(), expected);
    QCOMPARE(shown.pixelColor(expected.width() / 2, expected.height() / 2).rgb(), QtStatusItem::systemOrange().rgb());

    // Painted as a tray paints it: centred in the window, the image's proportions kept.
    QImage window(asked, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    {
        QPainter painter(&window);
        icon.paint(&painter, window.rect());
    }
    const auto orange = [](QColor c) { return c.rgb() == QtStatusItem::systemOrange().rgb(); };
    // If the orange pixel count equals the expected area exactly, the image was painted at the
    // fitted size, neither stretched to the window nor clipped.
    QCOMPARE(countPixels(window, orange), expected.width() * expected.height());
}

// Titles with the same number of digits must render equally wide whatever the digits; a change in
// digit count, or from hours to minutes, must change the width.
void ToolkitServicesTest::titleKeepsItsWidthWhileTheMinutesCountDown_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameWidth");
    QTest::newRow("narrow and wide digits") << QStringLiteral(" 1h11m") << QStringLiteral(" 1h58m") << true;
    QTest::newRow("minutes only") << QStringLiteral(" 11m") << QStringLiteral(" 48m") << true;
    QTest::newRow("whole hours") << QStringLiteral(" 2h") << QStringLiteral(" 1h") << true;
    QTest::newRow("days") << QStringLiteral(" 2d") << QStringLiteral(" 7d") << true;
    QTest::newRow("one digit fewer") << QStringLiteral(" 1h10m") << QStringLiteral(" 1h9m") << false;
    QTest::newRow("hours to minutes") << QStringLiteral(" 1h") << QStringLiteral(" 59m") << false;
}

// The width is taken from the rendered image rather than from font metrics, so the check covers
// everything renderImage draws. The failure message names the family and both widths, and the
// application font is restored after the loop.
void ToolkitServicesTest::titleKeepsItsWidthWhileTheMinutesCountDown() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameWidth);
    // Every installed family, because most draw all digits equally wide and a few do not.
    const QFont original = QApplication::font();
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        QApplication::setFont(QFont(family));
        const auto width = [](const QString& title) {
            return QtStatusItem::renderImage(QStringLiteral("cup.and.saucer.fill"), QtStatusItem::systemOrange(), title,
                                             Qt::black, 48)
                .width();
        };
        QVERIFY2((width(first) == width(second)) == sameWidth,
                 qPrintable(QStringLiteral("%1: %2 and %3").arg(family).arg(width(first)).arg(width(second))));
    }
    QApplication::setFont(original);
}

// Each row changes the title and possibly the symbol and states whether the panel must be read
// again: only when the rendered width, and so the tray window, changes.
void ToolkitServicesTest::panelIsReadAgainOnlyWhenTheWindowCanHaveChanged_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("symbolAfter");
    QTest::addColumn<bool>("readAgain");
    const QString filled = QStringLiteral("cup.and.saucer.fill");
    // Each reading costs round trips to the X server; a countdown changes the image once a minute.
    QTest::newRow("next minute") << QStringLiteral(" 1h59m") << QStringLiteral(" 1h58m") << filled << false;
    QTest::newRow("digits of other widths") << QStringLiteral(" 1h11m") << QStringLiteral(" 1h50m") << filled << false;
    QTest::newRow("another symbol of the same size")
        << QStringLiteral(" 5m") << QStringLiteral(" 5m") << QStringLiteral("cup.and.heat.waves.fill") << false;
    // A window of a new width is laid out anew by the tray, which may put other things beneath it.
    QTest::newRow("one digit fewer") << QStringLiteral(" 1h10m") << QStringLiteral(" 1h9m") << filled << true;
    QTest::newRow("title gone") << QStringLiteral(" 1m") << QString() << QStringLiteral("cup.and.saucer") << true;
}

// A QSystemTrayIconSys window in a dark panel colour stands in for the tray's window so the item
// can read its background. After the first readings settle and a one-second pause, the row's
// change is applied and the read count is compared with the settled one.
void ToolkitServicesTest::panelIsReadAgainOnlyWhenTheWindowCanHaveChanged() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, symbolAfter);
    QFETCH(bool, readAgain);
    QtStatusItem item;
    QVERIFY(item.setImage(StatusImage{QStringLiteral("cup.and.saucer.fill"), {}, SystemColor::orange}));
    item.setImagePosition(ImagePosition::imageLeading);
    item.setTitle(before);
    QSystemTrayIconSys window(QColor(0x1d, 0x1d, 0x1d));
    window.show();
    // Read once the window stands still, and once more after the icon was redrawn for what the first reading found.
    QTRY_VERIFY(item.panelReads() >= 2);
    // panelBackground is an optional; it must hold the colour the window was filled with.
    QVERIFY(item.panelBackground());
    QCOMPARE(item.panelBackground()->name(), QStringLiteral("#1d1d1d"));
    QTest::qWait(1000);
    const int settled = item.panelReads();
    const QSize size = window.size();

    const bool filled = symbolAfter.endsWith(QLatin1String(".fill"));
    // Filled symbols are drawn orange, the outline symbol without a colour so it follows the
    // panel.
    QVERIFY(item.setImage(StatusImage{symbolAfter, {}, filled ? std::optional(SystemColor::orange) : std::nullopt}));
    item.setTitle(after);
    // Qt repaints its tray window with every new icon.
    window.update();
    if (readAgain) {
        QVERIFY(window.size() != size);
        QTRY_VERIFY(item.panelReads() > settled);
    } else {
        QCOMPARE(window.size(), size);
        // A full second without new readings shows an unchanged width triggers none, even after
        // the repaint above.
        QTest::qWait(1000);
        QCOMPARE(item.panelReads(), settled);
    }
}

// hasFirstMenuItem is false until a menu has been set. The rendered QMenu must be the tray icon's
// context menu, with one action per item in the value's order, disabled items disabled and keys
// turned into Ctrl shortcuts.
void ToolkitServicesTest::menuIsRenderedFromTheValue() {
    QtStatusItem item;
    QVERIFY(!item.hasFirstMenuItem());
    item.setMenu(sampleMenu());
    QVERIFY(item.hasFirstMenuItem());
    QMenu* menu = item.menu();
    QCOMPARE(item.trayIcon()->contextMenu(), menu);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 7);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Sleep is allowed"));
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(actions.at(1)->isSeparator());
    QVERIFY(actions.at(3)->isSeparator());
    QCOMPARE(actions.at(4)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // '&' is shown as itself, not as a mnemonic marker.
    QCOMPARE(actions.at(5)->text(), QStringLiteral("About Tom && Jerry"));
    QCOMPARE(actions.at(6)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // A submenu item must become an action carrying a QMenu, with its own items rendered the same
    // way.
    QMenu* submenu = actions.at(2)->menu();
    QVERIFY(submenu);
    QCOMPARE(actions.at(2)->text(), QStringLiteral("Keep Awake"));
    const QList<QAction*> durations = submenu->actions();
    QCOMPARE(durations.size(), 4);
    QVERIFY(durations.at(2)->isSeparator());
    QVERIFY(durations.at(0)->shortcut().isEmpty());
}

// The handler receives the action and its object, then rebuilds the menu from rebuilt, captured by
// reference so each trigger rebuilds to whatever rebuilt holds at that moment.
void ToolkitServicesTest::menuActionsReachTheHandlerAndMayRebuild() {
    QtStatusItem item;
    QList<QPair<MenuAction, QVariant>> received;
    StatusMenu rebuilt = sampleMenu();
    item.setActionHandler([&](MenuAction action, const QVariant& object) {
        received.append({action, object});
        // Handlers rebuild the menu while its action is still being delivered; here the chosen item goes away.
        item.setMenu(rebuilt);
    });
    item.setMenu(sampleMenu());
    QMenu* menu = item.menu();
    // Index 2 is the submenu item, and index 1 in the submenu is "30 Minutes" with its 1800
    // object; QPointer turns null if the action is deleted.
    QPointer<QAction> halfHour = menu->actions().at(2)->menu()->actions().at(1);
    // Replacing item 2 before triggering means the rebuild removes the submenu that contains the
    // triggered action.
    rebuilt.items[2] = MenuItem{QStringLiteral("Stop"), MenuAction::stop, {}, {}, true, false, {}};
    halfHour->trigger();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).first, MenuAction::start);
    QCOMPARE(received.at(0).second.toLongLong(), 1800);
    // The rebuild must reuse the same QMenu, so the tray keeps showing it, while changing the item
    // at index 2.
    QCOMPARE(item.menu(), menu);
    QCOMPARE(item.trayIcon()->contextMenu(), menu);
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Stop"));
    // The action that left the menu is kept, so whoever still holds it holds a valid one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!halfHour.isNull());

    // Resetting rebuilt means triggering Stop rebuilds back to the sample, with its submenu at
    // index 2 again for the next trigger.
    rebuilt = sampleMenu();
    menu->actions().at(2)->trigger();
    QCOMPARE(received.at(1).first, MenuAction::stop);
    menu->actions().at(2)->menu()->actions().at(0)->trigger();
    QCOMPARE(received.at(2).first, MenuAction::start);
    // "Until Stopped" carries no object, so the handler receives an invalid QVariant.
    QVERIFY(!received.at(2).second.isValid());
    menu->actions().at(6)->trigger();
    QCOMPARE(received.at(3).first, MenuAction::quit);
    // Informational lines do nothing when chosen.
    menu->actions().at(0)->trigger();
    QCOMPARE(received.size(), 4);
}

// Rows choose whether item 2 becomes Stop and how many status lines are inserted below it.
void ToolkitServicesTest::rebuildsKeepTheMenuAndItsActions_data() {
    QTest::addColumn<bool>("sessionRuns");
    QTest::addColumn<int>("statusLines");
    QTest::newRow("same menu again") << false << 0;
    QTest::newRow("a session starts") << true << 0;
    QTest::newRow("status lines appear") << false << 2;
    QTest::newRow("session and status lines") << true << 3;
}

// The changed menu retitles item 0, may replace item 2 and inserts a separator plus the status
// lines from index 3. With 2 status lines, three items go in at 3, 4 and 5, so the seven items
// grow to ten and Settings moves from 4 to 7, which is size minus 3; with none it stays at 4,
// again size minus 3.
void ToolkitServicesTest::rebuildsKeepTheMenuAndItsActions() {
    QFETCH(bool, sessionRuns);
    QFETCH(int, statusLines);
    QtStatusItem item;
    item.setMenu(sampleMenu());
    QMenu* menu = item.menu();
    const QList<QAction*> before = menu->actions();
    QMenu* submenu = before.at(2)->menu();

    StatusMenu changed = sampleMenu();
    changed.items[0].title = QStringLiteral("Keeping awake");
    if (sessionRuns)
        changed.items[2] = MenuItem{QStringLiteral("Stop"), MenuAction::stop, {}, {}, true, false, {}};
    QList<MenuItem> lines{MenuItem::makeSeparator()};
    for (int line = 0; line < statusLines; ++line)
        lines.append(MenuItem{QStringLiteral("Status %1").arg(line), MenuAction::none, {}, {}, false, false, {}});
    if (statusLines > 0)
        for (qsizetype index = 0; index < lines.size(); ++index)
            changed.items.insert(3 + index, lines.at(index));

    // Back and forth many times: the menu, and every action an item keeps, stay the same objects.
    int actionsAfterFirstRound = 0;
    // Fifty round trips between the two menus: the menu, its kept actions and its submenu must
    // stay the same objects, and trayMenu's action count must not grow after the first round.
    for (int round = 0; round < 50; ++round) {
        item.setMenu(changed);
        QCOMPARE(item.menu(), menu);
        const QList<QAction*> shown = menu->actions();
        QCOMPARE(shown.size(), changed.items.size());
        for (qsizetype index = 0; index < shown.size(); ++index) {
            // Each action must be a separator exactly when its item is, and show its title with
            // '&' doubled.
            QCOMPARE(shown.at(index)->isSeparator(), changed.items.at(index).separator);
            if (!changed.items.at(index).separator)
                QCOMPARE(shown.at(index)->text(),
                         QString(changed.items.at(index).title).replace(QStringLiteral("&"), QStringLiteral("&&")));
        }
        // The first action, the last one and Settings are the same QAction objects as before the
        // rebuild, wherever they now sit.
        QCOMPARE(shown.at(0), before.at(0));
        QCOMPARE(shown.constLast(), before.constLast());
        QCOMPARE(shown.at(shown.size() - 3), before.at(4));
        item.setMenu(sampleMenu());
        QCOMPARE(menu->actions(), before);
        QCOMPARE(menu->actions().at(2)->menu(), submenu);
        if (round == 0)
            actionsAfterFirstRound = item.trayMenu().actionCount();
        QCOMPARE(item.trayMenu().actionCount(), actionsAfterFirstRound);
    }
    QCOMPARE(item.trayIcon()->contextMenu(), menu);
}

// An expected value of -1 means no action may reach the handler.
void ToolkitServicesTest::shortcutsWorkWhileTheMenuIsOpen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("inSubmenu");
    QTest::addColumn<int>("expected");
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << false << int(MenuAction::quit);
    QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << false << int(MenuAction::showPreferences);
    QTest::newRow("Ctrl+Q in the open submenu") << int(Qt::Key_Q) << true << int(MenuAction::quit);
    QTest::newRow("Ctrl+S is no shortcut") << int(Qt::Key_S) << false << -1;
}

// The key is clicked on the open menu, or on its open submenu, and the shortcut's action must
// still reach the handler, close both menus and be delivered exactly once.
void ToolkitServicesTest::shortcutsWorkWhileTheMenuIsOpen() {
    QFETCH(int, key);
    QFETCH(bool, inSubmenu);
    QFETCH(int, expected);
    QtStatusItem item;
    QList<MenuAction> received;
    item.setActionHandler([&](MenuAction action, const QVariant&) { received.append(action); });
    item.setMenu(sampleMenu());
    QMenu* menu = item.menu();
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QMenu* target = menu;
    if (inSubmenu) {
        target = menu->actions().at(2)->menu();
        target->popup(QPoint(60, 40));
        QVERIFY(QTest::qWaitForWindowExposed(target));
    }
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    if (expected < 0) {
        // One processEvents turn gives a misrouted key the chance to deliver before the empty
        // check; the menu is then hidden since nothing closed it.
        QCoreApplication::processEvents();
        QVERIFY(received.isEmpty());
        menu->hide();
        return;
    }
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(int(received.constFirst()), expected);
    QVERIFY(!menu->isVisible());
    QVERIFY(!target->isVisible());
    // The item runs once, after the key press is over.
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 1);
}

// Retitling before any menu exists must be harmless. Once a menu exists, the first action is
// retitled in place, the menu and action stay the same objects and the other items keep their
// text.
void ToolkitServicesTest::firstItemIsRetitledInPlace() {
    QtStatusItem item;
    item.setFirstMenuItemTitle(QStringLiteral("no menu yet"));
    item.setMenu(sampleMenu());
    QMenu* menu = item.menu();
    QAction* first = menu->actions().at(0);
    item.setFirstMenuItemTitle(QStringLiteral("Keeping awake: 9:59 left"));
    QCOMPARE(item.menu(), menu);
    QCOMPARE(menu->actions().at(0), first);
    QCOMPARE(first->text(), QStringLiteral("Keeping awake: 9:59 left"));
    QCOMPARE(menu->actions().at(4)->text(), QStringLiteral("Settings…"));
}

// Each row names the button to click, or -1 to reject the dialog, and the result runModal must
// return: 1000 plus the button's index, and rejecting gives 1002, the third button's code here.
void ToolkitServicesTest::alertButtonsAnswerInOrder_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("first") << 0 << 1000;
    QTest::newRow("second") << 1 << 1001;
    QTest::newRow("third") << 2 << 1002;
    QTest::newRow("closed without a button") << -1 << 1002;
}

// The zero-delay single shot fires inside runModal's event loop, after the dialog is shown. A
// failing QVERIFY or QCOMPARE in the lambda records the failure and returns from the lambda only.
void ToolkitServicesTest::alertButtonsAnswerInOrder() {
    QFETCH(int, button);
    QFETCH(int, expected);
    QtAlerts alerts;
    const AlertRequest request{QStringLiteral("Message"),
                               QStringLiteral("Details"),
                               {QStringLiteral("Start"), QStringLiteral("Cancel"), QStringLiteral("Later")},
                               std::nullopt};
    QTimer::singleShot(0, this, [button] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 3);
        // Buttons are looked up by object names button0, button1 and so on, and the first must be
        // the default.
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("button0"))->isDefault());
        if (button < 0)
            dialog->reject();
        else
            dialog->findChild<QPushButton*>(QStringLiteral("button%1").arg(button))->click();
    });
    const AlertResponse response = alerts.runModal(request);
    QCOMPARE(response.result, expected);
    // A request without a field must answer with empty field text.
    QVERIFY(response.fieldText.isEmpty());
}

// The field starts with the suggestion "45", shows the placeholder and takes the requested size.
void ToolkitServicesTest::alertFieldIsSizedAndFilled() {
    QtAlerts alerts;
    const AlertRequest request{QStringLiteral("Custom Duration"),
                               QStringLiteral("How many minutes?"),
                               {QStringLiteral("Start"), QStringLiteral("Cancel")},
                               AlertTextField{QStringLiteral("45"), QStringLiteral("Minutes"), 260, 24, {}}};
    QTimer::singleShot(0, this, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("45"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Minutes"));
        QCOMPARE(field->size(), QSize(260, 24));
        // Typing replaces the suggestion; Return confirms with the default button.
        QTest::keyClicks(field, QStringLiteral("15"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    const AlertResponse response = alerts.runModal(request);
    QCOMPARE(response.result, 1000);
    // Typing "15" must replace the suggestion rather than append to it, so the answer holds "15",
    // not "4515".
    QCOMPARE(response.fieldText, QStringLiteral("15"));
}

void ToolkitServicesTest::alertFieldProblemDisablesTheFirstButton_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digits") << QStringLiteral("15") << true;
    QTest::newRow("letters") << QStringLiteral("abc") << false;
    QTest::newRow("nothing") << QString() << false;
}

// The problem callback returns an empty string for acceptable text and a message otherwise; ""
// fails toInt, so an empty field counts as a problem.
void ToolkitServicesTest::alertFieldProblemDisablesTheFirstButton() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QtAlerts alerts;
    AlertTextField field{QStringLiteral("45"), QStringLiteral("Minutes"), 260, 24, {}};
    field.problem = [](const QString& text) {
        bool number = false;
        text.toInt(&number);
        return number ? QString() : QStringLiteral("Not a number");
    };
    const AlertRequest request{
        QStringLiteral("Custom Duration"), QString(), {QStringLiteral("Start"), QStringLiteral("Cancel")}, field};
    QTimer::singleShot(0, this, [typed, accepted] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* lineEdit = dialog->findChild<QLineEdit*>(QStringLiteral("field"));
        auto* start = dialog->findChild<QPushButton*>(QStringLiteral("button0"));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("fieldProblem"));
        QVERIFY(lineEdit && start && problem);
        // The suggestion can be taken as it is.
        QVERIFY(start->isEnabled());
        QVERIFY(problem->isHidden());
        // Selecting all and pressing Backspace empties the field before the row's text is typed.
        lineEdit->selectAll();
        QTest::keyClick(lineEdit, Qt::Key_Backspace);
        QTest::keyClicks(lineEdit, typed);
        QCOMPARE(start->isEnabled(), accepted);
        QCOMPARE(problem->isHidden(), accepted);
        QCOMPARE(problem->text(), accepted ? QString() : QStringLiteral("Not a number"));
        QCOMPARE(lineEdit->accessibleDescription(), problem->text());
        // Return does nothing while the text cannot be taken: the dialog stays for the user to mend it.
        QTest::keyClick(lineEdit, Qt::Key_Return);
        if (!accepted) {
            QVERIFY(dialog->isVisible());
            // With the first button disabled the dialog stays open, so the test closes it with the
            // second.
            dialog->findChild<QPushButton*>(QStringLiteral("button1"))->click();
        }
    });
    const AlertResponse response = alerts.runModal(request);
    QCOMPARE(response.result, accepted ? 1000 : 1001);
    // The typed text comes back even when the dialog was cancelled.
    QCOMPARE(response.fieldText, typed);
}

// The informative text contains a line break and markup; the message box must show it unchanged as
// plain text. The single shot has no context object, so it fires in whatever loop is running,
// which is the message box's.
void ToolkitServicesTest::errorAlertShowsTheInformativeTextAsPlainText() {
    const QString reason = QStringLiteral("Preventing idle system sleep failed.\nThe system said: <b>denied</b>");
    QString message;
    QString informative;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        message = box->text();
        informative = box->informativeText();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(label);
        format = label->textFormat();
        box->accept();
    });
    QtAlerts alerts;
    alerts.presentError(Error{QStringLiteral("Corvane.PowerAssertion"), 4,
                              QStringLiteral("Corvane Website could not keep the computer awake."), reason});
    QCOMPARE(message, QStringLiteral("Corvane Website could not keep the computer awake."));
    QCOMPARE(informative, reason);
    QCOMPARE(format, Qt::PlainText);
}

// Labels are found by object name. Empty options hide their labels, a second show reuses the same
// dialog, and the window title follows the name.
void ToolkitServicesTest::aboutPanelShowsTheOptionsAndIsReused() {
    QtAboutPanel panel;
    panel.show(AboutPanelOptions{QStringLiteral("Corvane Website"), QStringLiteral("1.0.0"),
                                 QStringLiteral("<b>not markup</b>"), QStringLiteral("Copyright 2026 quenmoor"),
                                 QStringLiteral("Licence: MIT")});
    QDialog* dialog = panel.dialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    const auto label = [&](const char* name) { return dialog->findChild<QLabel*>(QLatin1String(name)); };
    QCOMPARE(label("name")->text(), QStringLiteral("Corvane Website"));
    QCOMPARE(label("version")->text(), QStringLiteral("1.0.0"));
    // Credits are plain text: markup-looking credits are shown as written.
    QCOMPARE(label("credits")->textFormat(), Qt::PlainText);
    QCOMPARE(label("credits")->text(), QStringLiteral("<b>not markup</b>"));
    QCOMPARE(label("copyright")->text(), QStringLiteral("Copyright 2026 quenmoor"));
    QCOMPARE(label("license")->text(), QStringLiteral("Licence: MIT"));
    QVERIFY(!label("license")->isHidden());

    // Opening it again reuses the window; an empty version leaves no empty line behind.
    panel.show(AboutPanelOptions{QStringLiteral("Corvane"), QString(), QStringLiteral("Thanks"), QString(), QString()});
    QCOMPARE(panel.dialog(), dialog);
    QCOMPARE(label("name")->text(), QStringLiteral("Corvane"));
    QVERIFY(label("version")->isHidden());
    QVERIFY(label("copyright")->isHidden());
    QVERIFY(label("license")->isHidden());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvane"));
}

// Values come from the dictionary embedded in the binary; the version is compared with the version
// macro, and an unknown key gives an invalid QVariant.
void ToolkitServicesTest::bundleInfoReadsTheEmbeddedDictionary() {
    const EmbeddedBundleInfo bundle;
    QCOMPARE(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(),
             QStringLiteral(CORVANE_VERSION));
    QCOMPARE(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString(),
             QStringLiteral("Corvane Website"));
    QCOMPARE(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
             QStringLiteral("CorvaneWebsite"));
    QVERIFY(!bundle.objectForInfoDictionaryKey(QStringLiteral("NoSuchKey")).isValid());
}

// Both a file that does not exist and a JSON file whose top level is an array instead of an object
// must read as empty, so every key is invalid.
void ToolkitServicesTest::bundleInfoWithoutAFileIsEmpty() {
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const EmbeddedBundleInfo missing(directory.filePath(QStringLiteral("Info.json")));
    QVERIFY(!missing.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).isValid());

    QFile broken(directory.filePath(QStringLiteral("broken.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("[\"CFBundleName\"]");
    broken.close();
    const EmbeddedBundleInfo notAnObject(broken.fileName());
    QVERIFY(!notAnObject.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).isValid());
}

// publicKeyInfoKey returns a fixed key name, and makeStandardController yields nothing.
void ToolkitServicesTest::noUpdateFramework() {
    NoUpdateFramework updates;
    QCOMPARE(updates.publicKeyInfoKey(), QStringLiteral("CorvaneUpdatePublicKey"));
    QVERIFY(!updates.makeStandardController());
}

// QTEST_MAIN builds the application object and runs the slots; the moc include is needed because
// both Q_OBJECT classes are defined in this file.
QTEST_MAIN(ToolkitServicesTest)
#include "ToolkitServicesTest.moc"
