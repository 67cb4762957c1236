/*
 * Table-driven tests for the status presentation helpers. StatusPresentation::make maps a session
 * state and a closed-lid flag to a symbol, a colour, a tooltip key and whether remaining time is
 * shown. The compact and minutes:seconds remaining texts are checked, as is secondsUntilRoundedUp
 * for both real timestamps and QDateTime. Each _data slot fills rows that its partner fetches and
 * compares, including negatives, rounding edges and the limits of qint64 and double.
 */
#include "StatusPresentation.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Registers the enum so it can serve as a QTest column type.
Q_DECLARE_METATYPE(SleepPreventionDisplayState)

class StatusPresentationTest : public QObject {
    Q_OBJECT
private slots:
    void make_data() {
        QTest::addColumn<SleepPreventionDisplayState>("prevention");
        QTest::addColumn<bool>("closedLid");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("orange");
        QTest::addColumn<QString>("tooltipKey");
        QTest::addColumn<bool>("showsRemaining");
        using S = SleepPreventionDisplayState;
        // When the closed-lid flag is set, it decides the symbol and tooltip even with no session.
        // Only timed sessions show the remaining time.
        QTest::newRow("off") << S::inactive << false << "cup.and.saucer" << false << "status.tooltip.off" << false;
        QTest::newRow("until stopped") << S::untilStopped << false << "cup.and.saucer.fill" << true
                                       << "status.tooltip.awake" << false;
        QTest::newRow("timed") << S::timed << false << "cup.and.saucer.fill" << true << "status.tooltip.awake" << true;
        QTest::newRow("closed lid, timed")
            << S::timed << true << "cup.and.heat.waves.fill" << true << "status.tooltip.closedLid" << true;
        QTest::newRow("closed lid, until stopped")
            << S::untilStopped << true << "cup.and.heat.waves.fill" << true << "status.tooltip.closedLid" << false;
        QTest::newRow("closed lid wins over no session")
            << S::inactive << true << "cup.and.heat.waves.fill" << true << "status.tooltip.closedLid" << false;
    }
    void make() {
        QFETCH(SleepPreventionDisplayState, prevention);
        QFETCH(bool, closedLid);
        QFETCH(QString, symbol);
        QFETCH(bool, orange);
        QFETCH(QString, tooltipKey);
        QFETCH(bool, showsRemaining);
        const StatusPresentation presentation = StatusPresentation::make(prevention, closedLid);
        QCOMPARE(presentation.symbolName, symbol);
        QCOMPARE(presentation.paletteColor.has_value(), orange);
        if (orange)
            QCOMPARE(*presentation.paletteColor, SystemColor::orange);
        QCOMPARE(presentation.tooltipKey, tooltipKey);
        QCOMPARE(presentation.showsRemainingTime, showsRemaining);
    }

    void compactRemainingText_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Seconds round up to whole minutes, with at least 1m: 61 gives 2m, and 3541 (59.02
        // minutes) rounds to 60, shown as 1h. Hours keep their leftover minutes ("1h5m"). Any time
        // past 86340 s rounds up to whole days: 86341 gives 1d and 86401 gives 2d. The qint64
        // maximum divided by 86400 is about 106751991167300.6, which must round up to ...301
        // without overflow.
        const QList<std::pair<qint64, const char*>> rows{
            {-5, "1m"},
            {0, "1m"},
            {1, "1m"},
            {59, "1m"},
            {60, "1m"},
            {61, "2m"},
            {2700, "45m"},
            {3540, "59m"},
            {3541, "1h"},
            {3599, "1h"},
            {3600, "1h"},
            {3601, "1h1m"},
            {3900, "1h5m"},
            {5400, "1h30m"},
            {7200, "2h"},
            {7201, "2h1m"},
            {86340, "23h59m"},
            {86341, "1d"},
            {86400, "1d"},
            {86401, "2d"},
            {172801, "3d"},
            {std::numeric_limits<qint64>::min(), "1m"},
            {std::numeric_limits<qint64>::max(), "106751991167301d"},
        };
        // Each row is named after its seconds value.
        for (const auto& [seconds, text] : rows)
            QTest::addRow("%lld", static_cast<long long>(seconds)) << seconds << QString::fromLatin1(text);
    }
    void compactRemainingText() {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(StatusPresentation::compactRemainingText(seconds), expected);
    }

