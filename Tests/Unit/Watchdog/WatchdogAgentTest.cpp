// The real CorvaneWatchdog, run as a process. Its command is fixed to /usr/bin/sudo, so each case runs in a private
// mount namespace with a recording stand-in bind-mounted over that path.

#include "PrivateMountNamespace.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where oneRun puts the lease and which variables lead the agent to it: the path variable itself,
// an absolute XDG_DATA_HOME, the HOME fallback, or a relative XDG_DATA_HOME that the agent must
// pass over in favour of HOME.
enum class LeasePlace { variable, xdgDataHome, home, relativeXdgDataHome };
// Path below the data directory that the agent uses when CORVANE_WEBSITE_LEASE_PATH is unset or
// empty. The tests join it to XDG_DATA_HOME or to HOME/.local/share to predict which file the
// agent judges.
const QString leaseTail = QStringLiteral("quenmoor/CorvaneWebsite/closed-lid.lease");

// Creates the file (and its folders) and dates it `age` seconds before now, at a whole second.
bool placeLease(const QString& path, qint64 age) {
    // Taken in UTC so that the reference instant does not depend on the local zone. A negative
    // age, as in the future-date row, dates the file after now.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // The && skips the dating step when the write failed, so a false result means either step went
    // wrong.
    return TestFiles::write(path, TestFiles::earlierLease) && TestFiles::age(path, now, static_cast<double>(age));
}

// Runs the agent once on the lease at `lease`, with a stand-in over /usr/bin/sudo whose shell body is `standIn`
// (written into `directory`).
NamespaceOutcome runAgent(const QTemporaryDir& directory, const QString& lease, const QByteArray& standIn,
                          const QStringList& arguments = {}) {
    // The script lives in the case's temporary directory and vanishes with it.
    const QString script = directory.filePath(QStringLiteral("sudo"));
    // When writing fails, an empty outcome comes back instead of running the agent against the
    // host's real sudo.
    if (!PrivateMountNamespace::writeScript(script, standIn))
        return {};
    // Only the lease variable is set, so callers of this helper always name the lease directly.
    // The fallbacks through XDG_DATA_HOME and HOME are covered by oneRun.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH"), lease);
    PrivateMountNamespace space;
    // The bind holds only inside the namespace, so the agent's fixed sudo call reaches the script
    // while the host's /usr/bin/sudo stays as it is.
    space.bind(script, QStringLiteral("/usr/bin/sudo"));
    return space.run(QStringLiteral(CORVANE_WATCHDOG_BINARY), arguments, environment);
}

} // namespace

// Registers LeasePlace so that it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(LeasePlace)

class WatchdogAgentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Runs once before every case; when no private mount namespace can be made, all cases are
        // skipped with the helper's reason.
        if (const QString reason = PrivateMountNamespace::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    // Each row gives the lease location, whether the path variable is set but empty, and the lease
    // age. It also gives the script's exit status and whether it can be launched. Then come the
    // agent's expected exit code and exact standard error, whether the script ran, and whether the
    // lease is still there afterwards.
    void oneRun_data() {
        QTest::addColumn<LeasePlace>("place");
        QTest::addColumn<bool>("variableSetEmpty");
        QTest::addColumn<std::optional<int>>("age"); // seconds before now; nothing = no lease file
        QTest::addColumn<int>("commandExit");
        QTest::addColumn<bool>("commandLaunchable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<bool>("commandRan");
        QTest::addColumn<bool>("leaseAfter");

        using Age = std::optional<int>;
        // With no file there is nothing to judge: the agent exits 0, says nothing and does not
        // call sudo.
        QTest::newRow("no lease") << LeasePlace::variable << false << Age() << 0 << true << 0 << QByteArray() << false
                                  << false;
        QTest::newRow("fresh lease") << LeasePlace::variable << false << Age(10) << 0 << true << 0 << QByteArray()
                                     << false << true;
        // 85 s and 91 s sit on either side of the 90-second limit that WatchdogLeaseTest pins to
        // the nanosecond. A date an hour ahead counts as fresh, not stale.
        QTest::newRow("85 s: still within the limit")
            << LeasePlace::variable << false << Age(85) << 0 << true << 0 << QByteArray() << false << true;
        QTest::newRow("future date") << LeasePlace::variable << false << Age(-3600) << 0 << true << 0 << QByteArray()
                                     << false << true;
        // Stale lease and a successful clear command: the lease is removed.
        QTest::newRow("91 s, sleep restored")
            << LeasePlace::variable << false << Age(91) << 0 << true << 0 << QByteArray() << true << false;
        // Any failing status from the command gives agent exit 1 and keeps the lease. The 42 row
        // shows that the child's own status is quoted in the message, not merely "1".
        QTest::newRow("91 s, command exits 1")
            << LeasePlace::variable << false << Age(91) << 1 << true << 1
            << QByteArray("Standalone edition watchdog could not restore sleep (exit 1).\n") << true << true;
        QTest::newRow("91 s, command exits 42")
            << LeasePlace::variable << false << Age(91) << 42 << true << 1
            << QByteArray("Standalone edition watchdog could not restore sleep (exit 42).\n") << true << true;
        // The script is written with commandLaunchable false, so the launch itself fails. The
        // agent then reports the system's error text, the record file is never created, and the
        // lease stays.
        QTest::newRow("91 s, command cannot be launched")
            << LeasePlace::variable << false << Age(91) << 0 << false << 1
            << QByteArray("Standalone edition watchdog failed: Permission denied\n") << false << true;
        // A variable that is set but empty is treated like an unset one, so the XDG_DATA_HOME
        // location is the one judged and cleared.
        QTest::newRow("empty variable: XDG_DATA_HOME")
            << LeasePlace::xdgDataHome << true << Age(120) << 0 << true << 0 << QByteArray() << true << false;
        QTest::newRow("no variable: HOME")
            << LeasePlace::home << false << Age(120) << 0 << true << 0 << QByteArray() << true << false;
        // XDG_DATA_HOME is "data", which is not absolute, so the agent must use HOME/.local/share
        // instead.
        QTest::newRow("relative XDG_DATA_HOME is ignored")
            << LeasePlace::relativeXdgDataHome << false << Age(120) << 0 << true << 0 << QByteArray() << true << false;
    }
    void oneRun() {
        QFETCH(LeasePlace, place);
        QFETCH(bool, variableSetEmpty);
        QFETCH(std::optional<int>, age);
        QFETCH(int, commandExit);
        QFETCH(bool, commandLaunchable);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, standardError);
        QFETCH(bool, commandRan);
        QFETCH(bool, leaseAfter);

        // Every path of the case lies in this directory. Only home is made here; the data folders
        // come from placeLease, which creates the lease's folders.
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString home = directory.filePath(QStringLiteral("home"));
        const QString dataHome = directory.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(home));

        // Removing both lease variables and pointing HOME into the temporary directory keeps the
        // user's real environment and files from steering the agent. Each case adds back only what
        // its place needs.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("HOME"), home);
        QString lease;
        switch (place) {
        case LeasePlace::variable:
            lease = directory.filePath(QStringLiteral("elsewhere/my.lease"));
            environment.insert(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH"), lease);
            // A lease at the default place must not be the one judged.
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
            break;
        case LeasePlace::xdgDataHome:
            lease = dataHome + QLatin1Char('/') + leaseTail;
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
            break;
        case LeasePlace::home:
            lease = home + QStringLiteral("/.local/share/") + leaseTail;
            break;
        case LeasePlace::relativeXdgDataHome:
            lease = home + QStringLiteral("/.local/share/") + leaseTail;
            environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data"));
            break;
        }
        // Applied after the switch so that it overrides any value a place set. The empty value
        // must make the agent fall back to the default location.
        if (variableSetEmpty)
            environment.insert(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH"), QString());

        // Without an age no file is written, which is how the "no lease" row tests a missing
        // lease.
        if (age)
            QVERIFY(placeLease(lease, *age));

        // The stand-in records its arguments and says something on standard output, which must go nowhere.
        const QString record = directory.filePath(QStringLiteral("sudo-arguments"));
        const QString standIn = directory.filePath(QStringLiteral("sudo"));
        // The script appends each argument on its own line to the record, prints a line on
        // standard output and exits with commandExit. The output check below shows the agent lets
        // none of that output through.
        QVERIFY(PrivateMountNamespace::writeScript(
            standIn,
            QStringLiteral("printf '%s\\n' \"$@\" >> %1\necho stand-in chatter\nexit %2\n")
                .arg(PrivateMountNamespace::quoted(record))
                .arg(commandExit)
                .toUtf8(),
            commandLaunchable));

        PrivateMountNamespace space;
        space.bind(standIn, QStringLiteral("/usr/bin/sudo"));
        const NamespaceOutcome outcome = space.run(QStringLiteral(CORVANE_WATCHDOG_BINARY), {}, environment);

        // If the agent did not finish, its standard error becomes the failure message.
        QVERIFY2(outcome.finished, outcome.standardError.constData());
        QCOMPARE(outcome.standardError, standardError);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardOutput, QByteArray());
        // Only the script's own redirect creates the record, so the file's existence shows whether
        // sudo was called at all.
        QCOMPARE(QFile::exists(record), commandRan);
        if (commandRan) {
            QFile recorded(record);
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            // Expected sudo arguments: -n, so that sudo fails rather than prompt for a password,
            // then the sleep-flag helper path fixed at build time, then 0.
            QCOMPARE(recorded.readAll(), QByteArray("-n\n" CORVANE_SLEEP_FLAG_HELPER_PATH "\n0\n"));
        }
        QCOMPARE(QFile::exists(lease), leaseAfter);
    }

    // The clear command runs between the agent's judgement and its removal of the lease: a recovering application
    // may write a fresh lease in that time, which is no longer the one judged stale and must stay.
    void aLeaseRenewedDuringTheClearIsKept_data() {
        // Shell text that the script runs with LEASE set to the quoted lease path, while the agent
        // waits for it.
        QTest::addColumn<QString>("renewal");
        // Two ways a renewal can look: a new file renamed over the old one, or the same file given
        // a fresh date by touch.
        QTest::newRow("rewritten (a new file moved over it)")
            << QStringLiteral("printf 'pid=2\\nstarted=2.0\\n' > \"$LEASE.new\" && mv \"$LEASE.new\" \"$LEASE\"");
        QTest::newRow("refreshed (same file, newer date)") << QStringLiteral("touch \"$LEASE\"");
    }
    void aLeaseRenewedDuringTheClearIsKept() {
        QFETCH(QString, renewal);
        QTemporaryDir directory;
        const QString lease = directory.filePath(QStringLiteral("lease"));
        // 100 s is past the 90-second limit, so the agent judges the lease stale and calls sudo.
        QVERIFY(placeLease(lease, 100));
        const NamespaceOutcome outcome =
            runAgent(directory, lease,
                     QStringLiteral("LEASE=%1\n%2\n").arg(PrivateMountNamespace::quoted(lease), renewal).toUtf8());

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.standardError, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(QFileInfo(lease).isFile());
        // The surviving file dates from within the last minute, so it is the renewed lease and not
        // the 100-second-old one that was judged.
        QVERIFY(QFileInfo(lease).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
    }

    // Only a regular file is a lease: anything else, however old, is reported in one line and left alone, and the
    // clear command does not run (it would clear a flag that somebody else may have set).
    void somethingElseAtTheLeasePlaceIsLeftAlone_data() {
        // A shell fragment that builds something other than a regular file at $1.
        QTest::addColumn<QString>("make");
        QTest::newRow("directory") << QStringLiteral("mkdir \"$1\"");
        QTest::newRow("named pipe") << QStringLiteral("mkfifo \"$1\"");
        // Even a link to a regular file is refused: the link itself is what counts.
        QTest::newRow("link to a file") << QStringLiteral(": > \"$1.target\" && ln -s \"$1.target\" \"$1\"");
    }
    void somethingElseAtTheLeasePlaceIsLeftAlone() {
        QFETCH(QString, make);
        QTemporaryDir directory;
        const QString lease = directory.filePath(QStringLiteral("lease"));
        QProcess maker;
        // With "sh" as $0 and the lease as $1, the fragment's "$1" is the lease path. touch -h
        // dates the link itself, not its target, to ten minutes ago, so only the object's type can
        // stop the agent.
        maker.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), make + QStringLiteral(" && touch -h -d '-10 min' \"$1\""),
                     QStringLiteral("sh"), lease});
        QVERIFY(maker.waitForFinished(30000));
        QCOMPARE(maker.exitCode(), 0);
        const QString record = directory.filePath(QStringLiteral("sudo-arguments"));
        // The script only writes "ran" to the record, so any call to sudo would leave the file
        // behind.
        const NamespaceOutcome outcome = runAgent(
            directory, lease, QStringLiteral("echo ran > %1\n").arg(PrivateMountNamespace::quoted(record)).toUtf8());

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        // The path appears as the bytes from QFile::encodeName, the same form the agent prints.
        QCOMPARE(outcome.standardError, "Standalone edition watchdog: " + QFile::encodeName(lease) +
                                            " is not a regular file and is left alone.\n");
        QVERIFY(!QFile::exists(record));
        QVERIFY(QFileInfo(lease).isSymLink() || QFileInfo::exists(lease));
    }

    // A variable naming a missing file still wins over the default location: even with a stale
    // lease there, the agent exits 0, says nothing, does not call sudo and leaves that lease in
    // place.
    void variableNamingNoFileIsQuiet() {
        QTemporaryDir directory;
        const QString record = directory.filePath(QStringLiteral("sudo-arguments"));
        const QString standIn = directory.filePath(QStringLiteral("sudo"));
        QVERIFY(PrivateMountNamespace::writeScript(
            standIn, QStringLiteral("echo ran > %1\n").arg(PrivateMountNamespace::quoted(record)).toUtf8()));
        // A stale lease sits at the default place, but the variable points elsewhere.
        const QString defaultLease = directory.filePath(QStringLiteral("data/") + leaseTail);
        // Ten minutes old, far past the limit, so only the variable keeps the agent from clearing
        // it.
        QVERIFY(placeLease(defaultLease, 600));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), directory.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH"), directory.filePath(QStringLiteral("none")));
        PrivateMountNamespace space;
        space.bind(standIn, QStringLiteral("/usr/bin/sudo"));
        const NamespaceOutcome outcome = space.run(QStringLiteral(CORVANE_WATCHDOG_BINARY), {}, environment);

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.standardError, QByteArray());
        QVERIFY(!QFile::exists(record));
        QVERIFY(QFile::exists(defaultLease));
    }

    // Someone who asks the agent what it is gets an answer, and the agent does nothing else, not even with a stale
    // lease; the timer runs it without arguments.
    void helpAndVersionAnswerAndDoNothing_data() {
        // Each row gives an argument and the start of the output the agent must print for it.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("--help") << "--help" << QByteArray("Usage: CorvaneWatchdog\n");
        QTest::newRow("-h") << "-h" << QByteArray("Usage: CorvaneWatchdog\n");
        // CORVANE_VERSION is set at build time, so the expected line follows the build.
        QTest::newRow("--version") << "--version" << QByteArray("CorvaneWatchdog " CORVANE_VERSION "\n");
    }
    void helpAndVersionAnswerAndDoNothing() {
        QFETCH(QString, argument);
        QFETCH(QByteArray, printed);
        QTemporaryDir directory;
        const QString lease = directory.filePath(QStringLiteral("lease"));
        // The lease is stale, so any normal run would call sudo. The checks below prove the
        // argument stopped it.
        QVERIFY(placeLease(lease, 600));
        const QString record = directory.filePath(QStringLiteral("sudo-arguments"));
        const NamespaceOutcome outcome =
            runAgent(directory, lease,
                     QStringLiteral("echo ran > %1\n").arg(PrivateMountNamespace::quoted(record)).toUtf8(), {argument});

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.standardError, QByteArray());
        // Only the first line is fixed; more usage text may follow it.
        QVERIFY2(outcome.standardOutput.startsWith(printed), outcome.standardOutput.constData());
        QVERIFY(!QFile::exists(record));
        QVERIFY(QFile::exists(lease));
    }

    // sudo's own error text reaches the caller unchanged, before the agent's line with the child's
    // status, and the lease is kept.
    void childErrorOutputPassesThrough() {
        QTemporaryDir directory;
        const QString lease = directory.filePath(QStringLiteral("lease"));
        QVERIFY(placeLease(lease, 100));
        const NamespaceOutcome outcome =
            runAgent(directory, lease, "echo 'sudo: a password is required' >&2\nexit 1\n");

        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.standardError, QByteArray("sudo: a password is required\n"
                                                   "Standalone edition watchdog could not restore sleep (exit 1).\n"));
        QVERIFY(QFile::exists(lease));
    }
};

// Runs the cases under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(WatchdogAgentTest)
#include "WatchdogAgentTest.moc"
