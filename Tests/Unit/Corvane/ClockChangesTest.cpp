// What the user sees stays exact when the wall clock is set, the time zone changes, a daylight-saving night passes or
// the machine sleeps: every deadline is an instant on the wall clock, and a jump of the clock is heard at once.

#include "DelegateHarness.h"
#include "ZoneScope.h"

#include <QtTest>

namespace {

struct Check {
    QDateTime at;
    bool inside = false;
};
using Checks = QList<Check>;

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A delegate with the daily window set, launched at `start`.
struct Scheduled : DelegateHarness {
    Scheduled(const QDateTime& start, int startHour, int startMinute, int endHour, int endMinute) {
        fake.clock.setNow(start);
        fake.settings.setBool(SettingsKey::scheduleEnabled, true);
        fake.settings.setInteger(SettingsKey::scheduleStartHour, startHour);
        fake.settings.setInteger(SettingsKey::scheduleStartMinute, startMinute);
        fake.settings.setInteger(SettingsKey::scheduleEndHour, endHour);
        fake.settings.setInteger(SettingsKey::scheduleEndMinute, endMinute);
        app().applicationDidFinishLaunching();
    }
    bool automationRuns() const {
        return !delegate->assertionIDs.isEmpty() && delegate->sessionOrigin == SessionOrigin::automation;
    }
    // Lets time pass until `instant`.
    void advanceTo(const QDateTime& instant) { fake.clock.advance(double(fake.clock.now().msecsTo(instant)) / 1000.0); }
};

} // namespace

Q_DECLARE_METATYPE(Checks)

