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
