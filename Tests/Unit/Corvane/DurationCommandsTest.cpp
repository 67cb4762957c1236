/*
 * Checks how a keep-awake session's length is read from minutes, then started, extended, counted
 * down and stopped. Each test drives an AppDelegate through a fresh DelegateHarness, whose fake
 * clock, settings, alerts, assertions and status item record every effect. Tests act through the
 * delegate's commands or by moving the clock, then read back the delegate's endDate, stopTimer and
 * assertionIDs alongside the fakes' counters. Time moves only when a test calls advance or setNow,
 * and timers that fall due in that span fire during the call. So the order of moving the clock and
 * asserting is exactly what each test measures.
 */
#include "DelegateHarness.h"
#include "CustomDuration.h"
#include "SessionEnd.h"

#include <QtTest>

#include <limits>

class DurationCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Each entry is a count of minutes, and the expected value is that count times 60: "45" gives
    // 45 × 60 = 2700. Surrounding white space (tabs, line breaks, U+00A0) and one leading plus are
    // accepted. Inner spaces, units, fractions, other bases, zero with any sign, and digits
    // outside ASCII are rejected.
    void customDurationSeconds_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("seconds");
        // seconds 0: rejected.
        QTest::newRow("initial 45") << "45" << qint64(2700);
        QTest::newRow("spaces around") << "  15  " << qint64(900);
        QTest::newRow("line breaks and tabs around") << "\n\t15\r\n" << qint64(900);
        QTest::newRow("no-break spaces around") << QStringLiteral("\u00a015\u00a0") << qint64(900);
        QTest::newRow("plus sign") << "+15" << qint64(900);
        QTest::newRow("leading zero") << "015" << qint64(900);
        QTest::newRow("many leading zeros") << "0000000000000000000000001" << qint64(60);
        QTest::newRow("one") << "1" << qint64(60);
        // 153722867280912930 × 60 = 9223372036854775800, which is still below the qint64 maximum
        // 2^63 − 1 = 9223372036854775807.
        QTest::newRow("largest whose seconds fit") << "153722867280912930" << qint64(9223372036854775800);
        // One more minute gives 9223372036854775860, which is 53 past the qint64 maximum, so the
        // product must be refused rather than wrap.
        QTest::newRow("seconds overflow") << "153722867280912931" << qint64(0);
        // Here the minute count itself still fits in 64 bits but its seconds do not; the next two
        // rows do not fit even as minutes.
        QTest::newRow("largest 64-bit minutes") << "9223372036854775807" << qint64(0);
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(0);
        QTest::newRow("far beyond 64 bits") << "99999999999999999999999999" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        // Zero is refused whatever its sign, so "-0" fails just as "0" does.
        QTest::newRow("signed zero") << "-0" << qint64(0);
        QTest::newRow("negative") << "-5" << qint64(0);
        QTest::newRow("most negative") << "-9223372036854775808" << qint64(0);
        QTest::newRow("decimal point") << "1.5" << qint64(0);
        QTest::newRow("decimal comma") << "1,5" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("unit") << "15m" << qint64(0);
        QTest::newRow("inner space") << "1 5" << qint64(0);
        QTest::newRow("inner line break") << "1\n5" << qint64(0);
        QTest::newRow("sign alone") << "+" << qint64(0);
        QTest::newRow("minus alone") << "-" << qint64(0);
        QTest::newRow("two signs") << "+-5" << qint64(0);
        QTest::newRow("sign then space") << "+ 5" << qint64(0);
        QTest::newRow("trailing sign") << "5+" << qint64(0);
        QTest::newRow("hexadecimal") << "0x10" << qint64(0);
        QTest::newRow("exponent") << "1e3" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("white space only") << " \n " << qint64(0);
        QTest::newRow("full-width digits") << QStringLiteral("\uff11\uff15") << qint64(0);
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0665") << qint64(0);
        QTest::newRow("superscript digit") << QStringLiteral("1\u00b2") << qint64(0);
    }
    void customDurationSeconds() {
        QFETCH(QString, entry);
        QFETCH(qint64, seconds);
        const std::optional<qint64> parsed = ::customDurationSeconds(entry);
        // A zero in the table means the parser must return no value; any nonzero number means it
        // must return exactly that value.
        QCOMPARE(parsed.has_value(), seconds != 0);
        if (parsed)
            QCOMPARE(*parsed, seconds);
    }

    void customDurationDialog() {
        DelegateHarness h;
        // The fake text source returns the text inserted for a key; keys with nothing inserted,
        // such as the description and button titles checked below, come back as the key itself.
        h.fake.texts.texts.insert(QStringLiteral("customDuration.title"), QStringLiteral("Keep awake for"));
        h.fake.texts.texts.insert(QStringLiteral("customDuration.placeholder"), QStringLiteral("Minutes"));
        // One queued answer: the first button, Start, with the field holding "45", which the start
        // turns into 45 × 60 = 2700 seconds.
        h.fake.alerts.responses.push_back({alertFirstButtonReturn, QStringLiteral("45")});
        h.app().startCustomDuration();

        QCOMPARE(h.fake.alerts.requests.size(), 1);
        const AlertRequest& request = h.fake.alerts.requests.first();
        QCOMPARE(request.messageText, QStringLiteral("Keep awake for"));
        QCOMPARE(request.informativeText, QStringLiteral("customDuration.description"));
        QCOMPARE(request.buttons, QStringList({"customDuration.start", "customDuration.cancel"}));
        QVERIFY(request.textField);
        QCOMPARE(request.textField->initialText, QStringLiteral("45"));
        QCOMPARE(request.textField->placeholder, QStringLiteral("Minutes"));
        QCOMPARE(request.textField->width, 260);
        QCOMPARE(request.textField->height, 24);
        // The application is activated before the alert is shown, and that is the only call it
        // logs.
        QCOMPARE(h.fake.application.log, QStringList{QStringLiteral("activate")});

        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(2700));
    }

    void customDurationFieldSaysWhyItCannotStart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("minutes") << " 15 " << true;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("fraction") << "1.5" << false;
        QTest::newRow("too many minutes to count") << "9223372036854775807" << false;
    }
    void customDurationFieldSaysWhyItCannotStart() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // No answer is queued; the row only needs the captured problem function, which it calls
        // directly as the field would on each edit.
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("customDuration.invalid"), QStringLiteral("Whole minutes, please"));
        h.app().startCustomDuration();
        const AlertTextField& field = *h.fake.alerts.requests.first().textField;
        // problem must be set because the rows call it: an accepted text yields an empty string, a
        // rejected one the "customDuration.invalid" text.
        QVERIFY(field.problem);
        // The dialog's Start button follows the same parser as the start itself.
        QCOMPARE(field.problem(text), accepted ? QString() : QStringLiteral("Whole minutes, please"));
        QCOMPARE(field.problem(text).isEmpty(), ::customDurationSeconds(text).has_value());
    }

    void customDurationAnswers_data() {
        // result is the alert's return code: alertFirstButtonReturn is Start,
        // alertFirstButtonReturn + 1 the second button, Cancel, and 0 any other way of closing. A
        // seconds value of 0 means nothing may start.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("confirmed") << alertFirstButtonReturn << " 15 " << qint64(900);
        QTest::newRow("cancelled with valid text") << alertFirstButtonReturn + 1 << "45" << qint64(0);
        QTest::newRow("closed another way") << 0 << "45" << qint64(0);
        QTest::newRow("zero") << alertFirstButtonReturn << "0" << qint64(0);
        QTest::newRow("empty") << alertFirstButtonReturn << "" << qint64(0);
        QTest::newRow("letters") << alertFirstButtonReturn << "soon" << qint64(0);
    }
    void customDurationAnswers() {
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        DelegateHarness h;
        h.fake.alerts.responses.push_back({result, text});
        h.app().startCustomDuration();
        // Both the delegate's held IDs and the fake's creation log stay empty unless a session
        // started, so a refused or cancelled answer takes no assertion at all.
        QCOMPARE(h.app().assertionIDs.isEmpty(), seconds == 0);
        QCOMPARE(h.fake.assertions.creations.isEmpty(), seconds == 0);
        if (seconds != 0)
            QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(seconds));
        // Rejected input says nothing and touches nothing.
        QVERIFY(h.fake.alerts.presentedErrors.isEmpty());
        // A started session builds the menu once; a refused one leaves it untouched.
        QCOMPARE(h.item().menuSets, seconds == 0 ? 0 : 1);
        // savedActive() stays an invalid QVariant until something is saved, so only a start writes
        // the saved session.
        QCOMPARE(h.savedActive().isValid(), seconds != 0);
    }

    // 153722867280912930 minutes is 9223372036854775800 seconds, far past latestSessionEnd(). The
    // end is clamped to that limit instead of the session turning open-ended, and the stop timer
    // waits the whole distance.
    void longestCustomDurationStaysTimed() {
        DelegateHarness h;
        h.fake.alerts.responses.push_back({alertFirstButtonReturn, QStringLiteral("153722867280912930")});
        h.app().startCustomDuration();
        QCOMPARE(h.app().endDate, std::optional<QDateTime>(latestSessionEnd()));
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), double(h.fake.clock.now().secsTo(latestSessionEnd())));
        QVERIFY(h.item().title.endsWith(QLatin1Char('d')));
        QVERIFY(h.app().stateTitle().startsWith(QStringLiteral("On, ")));
    }

    // Each row starts a manual session whose end would pass latestSessionEnd(), either at once or
    // after the listed number of 30-minute extensions. Every row must end exactly at that limit.
    void longSessionsSaturateAndSurviveExtension_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("extensions");
        QTest::newRow("largest 64-bit length") << std::numeric_limits<qint64>::max() << 1;
        QTest::newRow("largest custom duration") << qint64(9223372036854775800) << 2;
        QTest::newRow("ends exactly at the latest end") << qint64(-1) << 1;
        QTest::newRow("ends 10 minutes before the latest end") << qint64(-600) << 1;
    }
    void longSessionsSaturateAndSurviveExtension() {
        QFETCH(qint64, seconds);
        QFETCH(int, extensions);
        DelegateHarness h;
        // Rows below zero count back from the latest end.
        const qint64 toLatest = h.fake.clock.now().secsTo(latestSessionEnd());
        // For example, −1 gives toLatest − 1 + 1 = toLatest, so the session ends exactly at the
        // limit and its one extension would overshoot it by 1800 s.
        if (seconds < 0)
            seconds = toLatest + seconds + 1;
        h.app().startSleepPrevention(SessionOrigin::manual, seconds);
        // The start already clamps: even qint64's maximum, taken as seconds, must not produce an
        // end beyond the limit.
        QVERIFY(*h.app().endDate <= latestSessionEnd());
        for (int extension = 0; extension < extensions; ++extension)
            h.app().extendThirtyMinutes();
        QCOMPARE(h.app().endDate, std::optional<QDateTime>(latestSessionEnd()));
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), double(toLatest));
        // The saved end is stored as seconds since 1970, so the limit is converted the same way
        // before comparing.
        QCOMPARE(h.savedEnd().toDouble(), DelegateHarness::secondsSince1970(latestSessionEnd()));
        // A day later the session still runs, and the countdown still counts.
        h.fake.clock.advance(86400);
        // The stop timer is still toLatest − 86400 s away, so a day of ticks leaves the assertions
        // held.
        QVERIFY(!h.app().assertionIDs.isEmpty());
        QVERIFY(h.app().stateTitle().startsWith(QStringLiteral("On, ")));
    }

    // One harness saves at termination; a second launches from the same two settings, as the next
    // run of the application would find them.
    void longestSessionIsResumedAtLaunch() {
        DelegateHarness first;
        first.app().startSleepPrevention(SessionOrigin::manual, std::numeric_limits<qint64>::max());
        first.app().extendThirtyMinutes();
        // applicationWillTerminate writes the saved session, so it must run before the values are
        // copied across.
        first.app().applicationWillTerminate();

        DelegateHarness next;
        next.fake.settings.setBool(SettingsKey::savedSessionActive, first.savedActive().toBool());
        next.fake.settings.setRaw(SettingsKey::savedSessionEnd, first.savedEnd());
        next.app().applicationDidFinishLaunching();
        QVERIFY(!next.app().assertionIDs.isEmpty());
        // A saved end lying exactly at latestSessionEnd() is restored as a timed session, not
        // refused as too far ahead.
        QCOMPARE(next.app().endDate, std::optional<QDateTime>(latestSessionEnd()));
    }

    void startReadsTheRepresentedObject_data() {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<qint64>("seconds");
        // seconds 0: open-ended.
        QTest::newRow("64-bit integer") << QVariant::fromValue<qint64>(1800) << qint64(1800);
        QTest::newRow("int") << QVariant(3600) << qint64(3600);
        QTest::newRow("unsigned") << QVariant(7200u) << qint64(7200);
        QTest::newRow("none") << QVariant() << qint64(0);
        QTest::newRow("text of a number") << QVariant(QStringLiteral("1800")) << qint64(0);
        QTest::newRow("real") << QVariant(1800.0) << qint64(0);
        QTest::newRow("boolean") << QVariant(true) << qint64(0);
        // 18446744073709551615 is the quint64 maximum, which narrowed to qint64 would read as −1;
        // the start must treat it as no length.
        QTest::newRow("unsigned beyond 64-bit signed")
            << QVariant::fromValue<quint64>(18446744073709551615ull) << qint64(0);
    }
    void startReadsTheRepresentedObject() {
        QFETCH(QVariant, object);
        QFETCH(qint64, seconds);
        DelegateHarness h;
        h.app().start(object);
        QCOMPARE(h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(h.app().endDate.has_value(), seconds != 0);
        if (seconds != 0) {
            QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(seconds));
            QCOMPARE(h.secondsUntil(*h.app().stopTimer), double(seconds));
        }
    }

    void stopClearsAndRebuilds_data() {
        QTest::addColumn<bool>("byTimer");
        QTest::newRow("stop command") << false;
        QTest::newRow("stop timer") << true;
    }
    // Both ways of stopping must leave the same state: no IDs held, the start's three assertions
    // released, the saved session inactive, one more menu build, and the third line offering to
    // start again.
    void stopClearsAndRebuilds() {
        QFETCH(bool, byTimer);
        DelegateHarness h;
        h.app().start(QVariant::fromValue<qint64>(1800));
        const int menus = h.item().menuSets;
        // Advancing exactly 1800 s reaches the end, so the stop timer fires during that call.
        if (byTimer)
            h.fake.clock.advance(1800);
        else
            h.app().stop();
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.fake.assertions.releases.size(), 3);
        QCOMPARE(h.savedActive(), QVariant(false));
        QCOMPARE(h.item().menuSets, menus + 1);
        QCOMPARE(h.item().menuTitles().at(2), QStringLiteral("menu.start"));
    }

    // With 600 s left of a 30-minute session, the extension adds 1800 s to the old end, not to
    // now. That gives start + 3600, leaving 3600 − 1200 = 2400 s, shown as 40:00.
    void extendWithTenMinutesLeft() {
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1800));
        h.fake.clock.advance(1200);
        const int menus = h.item().menuSets;
        h.app().extendThirtyMinutes();

        QCOMPARE(*h.app().endDate, start.addSecs(3600));
        QCOMPARE(h.app().remainingText(*h.app().endDate), QStringLiteral("40:00"));
        QCOMPARE(h.savedEnd().toDouble(), DelegateHarness::secondsSince1970(start) + 3600);
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), 2400.0);
        // The countdown goes on towards the new end.
        QVERIFY(h.app().countdownTimer && h.app().countdownTimer->isValid());
        QCOMPARE(h.item().menuSets, menus + 1);
        // menuTitles() shows this line in brackets, while the menu item's own title, read directly
        // further down this file, has none.
        QCOMPARE(h.item().menuTitles().at(0), QStringLiteral("[On, 40:00 left]"));

        // The old end passes without stopping the session; the new one stops it.
        h.fake.clock.advance(600);
        QVERIFY(!h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(1800);
        QVERIFY(h.app().assertionIDs.isEmpty());
    }

    // The first extension, made at once, moves the end to start + 3600; the second, 60 s later, to
    // start + 5400, so the stop timer is 5400 − 60 = 5340 s away.
    void extendTwice() {
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1800));
        h.app().extendThirtyMinutes();
        h.fake.clock.advance(60);
        h.app().extendThirtyMinutes();
        QCOMPARE(*h.app().endDate, start.addSecs(5400));
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), 5340.0);
        QCOMPARE(h.savedEnd().toDouble(), DelegateHarness::secondsSince1970(start) + 5400);
        // 5339 s later the clock is 1 s short of the end; the last second ends the session, and
        // the three assertions are released once.
        h.fake.clock.advance(5339);
        QVERIFY(!h.app().assertionIDs.isEmpty());
        h.fake.clock.advance(1);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.fake.assertions.releases.size(), 3);
    }

    void extendJustAfterTheEnd() {
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1800));
        // The end has passed but neither timer has run yet.
        h.fake.clock.setNow(start.addMSecs(1800500));
        h.app().extendThirtyMinutes();
        // The extension builds on the end that has just passed, start + 1800 + 1800, so the stop
        // timer waits 3600 − 1800.5 = 1799.5 s.
        QCOMPARE(*h.app().endDate, start.addSecs(3600));
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), 1799.5);
        h.fake.clock.advance(1);
        QVERIFY(!h.app().assertionIDs.isEmpty());
        // One second on, 1798.5 s are left; the text rounds up to whole seconds, giving 1799 s,
        // which is 29:59.
        QCOMPARE(h.app().remainingText(*h.app().endDate), QStringLiteral("29:59"));
    }

    void extendNearTheEndStillWaitsASecond() {
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1800));
        // Far past the end (the machine slept): the new end has passed as well, so the stop comes after 1 s.
        h.fake.clock.setNow(start.addSecs(4000));
        h.app().extendThirtyMinutes();
        QCOMPARE(*h.app().endDate, start.addSecs(3600));
        // With the new end already 400 s past, the stop timer waits 1 s rather than firing inside
        // the extension itself.
        QCOMPARE(h.secondsUntil(*h.app().stopTimer), 1.0);
    }

    // An open-ended session has no end to move, so the extension leaves the end, stop timer, menu
    // and saved end as they were; with no session at all it does nothing either.
    void extendOpenEndedDoesNothing() {
        DelegateHarness h;
        h.app().start(QVariant());
        const int menus = h.item().menuSets;
        const QVariant savedEnd = h.savedEnd();
        h.app().extendThirtyMinutes();
        QVERIFY(!h.app().endDate && !h.app().stopTimer);
        QCOMPARE(h.item().menuSets, menus);
        QCOMPARE(h.savedEnd(), savedEnd);
        h.app().stopSleepPrevention(true);
        h.app().extendThirtyMinutes();
        QVERIFY(!h.app().endDate);
    }

    void extendingAnAutomationSessionSavesNothing() {
        DelegateHarness h;
        h.app().startSleepPrevention(SessionOrigin::automation, 600);
        h.app().extendThirtyMinutes();
        // 600 + 1800 = 2400 s from now, since the clock has not moved.
        QCOMPARE(*h.app().endDate, h.fake.clock.now().addSecs(2400));
        // Automation sessions are not saved for the next launch, so both settings keep false and 0
        // even after the extension.
        QCOMPARE(h.fake.settings.boolForKey(SettingsKey::savedSessionActive), false);
        QCOMPARE(h.fake.settings.doubleForKey(SettingsKey::savedSessionEnd), 0.0);
    }

    void countdownRefreshesOnlyTheFirstLine() {
        DelegateHarness h;
        h.app().start(QVariant::fromValue<qint64>(1800));
        // The first line counts the seconds while the menu is open.
        h.item().showMenu(true);
        const int menus = h.item().menuSets;
        const int retitles = h.item().firstItemRetitles;
        // One second after the start, 1799 s are left: the first line shows 29:59, while the
        // item's title rounds up to whole minutes, 30m.
        h.fake.clock.advance(1);
        QCOMPARE(h.item().menuSets, menus);
        QCOMPARE(h.item().firstItemRetitles, retitles + 1);
        QCOMPARE(h.item().menuTitles().at(0), QStringLiteral("[On, 29:59 left]"));
        QCOMPARE(h.item().title, QStringLiteral(" 30m"));
        // 1 + 1739 = 1740 s elapsed leaves 60 s: 1:00 on the first line and 1m on the item.
        h.fake.clock.advance(1739);
        QCOMPARE(h.item().menuTitles().at(0), QStringLiteral("[On, 1:00 left]"));
        QCOMPARE(h.item().title, QStringLiteral(" 1m"));
        // Throughout these seconds the first line is retitled in place; the menu is never rebuilt.
        QCOMPARE(h.item().menuSets, menus);
    }

    void countdownWithoutMenuRefreshesTheItemOnly() {
        DelegateHarness h;
        h.app().start(QVariant::fromValue<qint64>(1800));
        // With no menu items left, a tick has no first line to retitle and only redraws the status
        // item's image, once.
        h.item().menu.items.clear();
        const int images = h.item().imageSets;
        h.app().countdownTick();
        QCOMPARE(h.item().firstItemRetitles, 0);
        QCOMPARE(h.item().imageSets, images + 1);
    }

    void countdownWithoutEndDoesNothing() {
        DelegateHarness h;
        h.app().start(QVariant());
        const int images = h.item().imageSets;
        const int menus = h.item().menuSets;
        // An open-ended session has nothing to count towards, so a direct tick draws nothing and
        // leaves the session running.
        h.app().countdownTick();
        QCOMPARE(h.item().imageSets, images);
        QCOMPARE(h.item().menuSets, menus);
        QCOMPARE(h.item().firstItemRetitles, 0);
        QVERIFY(!h.app().assertionIDs.isEmpty());
    }

    void sessionEndsOnceWhicheverTimerComesFirst_data() {
        QTest::addColumn<bool>("countdownFirst");
        QTest::newRow("stop timer first") << false;
        QTest::newRow("countdown first") << true;
    }
    void sessionEndsOnceWhicheverTimerComesFirst() {
        QFETCH(bool, countdownFirst);
        DelegateHarness h;
        const QDateTime start = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1800));
        h.fake.clock.advance(1799);
        // 0.4 s before the end a tick only refreshes.
        h.fake.clock.setNow(start.addMSecs(1799600));
        h.app().countdownTick();
        QVERIFY(!h.app().assertionIDs.isEmpty());
        const int menus = h.item().menuSets;

        if (countdownFirst) {
            // A late tick finds the end passed before the stop timer has run.
            h.fake.clock.setNow(start.addMSecs(1800200));
            h.app().countdownTick();
            QVERIFY(h.app().assertionIDs.isEmpty());
        }
        // Five more seconds pass the end. In the stop-timer row the session ends here; in the
        // other row it has already ended and must not end again.
        h.fake.clock.advance(5);
        QVERIFY(h.app().assertionIDs.isEmpty());
        // Exactly one menu build, three releases and no armed timer show that the session ended
        // once, whichever timer got there first.
        QCOMPARE(h.item().menuSets, menus + 1);
        QCOMPARE(h.fake.assertions.releases.size(), 3);
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
        QCOMPARE(h.savedActive(), QVariant(false));
    }

    // What a timed session shows changes once a minute while the menu is closed (the icon's title counts whole
    // minutes), so the status item is refreshed once per minute of remaining time; while the menu is open its first
    // line counts the seconds, so it is refreshed every second.
    // Each tick reads the time and the closed-lid flag once, however many parts of it show them. A timed session
    // of 29 min 55 s in closed-lid mode: the countdown's first minute boundary is at 55 s, the heartbeat ticks
    // every 10 s from the start; each row advances to just before one tick and counts the reads of that tick alone.
    void oneTickReadsTheTimeAndTheFlagOnce_data() {
        QTest::addColumn<double>("before");
        QTest::addColumn<bool>("menuOpen");
        QTest::addColumn<int>("clockReads");
        QTest::addColumn<int>("flagReads");
        // The countdown's tick at 55 s is the first minute boundary: 1795 − 55 = 1740 s, 29
        // minutes, left.
        QTest::newRow("countdown, menu closed") << 54.9 << false << 1 << 1;
        // The menu opens at 55.5 s, 1739.5 s before the end, so its per-second ticks fall at 56,
        // 57 s and so on; 56.9 s is just before the tick at 57 s.
        QTest::newRow("countdown, menu open") << 56.9 << true << 1 << 1;
        // The delegate's reading arms the next heartbeat; the lease's date is the closed-lid controller's own
        // reading of the clock. Nothing is redrawn.
        QTest::newRow("heartbeat") << 59.9 << false << 2 << 1;
    }
    void oneTickReadsTheTimeAndTheFlagOnce() {
        QFETCH(double, before);
        QFETCH(bool, menuOpen);
        QFETCH(int, clockReads);
        QFETCH(int, flagReads);
        DelegateHarness h;
        h.fake.texts.texts.insert(QStringLiteral("state.closedLid.active"), QStringLiteral("Awake, lid closed"));
        h.fake.settings.setBool(SettingsKey::showRemaining, true);
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().applicationDidFinishLaunching();
        const QDateTime started = h.fake.clock.now();
        h.app().start(QVariant::fromValue<qint64>(1795));
        if (menuOpen) {
            h.fake.clock.advance(55.5);
            h.item().showMenu(true);
        }
        // Moves from wherever the clock stands to `before` seconds after the start; with the menu
        // open that is 56.9 − 55.5 = 1.4 s.
        h.fake.clock.advance(before - double(started.msecsTo(h.fake.clock.now())) / 1000.0);
        // The counters are reset so that only the single tick crossed by the next 0.2 s advance is
        // counted.
        h.fake.clock.nowReads = 0;
        h.flag.reads = 0;
        const int titles = h.item().titleSets + h.item().firstItemRetitles;
        const QDateTime leaseDate = h.leaseDate();
        h.fake.clock.advance(0.2);
        // The tick ran: the countdown's shows a new time, the heartbeat's refreshes the lease.
        QVERIFY(h.item().titleSets + h.item().firstItemRetitles > titles || h.leaseDate() > leaseDate);
        QCOMPARE(h.fake.clock.nowReads, clockReads);
        QCOMPARE(h.flag.reads, flagReads);
        QVERIFY(!h.app().assertionIDs.isEmpty());
    }

    // The open menu's first line changes exactly when the time left falls to the next whole second, however far
    // into a second the menu was opened: its ticks are at the session's end less whole seconds.
    void openMenuCountsInStepWithTheEnd_data() {
        QTest::addColumn<double>("openedBeforeEnd");
        QTest::newRow("half a second before a minute") << 60.5;
        QTest::newRow("a quarter second before a minute") << 60.25;
        QTest::newRow("just after a second") << 30.999;
        QTest::newRow("on a second") << 45.0;
    }
    void openMenuCountsInStepWithTheEnd() {
        QFETCH(double, openedBeforeEnd);
        DelegateHarness h;
        h.app().applicationDidFinishLaunching();
        h.app().start(QVariant::fromValue<qint64>(1800));
        const QDateTime end = *h.app().endDate;
        // Advancing 1800 − openedBeforeEnd seconds leaves exactly openedBeforeEnd seconds before
        // the menu opens, for example 60.5 s.
        h.fake.clock.advance(1800 - openedBeforeEnd);
        h.item().showMenu(true);
        // Every 100 ms for five seconds, the line shows the time left rounded up to the second, as now.
        for (int step = 0; step < 50; ++step) {
            // Integer ceiling of the milliseconds left: 60500 ms gives (60500 + 999) / 1000 = 61
            // s, shown as "1:01", while exactly 60000 ms gives 60, shown as "1:00".
            const qint64 left = (h.fake.clock.now().msecsTo(end) + 999) / 1000;
            const QString expected =
                QStringLiteral("On, %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
            // The first mismatching step fails the test, naming the time left and both texts.
            if (h.item().menu.items.first().title != expected)
                QFAIL(qPrintable(QStringLiteral("%1 s before the end the line shows \"%2\", not \"%3\"")
                                     .arg(double(h.fake.clock.now().msecsTo(end)) / 1000.0)
                                     .arg(h.item().menu.items.first().title, expected)));
            h.fake.clock.advance(0.1);
        }
    }

    void countdownRefreshesPerMinuteClosedAndPerSecondOpen() {
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::showRemaining, true);
        h.app().applicationDidFinishLaunching();
        h.app().start(QVariant::fromValue<qint64>(1800));
        RecordingStatusItem& item = h.item();
        // With showRemaining on, the item's title shows the minutes left, rounded up, after a
        // leading space.
        QCOMPARE(item.title, QStringLiteral(" 30m"));

        int titles = item.titleSets;
        int retitles = item.firstItemRetitles;
        // In 599.5 s the minute boundaries at 60, 120 … 540 s pass, giving 9 refreshes; the 1200.5
        // s left round up to 21m.
        h.fake.clock.advance(599.5);
        QCOMPARE(item.titleSets - titles, 9);
        QCOMPARE(item.title, QStringLiteral(" 21m"));
        // The tenth boundary, at 600 s, leaves exactly 1200 s, 20m; each closed-menu refresh also
        // retitled the first line.
        h.fake.clock.advance(0.5);
        QCOMPARE(item.titleSets - titles, 10);
        QCOMPARE(item.firstItemRetitles - retitles, 10);
        QCOMPARE(item.title, QStringLiteral(" 20m"));

        // Opened, the first line is brought up to the second at once and then every second.
        item.showMenu(true);
        // Opening brings the first line up to date at once, before any tick.
        QCOMPARE(item.menu.items.first().title, QStringLiteral("On, 20:00 left"));
        retitles = item.firstItemRetitles;
        h.fake.clock.advance(10);
        QCOMPARE(item.firstItemRetitles - retitles, 10);
        QCOMPARE(item.menu.items.first().title, QStringLiteral("On, 19:50 left"));

        // Closed again: the next refresh is at the next whole minute left (19 minutes, 50 s from now), then one a
        // minute until the end, where the session stops.
        item.showMenu(false);
        // At 1190 s left, the next whole minute is 1140 s, which is 50 s away.
        titles = item.titleSets;
        h.fake.clock.advance(49);
        QCOMPARE(item.titleSets - titles, 0);
        h.fake.clock.advance(1);
        QCOMPARE(item.titleSets - titles, 1);
        QCOMPARE(item.title, QStringLiteral(" 19m"));
        // 19 × 60 more seconds reach the end, 1140 s after the last refresh; the session stops and
        // leaves no timer armed.
        h.fake.clock.advance(19 * 60);
        QVERIFY(h.app().assertionIDs.isEmpty());
        QCOMPARE(h.fake.clock.validTimerCount(), 0);
    }
};

// The tests need no windowing system: the status item, alerts and clock are the harness's own
// recording objects, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(DurationCommandsTest)
#include "DurationCommandsTest.moc"