    void minutesSecondsText_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Minutes are unbounded, seconds always take two digits, and negative input clamps to
        // zero. 6000000059 s is 100000000 minutes and 59 s.
        QTest::newRow("half an hour") << qint64(1800) << "30:00";
        QTest::newRow("seconds padded") << qint64(62) << "1:02";
        QTest::newRow("one second") << qint64(1) << "0:01";
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("negative is zero") << qint64(-61) << "0:00";
        QTest::newRow("minutes not limited to 59") << qint64(7200) << "120:00";
        QTest::newRow("large") << qint64(6000000059) << "100000000:59";
    }
    void minutesSecondsText() {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(::minutesSecondsText(seconds), expected);
    }

    void secondsUntilRoundedUp_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("until");
        QTest::addColumn<bool>("representable");
        QTest::addColumn<qint64>("expected");
        // A real timestamp with a fractional part, so that differences are not exact in binary.
        const double now = 1772445600.123;
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("0.4 s ahead") << now << now + 0.4 << true << qint64(1);
        QTest::newRow("exactly now") << now << now << true << qint64(0);
        QTest::newRow("0.4 s ago") << now << now - 0.4 << true << qint64(0);
        // Rounding up toward positive infinity: -0.4 becomes 0 and -1.4 becomes -1.
        QTest::newRow("1.4 s ago") << now << now - 1.4 << true << qint64(-1);
        // Two large reals whose difference is not exactly 1800 must still give 1800, not 1801.
        QTest::newRow("whole seconds stay whole") << now << now + 1800.0 << true << qint64(1800);
        // 59.01 s rounds up to 60, not 59.
        QTest::newRow("59.01 s") << now << now + 59.01 << true << qint64(60);
        // A far but finite instant still gives an exact whole count.
        QTest::newRow("year 9999") << now << 253402300799.0 << true << qint64(253402300799 - 1772445600);
        // Values that are NaN, infinite, or as far as ±1e17 s yield no value at all rather than a
        // clamped number.
        QTest::newRow("not a number") << now << std::nan("") << false << qint64(0);
        QTest::newRow("infinite") << now << inf << false << qint64(0);
        QTest::newRow("minus infinite") << now << -inf << false << qint64(0);
        QTest::newRow("too far for milliseconds") << now << 1e17 << false << qint64(0);
        QTest::newRow("too far back") << now << -1e17 << false << qint64(0);
    }
    void secondsUntilRoundedUp() {
        QFETCH(double, from);
        QFETCH(double, until);
        QFETCH(bool, representable);
        QFETCH(qint64, expected);
        const std::optional<qint64> seconds = ::secondsUntilRoundedUp(from, until);
        QCOMPARE(seconds.has_value(), representable);
        if (representable)
            QCOMPARE(*seconds, expected);
    }

    // The QDateTime overload also rounds the millisecond difference up: 61200 ms gives 62, -300
    // gives 0 and -1300 gives -1.
    void secondsBetweenInstantsRoundUp_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("61.2 s") << qint64(61200) << qint64(62);
        QTest::newRow("0.3 s") << qint64(300) << qint64(1);
        QTest::newRow("exact") << qint64(7200000) << qint64(7200);
        QTest::newRow("0") << qint64(0) << qint64(0);
        QTest::newRow("0.3 s ago") << qint64(-300) << qint64(0);
        QTest::newRow("1.3 s ago") << qint64(-1300) << qint64(-1);
    }
    void secondsBetweenInstantsRoundUp() {
        QFETCH(qint64, milliseconds);
        QFETCH(qint64, expected);
        // A fixed UTC instant with 500 ms, so that offsets are taken from a time that is not a
        // whole second.
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0, 500), Qt::UTC);
        QCOMPARE(::secondsUntilRoundedUp(now, now.addMSecs(milliseconds)), expected);
    }
};

QTEST_GUILESS_MAIN(StatusPresentationTest)
#include "StatusPresentationTest.moc"
