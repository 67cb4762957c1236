#include "FakePlatform.h"

#include <QtTest>

class FakePlatformTest : public QObject {
    Q_OBJECT
private slots:
    void timersFireInDueOrder() {
        ManualClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        auto a = clock.scheduleAt(start.addSecs(2), [&] { fired << "a"; });
        auto b = clock.scheduleAt(start.addSecs(1), [&] { fired << "b"; });
        auto c = clock.scheduleAt(start.addSecs(4), [&] { fired << "c"; });
        clock.advance(3);
        QCOMPARE(fired, QStringList({"b", "a"}));
        QVERIFY(!a->isValid() && c->isValid());
    }

    // Timers are instants on the wall clock: a set of the clock fires what it passed at once and tells the
    // observers, in either order; one set back waits for the clock to reach its instant again.
    void clockStepsFireWhatTheyPass_data() {
        QTest::addColumn<bool>("timersFirst");
        QTest::newRow("told first") << false;
        QTest::newRow("timers first") << true;
    }
    void clockStepsFireWhatTheyPass() {
        QFETCH(bool, timersFirst);
        ManualClock clock;
        clock.timersFirst = timersFirst;
        const QDateTime start = clock.now();
        QStringList events;
        clock.observeTimeChanges([&] { events << "told"; });
        auto soon = clock.scheduleAt(start.addSecs(60), [&] { events << "soon"; });
        auto later = clock.scheduleAt(start.addSecs(3600), [&] { events << "later"; });
        clock.stepClock(120);
        QCOMPARE(events, timersFirst ? QStringList({"soon", "told"}) : QStringList({"told", "soon"}));
        clock.stepClock(-600);
        QCOMPARE(events.constLast(), QStringLiteral("told"));
        // Now 480 s before the start: the later timer is 4080 s away.
        clock.advance(4079);
        QCOMPARE(events.size(), 3);
        clock.advance(1);
        QCOMPARE(events.constLast(), QStringLiteral("later"));
    }
};

QTEST_GUILESS_MAIN(FakePlatformTest)
#include "FakePlatformTest.moc"
