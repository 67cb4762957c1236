/*
 * Checks that the manual clock runs scheduled callbacks in order of due time as it advances, and
 * that repeating timers fire again at each interval.
 */
#include "AppDelegate.h"
#include "FakePlatform.h"

#include <QtTest>

class FakePlatformTest : public QObject {
    Q_OBJECT
private slots:
    void timersFireInDueOrder() {
        ManualClock clock;
        QStringList fired;
        auto a = clock.schedule(2, false, TimerAccuracy::precise, [&] { fired << "a"; });
        auto b = clock.schedule(1, true, TimerAccuracy::precise, [&] { fired << "b"; });
        clock.advance(3);
        // b is due at 1, 2 and 3 and a only at 2; at 2, a fires before b's second firing.
        QCOMPARE(fired, QStringList({"b", "a", "b", "b"}));
    }
};

QTEST_GUILESS_MAIN(FakePlatformTest)
#include "tst_fakeplatform.moc"
