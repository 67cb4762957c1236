/*
 * Tests WatchdogLease's two functions with fixed inputs, without files or environment variables.
 * resolvePath picks the lease path from the configured variable, XDG_DATA_HOME or HOME. isStale
 * judges a modification time against a given now. The agent test checks the same rules end to end
 * through the running process.
 */
#include "WatchdogLease.h"

#include <QtTest>

#include <limits>

class WatchdogLeaseTest : public QObject {
    Q_OBJECT
private slots:
    void resolvePath_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");

        const QString tail = QStringLiteral("quenmoor/CorvaneWebsite/closed-lid.lease");
        // A non-empty configured path is returned as it is, even when relative, whatever the other
        // two hold.
        QTest::newRow("variable wins") << "/tmp/x.lease"
                                       << "/data"
                                       << "/home/u"
                                       << "/tmp/x.lease";
        QTest::newRow("relative variable kept as it is") << "lease"
                                                         << "/data"
                                                         << "/home/u"
                                                         << "lease";
        QTest::newRow("XDG_DATA_HOME") << ""
                                       << "/data"
                                       << "/home/u"
                                       << "/data/" + tail;
        // A trailing slash on the base does not produce a doubled separator; the HOME rows check
        // the same.
        QTest::newRow("XDG_DATA_HOME with a slash") << ""
                                                    << "/data/"
                                                    << "/home/u"
                                                    << "/data/" + tail;
        QTest::newRow("home") << ""
                              << ""
                              << "/home/u"
                              << "/home/u/.local/share/" + tail;
        QTest::newRow("home with a slash") << ""
                                           << ""
                                           << "/home/u/"
                                           << "/home/u/.local/share/" + tail;
        // A relative XDG_DATA_HOME is skipped as if it were empty, and HOME decides.
        QTest::newRow("relative XDG_DATA_HOME ignored") << ""
                                                        << "data"
                                                        << "/home/u"
                                                        << "/home/u/.local/share/" + tail;
        // A home of "/" gives "/.local/share/…", with no leading double slash.
        QTest::newRow("root as home") << ""
                                      << ""
                                      << "/"
                                      << "/.local/share/" + tail;
    }
    void resolvePath() {
        QFETCH(QString, configured);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, home);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(WatchdogLease::resolvePath(configured.toStdString(), xdgDataHome.toStdString(),
                                                                   home.toStdString())),
                 path);
    }

    // Now is fixed at 1000.5 s. A lease is stale only when it is more than 90 s old: exactly 90 s
    // is fresh, and any later point is stale.
    void isStale_data() {
        QTest::addColumn<long long>("modifiedSeconds");
        QTest::addColumn<long>("modifiedNanoseconds");
        QTest::addColumn<bool>("stale");

        // Now is 1000.5 s.
        QTest::newRow("exactly 90 s") << 910LL << 500000000L << false;
        // 910.499999999 s lies 90.000000001 s before now, so it is stale.
        QTest::newRow("one nanosecond over") << 910LL << 499999999L << true;
        QTest::newRow("90.5 s") << 910LL << 0L << true;
        QTest::newRow("89.9 s") << 910LL << 600000000L << false;
        QTest::newRow("10 minutes") << 400LL << 500000000L << true;
        QTest::newRow("future") << 2000LL << 0L << false;
        QTest::newRow("same instant") << 1000LL << 500000000L << false;
        // Dates a file can be given by hand, centuries away, whose distance in nanoseconds exceeds 64 bits.
        QTest::newRow("year 3000") << 32503680000LL << 0L << false;
        QTest::newRow("1000 years before 1970") << -31556952000LL << 0L << true;
        // The extreme seconds values must still give the right direction: the earliest time is
        // stale and the latest is fresh.
        QTest::newRow("furthest past") << std::numeric_limits<long long>::min() << 0L << true;
        QTest::newRow("furthest future") << std::numeric_limits<long long>::max() << 0L << false;
    }
    void isStale() {
        QFETCH(long long, modifiedSeconds);
        QFETCH(long, modifiedNanoseconds);
        QFETCH(bool, stale);
        // A fixed now makes every row exact and independent of the clock when the test runs.
        const timespec now{1000, 500000000L};
        const timespec modified{static_cast<time_t>(modifiedSeconds), modifiedNanoseconds};
        QCOMPARE(WatchdogLease::isStale(modified, now), stale);
    }
};

QTEST_GUILESS_MAIN(WatchdogLeaseTest)
#include "WatchdogLeaseTest.moc"
