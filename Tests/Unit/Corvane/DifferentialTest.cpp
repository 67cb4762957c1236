// The application's quiet timers held side by side with the ticks they replace: a plain model of the described
// behaviour (the countdown every second, the safety tick every 10 s, the automation every 30 s, the window by the
// minute) and the real logic on the fake clock run the same sequences of events, and what a user sees must agree
// within the latency of the tick the model waits for.

#include "SequenceScript.h"
#include "SideBySide.h"

#include <QtTest>

namespace {

// How many seeded sequences a run tries, and from which seed: CORVANE_SIDE_BY_SIDE_SEQUENCES and
// CORVANE_SIDE_BY_SIDE_FIRST_SEED change them for a longer search.
int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class DifferentialTest : public QObject {
    Q_OBJECT
private slots:
    // Sequences once found to disagree, or written to show a fault the seeds reach only rarely.
    void recordedSequences_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("a safety stop of the user's session inside the window: the automation takes over")
            << "zone=Europe/Berlin start=2026-03-02T09:00:00Z schedule=9:00-17:00 closedLid battery=20 "
               "kinds=display,idle,disk | pass 40; start 1800; pass 20; battery 15; pass 40; battery mains; pass 200";
        QTest::newRow("the window opens on a battery not read yet")
            << "zone=Europe/Berlin start=2026-03-02T09:00:30Z schedule=10:01-17:00 closedLid battery=20 "
               "kinds=display,idle,disk | battery 10; pass 120; battery mains; pass 60";
        QTest::newRow("a change of zone opens the window")
            << "zone=Europe/Berlin start=2026-03-02T07:21:00Z schedule=9:00-17:00 kinds=idle | pass 600; "
               "zone Europe/Helsinki; pass 120";
        QTest::newRow("the clock set past the session's end")
            << "zone=UTC start=2026-03-02T10:00:00Z kinds=display,idle | start 1800; pass 300; step 1800; pass 120";
        QTest::newRow("a window in the skipped hour, armed the day before")
            << "zone=Europe/Berlin start=2026-03-28T11:00:00Z schedule=2:30-5:00 kinds=idle | pass 50400; pass 120";
        QTest::newRow("the repeated hour enters the window again")
            << "zone=Europe/Berlin start=2026-10-24T20:00:00Z schedule=1:00-2:30 kinds=idle | pass 18000; pass 120; "
               "pass 1800";
        QTest::newRow("the window's end in the skipped hour, met before the tick would")
            << "zone=Europe/Berlin start=2026-03-29T00:54:57Z timersFirst schedule=0:30-2:30 running "
               "kinds=display,idle,disk | pass 7.19; pass 292.138; pass 6.361";
        QTest::newRow("stopped inside the window, resumed in it, the flag cleared by someone else")
            << "zone=Europe/Berlin start=2026-03-28T23:47:40Z logind schedule=3:15-2:30 running closedLid "
               "kinds=display,idle,disk noRemaining | pass 690.505; stop; suspend 4852.822; flag cleared";
        QTest::newRow("the battery back above the threshold, the flag cleared before the model's tick")
            << "zone=Europe/Helsinki start=2026-10-25T00:03:23Z logind timersFirst schedule=1:53-6:10 running "
               "closedLid "
               "battery=34 fullscreen kinds=display,idle,disk | battery 10; pass 294.482; battery 36; flag cleared";
        QTest::newRow("a start in the heat, the flag cleared before the application's safety tick")
            << "zone=Europe/Helsinki start=2026-11-14T09:18:07Z timersFirst schedule=1:30-4:00 running frontmost "
               "closedLid kinds=display,disk | thermal serious; pass 6998.81; start 480; pass 9.467; flag cleared";
        QTest::newRow("the window's minute met exactly, the comparison before the model's tick")
            << "zone=Europe/Berlin start=2026-05-13T08:45:47Z logind timersFirst schedule=10:48-17:41 battery=25 "
               "kinds=display,disk | pass 140.84; pass 4.02; battery 38";
        QTest::newRow("a session's end seconds before the window closes")
            << "zone=Europe/Berlin start=2026-10-24T23:29:32Z logind schedule=3:15-2:00 sound kinds=display,idle,disk "
               "| pass 7.773; start 1800; pass 6668";
        QTest::newRow("a timed session's end inside the window: no session for a moment, then the automation's")
            << "zone=UTC start=2026-02-17T07:27:25Z timersFirst schedule=4:00-1:00 frontmost closedLid battery=13 "
               "kinds=display,idle,disk | start 120; pass 158.693";
        QTest::newRow("suspended past a session's end, without logind")
            << "zone=UTC start=2026-03-02T10:00:00Z kinds=idle | start 600; suspend 1200; pass 120";
        QTest::newRow("suspended past the window's start, without logind")
            << "zone=UTC start=2026-03-02T10:00:00Z schedule=12:00-17:00 kinds=idle | suspend 10800; pass 120";
    }
    void recordedSequences() {
        QFETCH(QString, script);
        const std::optional<SequenceScript> parsed = SequenceScript::fromText(script);
        QVERIFY(parsed);
        QCOMPARE(parsed->toText(), script);
        const std::optional<QString> disagreement = disagreementSideBySide(parsed->normalised());
        QVERIFY2(!disagreement, qPrintable(disagreement.value_or(QString())));
    }

    // Thousands of random sequences; a failing one is cut down to the events that still make it fail, and printed as
    // a row for the table above.
    void seededSequences() {
        const int count = environmentNumber("CORVANE_SIDE_BY_SIDE_SEQUENCES", 2000);
        const int first = environmentNumber("CORVANE_SIDE_BY_SIDE_FIRST_SEED", 1);
        for (int seed = first; seed < first + count; ++seed) {
            const SequenceScript script = SequenceScript::random(quint32(seed));
            if (!disagreementSideBySide(script))
                continue;
            const SequenceScript shortest = shrinkWhileDisagreeing(script);
            QFAIL(qPrintable(QStringLiteral("seed %1 disagrees; its shortest form:\n    \"%2\"\n%3")
                                 .arg(seed)
                                 .arg(shortest.toText(), disagreementSideBySide(shortest).value_or(QString()))));
        }
    }
};

QTEST_GUILESS_MAIN(DifferentialTest)
#include "DifferentialTest.moc"