class ClockChangesTest : public QObject {
    Q_OBJECT
private slots:
    // The window opens and closes where the local minutes say, on the nights the clocks move as on any other: a
    // skipped start opens the window where the clocks resume, and a repeated hour is inside the window again when
    // the clocks go back into it. The automation may be up to its 30 s tick late, never early.
    void windowsAcrossDaylightSavingNights_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QList<int>>("window");
        QTest::addColumn<Checks>("checks");
        // Europe/Berlin: 2026-03-29 02:00 CET becomes 03:00 CEST (01:00 UTC); 2026-10-25 03:00 CEST becomes 02:00 CET
        // (01:00 UTC).
        QTest::newRow("spring: a start in the skipped hour opens at 03:00, armed the day before")
            << utc(2026, 3, 28, 11, 0) << QList<int>{2, 30, 5, 0}
            << Checks{{utc(2026, 3, 29, 0, 59, 59), false}, {utc(2026, 3, 29, 1, 0, 30), true}};
        QTest::newRow("spring: an end in the skipped hour closes at 03:00")
            << utc(2026, 3, 28, 23, 0) << QList<int>{0, 30, 2, 30}
            << Checks{{utc(2026, 3, 29, 0, 59, 59), true}, {utc(2026, 3, 29, 1, 0, 30), false}};
        QTest::newRow("spring: a window wholly in the skipped hour never opens")
            << utc(2026, 3, 28, 23, 0) << QList<int>{2, 10, 2, 40}
            << Checks{{utc(2026, 3, 29, 1, 0, 30), false}, {utc(2026, 3, 29, 2, 0, 0), false}};
        QTest::newRow("autumn: the repeated hour enters the window again and leaves it at its second 02:30")
            << utc(2026, 10, 24, 20, 0) << QList<int>{1, 0, 2, 30}
            << Checks{{utc(2026, 10, 24, 23, 0, 30), true},  {utc(2026, 10, 25, 0, 29, 59), true},
                      {utc(2026, 10, 25, 0, 30, 30), false}, {utc(2026, 10, 25, 0, 59, 59), false},
                      {utc(2026, 10, 25, 1, 0, 30), true},   {utc(2026, 10, 25, 1, 29, 59), true},
                      {utc(2026, 10, 25, 1, 30, 30), false}};
        QTest::newRow("autumn: a start at 02:15 opens at its first occurrence, and stays open")
            << utc(2026, 10, 24, 20, 0) << QList<int>{2, 15, 4, 0}
            << Checks{{utc(2026, 10, 25, 0, 14, 59), false},
                      {utc(2026, 10, 25, 0, 15, 30), true},
                      {utc(2026, 10, 25, 1, 15, 30), true}};
    }
    void windowsAcrossDaylightSavingNights() {
        QFETCH(QDateTime, start);
        QFETCH(QList<int>, window);
        QFETCH(Checks, checks);
        const ZoneScope zone("Europe/Berlin");
        Scheduled h(start, window.at(0), window.at(1), window.at(2), window.at(3));
        for (const Check& check : checks) {
            h.advanceTo(check.at);
            if (h.automationRuns() != check.inside)
                QFAIL(qPrintable(QStringLiteral("at %1 UTC the window is %2")
                                     .arg(check.at.toString(Qt::ISODate), h.automationRuns() ? "open" : "closed")));
        }
    }

    // The zone changes under a running application: the window follows the local time of the new zone within the
    // automation's 30 s, whichever way it moves.
    void windowFollowsAChangeOfZone_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QDateTime>("changeAt");
        QTest::addColumn<bool>("insideAfter");
        // 07:31 UTC in winter: 08:31 in Berlin, 09:31 in Helsinki; the window is 09:00 to 17:00.
        QTest::newRow("Berlin to Helsinki: into the window")
            << QByteArray("Europe/Berlin") << QByteArray("Europe/Helsinki") << utc(2026, 3, 2, 7, 31) << true;
        QTest::newRow("Helsinki to Berlin: out of it")
            << QByteArray("Europe/Helsinki") << QByteArray("Europe/Berlin") << utc(2026, 3, 2, 7, 31) << false;
        // 15:30 UTC: 16:30 in Berlin, 10:30 in New York.
        QTest::newRow("Berlin to New York: into the window again")
            << QByteArray("Europe/Berlin") << QByteArray("America/New_York") << utc(2026, 3, 2, 16, 30) << true;
    }
    void windowFollowsAChangeOfZone() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QDateTime, changeAt);
        QFETCH(bool, insideAfter);
        const ZoneScope zone(from);
        Scheduled h(changeAt.addSecs(-600), 9, 0, 17, 0);
        h.advanceTo(changeAt);
        QCOMPARE(h.automationRuns(), !insideAfter);
        h.fake.clock.changeZone(to);
        h.fake.clock.advance(30);
        QCOMPARE(h.automationRuns(), insideAfter);
        // And the next boundary is the new zone's: the window closes at 17:00 there.
        if (insideAfter) {
            const QDateTime close = QDateTime(changeAt.toLocalTime().date(), QTime(17, 0), Qt::LocalTime);
            h.advanceTo(close.addSecs(-1));
            QVERIFY(h.automationRuns());
            h.fake.clock.advance(31);
            QVERIFY(!h.automationRuns());
        }
    }

    // The wall clock is set under a timed session (by hand, or by time synchronisation after a long time offline):
    // what the icon shows and when the session ends follow the clock within the countdown's second, and a lease
    // that now looks old is refreshed at once, before the watchdog can take it for a dead application's.
    void clockStepsReachTheSessionAtOnce_data() {
        QTest::addColumn<double>("step");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("title");
        QTest::newRow("forward past the end") << 1800.0 << false << "";
        QTest::newRow("forward within the session") << 600.0 << true << " 15m";
        QTest::newRow("back by an hour") << -3600.0 << true << " 1h25m";
        QTest::newRow("back by a few seconds") << -5.0 << true << " 26m";
    }
    void clockStepsReachTheSessionAtOnce() {
        QFETCH(double, step);
        QFETCH(bool, running);
        QFETCH(QString, title);
        DelegateHarness h;
        h.fake.settings.setBool(SettingsKey::preventClosedLidSleep, true);
        h.app().applicationDidFinishLaunching();
        h.app().start(QVariant::fromValue<qint64>(1800));
        const QDateTime end = *h.app().endDate;
        h.fake.clock.advance(300);
        QCOMPARE(h.item().title, QStringLiteral(" 25m"));

        h.fake.clock.stepClock(step);
        QCOMPARE(h.leaseExists(), running);
        if (running)
            QCOMPARE(h.leaseDate(), h.fake.clock.now());
        h.fake.clock.advance(1);
        QCOMPARE(!h.app().assertionIDs.isEmpty(), running);
        QCOMPARE(h.item().title, title);
        // The end stays where the user put it, on the wall clock.
        if (running) {
            QCOMPARE(*h.app().endDate, end);
            h.fake.clock.advance(double(h.fake.clock.now().msecsTo(end)) / 1000.0 - 0.5);
            QVERIFY(!h.app().assertionIDs.isEmpty());
            h.fake.clock.advance(0.5);
            QVERIFY(h.app().assertionIDs.isEmpty());
        }
    }

    // The machine sleeps through a deadline: after the resume, the deadline is met within its latency, whether or
    // not logind announces the resume (without it, the kernel's word that the clock jumped is enough).
    void deadlinesPassedInSuspendAreMetAtResume_data() {
        QTest::addColumn<bool>("logind");
        QTest::newRow("with logind") << true;
        QTest::newRow("without logind") << false;
    }
    void deadlinesPassedInSuspendAreMetAtResume() {
        QFETCH(bool, logind);
        // A session that ends while the machine sleeps ends within a second of the resume.
        {
            DelegateHarness h;
            h.app().applicationDidFinishLaunching();
            h.app().start(QVariant::fromValue<qint64>(600));
            h.fake.clock.suspend(1200);
            if (logind)
                h.fake.systemSleep.wake();
            h.fake.clock.advance(1);
            QVERIFY(h.app().assertionIDs.isEmpty());
            QCOMPARE(h.item().title, QString());
        }
        // A window that opened while the machine slept opens within the automation's 30 s of the resume.
        {
            Scheduled h(utc(2026, 3, 2, 10, 0), 12, 0, 17, 0);
            QVERIFY(!h.automationRuns());
            h.fake.clock.suspend(3 * 3600);
            if (logind)
                h.fake.systemSleep.wake();
            h.fake.clock.advance(30);
            QVERIFY(h.automationRuns());
        }
    }
};

QTEST_GUILESS_MAIN(ClockChangesTest)
#include "ClockChangesTest.moc"
