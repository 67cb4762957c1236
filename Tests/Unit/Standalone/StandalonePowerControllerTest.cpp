/*
 * Tests StandalonePowerController against doubles: a sleep-flag double records each set (true) or
 * clear (false) command with its reads and waits, a manual clock fixes "now", and a real file
 * system under a temporary directory holds the lease file. Each test builds a Fixture, arranges
 * the lease and flag, builds a controller from it and calls one operation. It then checks the
 * returned Status text, the recorded commands, and whether the lease exists, with its date,
 * content and mode. Data-driven slots pair a _data table with a body that fetches columns by name,
 * so names and types must match. Static helpers are tested directly with scripted child processes,
 * directory trees and environment overrides.
 */
#include "EnvironmentOverride.h"
#include "FakeApplication.h"
#include "LinuxFileSystem.h"
#include "ManualClock.h"
#include "ScriptedChildProcesses.h"
#include "SleepFlagCommand.h"
#include "SleepFlagDouble.h"
#include "StandalonePowerController.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sys/stat.h>

// Registers the enum with Qt's meta-type system; without it ClosedLidPowerState cannot be a column
// type in QTest::addColumn or be read back by QFETCH.
Q_DECLARE_METATYPE(ClosedLidPowerState)

namespace {

// A fixed whole-second start lets lease dates be compared to clock.now() exactly, and fixes the
// started= value the controller writes into the lease.
const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// A controller over a lease in a temporary directory, the flag double and a manual clock at a whole second.
struct Fixture {
    // Must stay declared before lease, because members initialise in declaration order and lease's
    // initialiser calls directory.filePath.
    QTemporaryDir directory;
    LinuxFileSystem files;
    ManualClock clock{start};
    // Filled in the constructor; the expected error strings in the tables are exactly these texts,
    // with %1 filled by the controller.
    MapTextCatalog texts;
    // Each test sets its state, failures and whether commands take effect, then reads back
    // commands, reads and delays.
    SleepFlagDouble flag;
    // Nested under directories that do not exist yet, which enableCreatesTheLeaseDirectories and
    // heartbeatWithoutLeaseCreatesNothing rely on. Not const, so the unwritable-lease test can
    // redirect it.
    QString lease = directory.filePath(QStringLiteral("data/quenmoor/CorvaneWebsite/closed-lid.lease"));

    Fixture() {
        texts.texts.insert(QStringLiteral("error.closedLid.command"), QStringLiteral("Switching failed: %1"));
        texts.texts.insert(QStringLiteral("error.closedLid.external"), QStringLiteral("Managed elsewhere"));
        texts.texts.insert(QStringLiteral("error.closedLid.verify"), QStringLiteral("Not verified"));
        texts.texts.insert(QStringLiteral("error.closedLid.notALease"), QStringLiteral("Not a lease: %1"));
    }

    // The default of 20 attempts matches what the production constructor reports. Any change to
    // lease has to be made before this call, as the unwritable-lease test does.
    StandalonePowerController controller(int attempts = 20) {
        return makeControllerOver(flag, files, clock, texts, lease, attempts);
    }

    // QVERIFY inside a helper returns only from the helper: the failure is recorded, but the
    // calling test keeps running.
    void placeLease(const QByteArray& content = TestFiles::earlierLease) { QVERIFY(TestFiles::write(lease, content)); }
    // Sets the modification date this many seconds before clock.now(); a negative value gives a
    // future date, as the "future date" staleness row uses.
    void ageLease(double seconds) { QVERIFY(TestFiles::age(lease, clock.now(), seconds)); }
    // Called only after the test has checked that the lease exists.
    QDateTime leaseDate() const { return files.modificationDate(lease).value(); }
    QByteArray leaseContent() const { return TestFiles::read(lease); }
};

// Success maps to an empty string, so table rows express "no error" as QString() and compare with
// one QCOMPARE. error() is read only when the status is not ok.
QString description(const Status& status) {
    return status.ok() ? QString() : status.error().description;
}

} // namespace

class StandalonePowerControllerTest : public QObject {
    Q_OBJECT
private slots:
    // The four situations of (lease, flag) and what enable() makes of each.
    void enableFollowsLeaseAndFlag_data() {
        // commands is the expected sequence of set/clear calls; leaseRewritten says whether
        // content changed, which is checked only when leaseAfter says the lease still exists.
        QTest::addColumn<bool>("leasePresent");
        QTest::addColumn<ClosedLidPowerState>("flag");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("leaseRewritten");
        QTest::addColumn<bool>("leaseAfter");

        QTest::newRow("idle, flag clear")
            << false << ClosedLidPowerState::disabled << QList<bool>{true} << QString() << true << true;
        // An unreadable flag is not treated as someone else's setting, so enable() still switches
        // and writes its own lease.
        QTest::newRow("idle, flag unreadable before the switch")
            << false << ClosedLidPowerState::unknown << QList<bool>{true} << QString() << true << true;
        // No lease but a set flag means another party owns the setting: enable() refuses, runs
        // nothing and writes no lease.
        QTest::newRow("flag set by someone else") << false << ClosedLidPowerState::enabled << QList<bool>{}
                                                  << QStringLiteral("Managed elsewhere") << false << false;
        // The flag is already in force under a lease, so no command runs and only the lease's date
        // is refreshed; its content stays the old one.
        QTest::newRow("owned and in force")
            << true << ClosedLidPowerState::enabled << QList<bool>{} << QString() << false << true;
        // The lease says owned but the flag reads clear, so enable() sets it again and rewrites
        // the lease.
        QTest::newRow("owned, cleared elsewhere")
            << true << ClosedLidPowerState::disabled << QList<bool>{true} << QString() << true << true;
    }
    void enableFollowsLeaseAndFlag() {
        QFETCH(bool, leasePresent);
        QFETCH(ClosedLidPowerState, flag);
        QFETCH(QList<bool>, commands);
        QFETCH(QString, error);
        QFETCH(bool, leaseRewritten);
        QFETCH(bool, leaseAfter);

        Fixture f;
        f.flag.state = flag;
        // Differs from anything this controller writes, so comparing content afterwards reveals
        // whether the lease was rewritten or only touched.
        const QByteArray oldContent = "pid=1\nstarted=1.0\n";
        if (leasePresent) {
            f.placeLease(oldContent);
            // Ageing by 30 s makes a later date equal to now prove that enable() moved it.
            f.ageLease(30);
        }
        StandalonePowerController controller = f.controller();

        QCOMPARE(description(controller.enable()), error);
        QCOMPARE(f.flag.commands, commands);
        QCOMPARE(QFile::exists(f.lease), leaseAfter);
        if (leaseAfter) {
            // Whether rewritten or only refreshed, the lease carries the date of now.
            QCOMPARE(f.leaseDate(), f.clock.now());
            QCOMPARE(f.leaseContent() != oldContent, leaseRewritten);
        }
        // Success leaves the flag set because the double applies commands by default; error rows
        // leave it as it was.
        if (error.isEmpty())
            QCOMPARE(f.flag.state, ClosedLidPowerState::enabled);
    }

    void enableRollsBackWhenTheFlagNeverReadsSet() {
        Fixture f;
        f.flag.state = ClosedLidPowerState::unknown;
        // The set command is recorded but the state never changes, so verification never reads
        // enabled and enable() must roll back.
        f.flag.commandsTakeEffect = false;
        StandalonePowerController controller = f.controller();

        QCOMPARE(description(controller.enable()), QStringLiteral("Not verified"));
        // One read before the switch, then 20 verification reads with 19 waits between them.
        QCOMPARE(f.flag.reads, 21);
        QCOMPARE(f.flag.delays, 19);
        // The rollback clear follows the failed verification, and since the clear succeeds the
        // lease is removed.
        QCOMPARE(f.flag.commands, (QList<bool>{true, false}));
        QVERIFY(!QFile::exists(f.lease));
    }

    // A rollback whose clear command fails keeps the lease: the flag may be set, and only a lease makes the watchdog
    // and the next launch clear it.
    void enableReportsTheSetFailureAfterRollingBack_data() {
        QTest::addColumn<bool>("clearFailsToo");
        QTest::addColumn<bool>("leaseAfter");
        QTest::newRow("clear succeeds") << false << false;
        QTest::newRow("clear fails as well: lease kept") << true << true;
    }
    void enableReportsTheSetFailureAfterRollingBack() {
        QFETCH(bool, clearFailsToo);
        QFETCH(bool, leaseAfter);
        Fixture f;
        // Error is domain, code and description. A failing set still triggers a clear, and the
        // outcome keeps the set's error, code 7 here, not the clear's.
        f.flag.setFailure = Error{QStringLiteral("test"), 7, QStringLiteral("set refused")};
        if (clearFailsToo)
            f.flag.clearFailure = Error{QStringLiteral("test"), 8, QStringLiteral("clear refused")};
        StandalonePowerController controller = f.controller();

        const Status outcome = controller.enable();
        QCOMPARE(description(outcome), QStringLiteral("set refused"));
        QCOMPARE(outcome.error().code, 7);
        QCOMPARE(f.flag.commands, (QList<bool>{true, false}));
        // Only the read before the switch: a failed set is not followed by verification reads.
        QCOMPARE(f.flag.reads, 1);
        QCOMPARE(QFile::exists(f.lease), leaseAfter);
    }

    // Verification fails and the rollback clear fails too, so the flag may still be set and the
    // regular-file lease must remain.
    void failedVerificationWithFailingRollbackKeepsTheLease() {
        Fixture f;
        f.flag.commandsTakeEffect = false;
        f.flag.clearFailure = Error{QStringLiteral("test"), 8, QStringLiteral("clear refused")};
        StandalonePowerController controller = f.controller();

        QCOMPARE(description(controller.enable()), QStringLiteral("Not verified"));
        QCOMPARE(f.flag.commands, (QList<bool>{true, false}));
        QVERIFY(QFileInfo(f.lease).isFile());
    }

    // Only a regular file is a lease: anything else at its place is neither owned nor judged, and never removed.
    void somethingElseAtTheLeasePlaceIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << QStringLiteral("directory");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
        QTest::newRow("link to a regular file") << QStringLiteral("link");
    }
    void somethingElseAtTheLeasePlaceIsLeftAlone() {
        QFETCH(QString, kind);
        Fixture f;
        // With the flag set, a controller that took the obstruction for its lease would clear the
        // flag; an empty command list proves it did not.
        f.flag.state = ClosedLidPowerState::enabled;
        QVERIFY(QDir().mkpath(QFileInfo(f.lease).path()));
        const QByteArray path = QFile::encodeName(f.lease);
        if (kind == QStringLiteral("directory")) {
            QVERIFY(QDir().mkpath(f.lease));
        } else if (kind == QStringLiteral("fifo")) {
            // A named pipe with private mode; mkfifo returns 0 on success.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            const QString target = f.directory.filePath(QStringLiteral("target"));
            QVERIFY(TestFiles::write(target, TestFiles::earlierLease));
            // A symbolic link to a regular file holding lease content; the path itself is a link,
            // so it still does not count as a lease.
            QVERIFY(QFile::link(target, f.lease));
        }
        // 600 s is past the 90 s limit, so recoverStaleLease would act if it judged the
        // obstruction a lease.
        f.ageLease(600);
        StandalonePowerController controller = f.controller();

        // Each operation treats the obstruction as no lease: nothing owned, every call ok, no
        // command, nothing removed.
        QVERIFY(!controller.ownsCurrentSetting());
        QVERIFY(controller.leaseObstruction().has_value());
        QVERIFY(controller.disableIfOwned().ok());
        QVERIFY(controller.recoverStaleLease(90).ok());
        QVERIFY(controller.heartbeat().ok());
        QVERIFY(f.flag.commands.isEmpty());

        // With the flag clear, enable() would otherwise switch; instead it reports the notALease
        // text with the path and runs nothing.
        f.flag.state = ClosedLidPowerState::disabled;
        QCOMPARE(description(controller.enable()), QStringLiteral("Not a lease: ") + f.lease);
        QVERIFY(f.flag.commands.isEmpty());
        // isSymLink is checked first because QFileInfo::exists follows a link to its target.
        QVERIFY(QFileInfo(f.lease).isSymLink() || QFileInfo::exists(f.lease));
    }

    // Both an absent lease and a regular file are no obstruction, and a placed regular lease
    // counts as owned.
    void aRegularLeaseIsNoObstruction() {
        Fixture f;
        StandalonePowerController controller = f.controller();
        QVERIFY(!controller.leaseObstruction());
        f.placeLease();
        QVERIFY(!controller.leaseObstruction());
        QVERIFY(controller.ownsCurrentSetting());
    }

    void disableIfOwned_data() {
        QTest::addColumn<bool>("leasePresent");
        QTest::addColumn<bool>("clearFails");
        QTest::addColumn<bool>("clearTakesEffect");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("leaseAfter");
        QTest::addColumn<ClosedLidPowerState>("flagAfter");

        // Without a lease the flag is someone else's: no read, no command, and it stays set.
        QTest::newRow("no lease leaves someone else's flag alone")
            << false << false << true << QList<bool>{} << QString() << false << ClosedLidPowerState::enabled;
        QTest::newRow("owned: cleared and released")
            << true << false << true << QList<bool>{false} << QString() << false << ClosedLidPowerState::disabled;
        // A failed clear keeps the lease so the watchdog and the next launch can still clear the
        // flag.
        QTest::newRow("clear command fails: lease kept")
            << true << true << true << QList<bool>{false} << QStringLiteral("clear refused") << true
            << ClosedLidPowerState::enabled;
        // The clear is issued but the double ignores it, so verification fails with "Not verified"
        // and the lease stays.
        QTest::newRow("flag stays set: lease kept")
            << true << false << false << QList<bool>{false} << QStringLiteral("Not verified") << true
            << ClosedLidPowerState::enabled;
    }
    void disableIfOwned() {
        QFETCH(bool, leasePresent);
        QFETCH(bool, clearFails);
        QFETCH(bool, clearTakesEffect);
        QFETCH(QList<bool>, commands);
        QFETCH(QString, error);
        QFETCH(bool, leaseAfter);
        QFETCH(ClosedLidPowerState, flagAfter);

        Fixture f;
        f.flag.state = ClosedLidPowerState::enabled;
        // False only in the "flag stays set" row, where the clear is recorded but the state keeps
        // reading enabled.
        f.flag.commandsTakeEffect = clearTakesEffect;
        if (clearFails)
            f.flag.clearFailure = Error{QStringLiteral("test"), 1, QStringLiteral("clear refused")};
        if (leasePresent)
            f.placeLease();
        StandalonePowerController controller = f.controller();

        QCOMPARE(description(controller.disableIfOwned()), error);
        QCOMPARE(f.flag.commands, commands);
        QCOMPARE(QFile::exists(f.lease), leaseAfter);
        QCOMPARE(f.flag.state, flagAfter);
        // Ownership is decided from the lease alone, so without one the flag is never even read.
        if (!leasePresent)
            QCOMPARE(f.flag.reads, 0);
    }

    void verificationAttemptsBelowTwoMeanOneRead_data() {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("delays");
        // Attempts below one are raised to one read; waits come only between reads, so delays are
        // always reads minus one, as the "three" row shows.
        QTest::newRow("zero") << 0 << 1 << 0;
        QTest::newRow("negative") << -5 << 1 << 0;
        QTest::newRow("one") << 1 << 1 << 0;
        QTest::newRow("three") << 3 << 3 << 2;
    }
    void verificationAttemptsBelowTwoMeanOneRead() {
        QFETCH(int, attempts);
        QFETCH(int, reads);
        QFETCH(int, delays);
        Fixture f;
        f.flag.state = ClosedLidPowerState::unknown;
        const StandalonePowerController controller = f.controller(attempts);

        QCOMPARE(controller.verificationAttempts(), reads);
        // The state stays unknown, so no read matches and every attempt is used.
        QVERIFY(!controller.waitForState(ClosedLidPowerState::enabled));
        QCOMPARE(f.flag.reads, reads);
        QCOMPARE(f.flag.delays, delays);
    }

    void verificationStopsAtTheFirstMatch() {
        Fixture f;
        // Reads are returned in this order; the third matches, so waiting stops after 3 reads and
        // 2 waits and the fourth is never consumed.
        f.flag.scriptedReads = {ClosedLidPowerState::unknown, ClosedLidPowerState::disabled,
                                ClosedLidPowerState::enabled, ClosedLidPowerState::disabled};
        const StandalonePowerController controller = f.controller();
        QVERIFY(controller.waitForState(ClosedLidPowerState::enabled));
        QCOMPARE(f.flag.reads, 3);
        QCOMPARE(f.flag.delays, 2);
    }

    void currentStateReadsEveryTime() {
        Fixture f;
        const StandalonePowerController controller = f.controller();
        // The double starts clear; the next read after a change sees the new state, so nothing is
        // cached.
        QCOMPARE(controller.currentState(), ClosedLidPowerState::disabled);
        f.flag.state = ClosedLidPowerState::enabled;
        QCOMPARE(controller.currentState(), ClosedLidPowerState::enabled);
        QCOMPARE(f.flag.reads, 2);
    }

    // The switching command through the child-process service, and how its failures read.
    void runPMSetReportsTheCommand_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("error");

        // Exit status 0 means success whatever the error output says.
        QTest::newRow("set succeeds, chatter ignored") << true << 0 << QByteArray("noise\n") << QString();
        QTest::newRow("clear succeeds") << false << 0 << QByteArray() << QString();
        // A failing command's error output is trimmed at both ends and put into the command text,
        // e.g. "sudo: a password is required\n" becomes "Switching failed: sudo: a password is
        // required".
        QTest::newRow("one line, trimmed") << true << 1 << QByteArray("sudo: a password is required\n")
                                           << QStringLiteral("Switching failed: sudo: a password is required");
        QTest::newRow("surrounding space and lines") << false << 1 << QByteArray("\n  helper: refused \r\n\n")
                                                     << QStringLiteral("Switching failed: helper: refused");
        // Only outer white space is removed; a line break inside the message stays.
        QTest::newRow("inner line break kept")
            << true << 1 << QByteArray("first\nsecond\n") << QStringLiteral("Switching failed: first\nsecond");
        // With nothing usable to quote, the text falls back to "sudo exit" and the exit status.
        QTest::newRow("nothing written") << true << 2 << QByteArray()
                                         << QStringLiteral("Switching failed: sudo exit 2");
        QTest::newRow("only white space")
            << true << 1 << QByteArray(" \n\t\n") << QStringLiteral("Switching failed: sudo exit 1");
        // Output that is not valid UTF-8 is dropped whole and the exit status is reported instead.
        QTest::newRow("not UTF-8") << false << 3 << QByteArray("caf\xe9 \xff\xfe\n")
                                   << QStringLiteral("Switching failed: sudo exit 3");
        // Valid multi-byte UTF-8 is decoded and kept.
        QTest::newRow("UTF-8 kept") << true << 1 << QByteArray("Passwort f\xc3\xbcr root\n")
                                    << QStringLiteral("Switching failed: Passwort f\u00fcr root");
    }
    void runPMSetReportsTheCommand() {
        QFETCH(bool, enabled);
        QFETCH(int, exitStatus);
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, error);

        Fixture f;
        ScriptedChildProcesses processes;
        processes.script.push_back(ProcessOutcome{exitStatus, errorOutput});

        const Status outcome = StandalonePowerController::runPMSet(enabled, processes, f.texts);
        QCOMPARE(description(outcome), error);
        QCOMPARE(processes.invocations.size(), 1);
        const ScriptedChildProcesses::Invocation& run = processes.invocations.first();
        // Runs through sudo with -n, then the helper path, then 1 to set or 0 to clear, capturing
        // error output for the message.
        QCOMPARE(run.program, QStringLiteral("/usr/bin/sudo"));
        QCOMPARE(run.arguments, (QStringList{QStringLiteral("-n"), QString::fromUtf8(SleepFlagCommand::helper),
                                             enabled ? QStringLiteral("1") : QStringLiteral("0")}));
        QCOMPARE(run.errorOutput, ErrorOutput::capture);
    }

    void runPMSetPassesALaunchFailureOnUnchanged() {
        Fixture f;
        ScriptedChildProcesses processes;
        // A launch failure: the scripted service returns an error instead of an outcome.
        const Error launch{QStringLiteral("posix"), 2, QStringLiteral("No such file or directory")};
        processes.script.push_back(launch);

        const Status outcome = StandalonePowerController::runPMSet(true, processes, f.texts);
        QVERIFY(!outcome.ok());
        // The launch error comes back as it is, not wrapped in the "Switching failed" text.
        QCOMPARE(outcome.error().domain, launch.domain);
        QCOMPARE(outcome.error().code, launch.code);
        QCOMPARE(outcome.error().description, launch.description);
    }

    void productionControllerRunsTheHelperThroughSudo() {
        // The production wiring: giving back an owned flag runs the clear form of the privileged command. What
        // the verification then reads depends on the machine, so only the command is checked.
        Fixture f;
        f.placeLease();
        ScriptedChildProcesses processes;
        StandalonePowerController controller(f.files, f.clock, f.texts, processes, 812, f.lease);
        // The production constructor uses 20 verification attempts and keeps the given lease path.
        QCOMPARE(controller.verificationAttempts(), 20);
        QCOMPARE(controller.leaseURL(), f.lease);
        (void)controller.disableIfOwned();
        QCOMPARE(processes.invocations.size(), 1);
        QCOMPARE(processes.invocations.first().program, QStringLiteral("/usr/bin/sudo"));
        QCOMPARE(processes.invocations.first().arguments.last(), QStringLiteral("0"));
    }

    // Staleness at the application's launch: strictly more than maxAge, measured from the modification date.
    void recoverStaleLease_data() {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("clearFails");
        QTest::addColumn<QList<bool>>("commands");
        QTest::addColumn<bool>("leaseAfter");
        QTest::addColumn<QString>("error");

        QTest::newRow("10 s: kept") << 10.0 << false << QList<bool>{} << true << QString();
        // The comparison is strict: an age of exactly 90 s is not stale, 90.5 s is.
        QTest::newRow("exactly 90 s: not stale") << 90.0 << false << QList<bool>{} << true << QString();
        QTest::newRow("90.5 s: stale") << 90.5 << false << QList<bool>{false} << false << QString();
        QTest::newRow("10 min: stale") << 600.0 << false << QList<bool>{false} << false << QString();
        // A date an hour in the future gives a negative age, which never exceeds the limit.
        QTest::newRow("future date: never stale") << -3600.0 << false << QList<bool>{} << true << QString();
        // A stale lease whose clear fails is kept, and the clear's error is returned.
        QTest::newRow("stale, clear fails: kept")
            << 600.0 << true << QList<bool>{false} << true << QStringLiteral("clear refused");
    }
    void recoverStaleLease() {
        QFETCH(double, age);
        QFETCH(bool, clearFails);
        QFETCH(QList<bool>, commands);
        QFETCH(bool, leaseAfter);
        QFETCH(QString, error);

        Fixture f;
        f.flag.state = ClosedLidPowerState::enabled;
        if (clearFails)
            f.flag.clearFailure = Error{QStringLiteral("test"), 1, QStringLiteral("clear refused")};
        f.placeLease();
        f.ageLease(age);
        StandalonePowerController controller = f.controller();

        QCOMPARE(description(controller.recoverStaleLease(90)), error);
        QCOMPARE(f.flag.commands, commands);
        QCOMPARE(QFile::exists(f.lease), leaseAfter);
        // After a successful clear the double reports the flag clear.
        if (!commands.isEmpty() && !clearFails)
            QCOMPARE(f.flag.state, ClosedLidPowerState::disabled);
    }

    // Without a lease nothing is recovered, even with the flag set, because the setting is not
    // this application's.
    void recoverWithoutLeaseDoesNothing() {
        Fixture f;
        f.flag.state = ClosedLidPowerState::enabled;
        StandalonePowerController controller = f.controller();
        QVERIFY(controller.recoverStaleLease(90).ok());
        QVERIFY(f.flag.commands.isEmpty());
    }

    void leaseText_data() {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<double>("started");
        QTest::addColumn<QByteArray>("text");
        // The lease is "pid=" and the identifier, then "started=" and the seconds, each line
        // ending in a newline.
        QTest::newRow("pid 812 at a whole second")
            << qint64(812) << 1772445600.0 << QByteArray("pid=812\nstarted=1772445600.0\n");
        // Seconds use the shortest decimal that reads back as the same double, so 0.125 stays
        // 0.125 and 0.1 prints as .1, not its binary expansion.
        QTest::newRow("milliseconds, shortest form")
            << qint64(812) << 1772445600.125 << QByteArray("pid=812\nstarted=1772445600.125\n");
        QTest::newRow("a fraction that is not exact in binary")
            << qint64(1) << 1772445600.1 << QByteArray("pid=1\nstarted=1772445600.1\n");
        // Whole numbers still carry ".0", as with 0.0 here.
        QTest::newRow("the epoch") << qint64(2147483647) << 0.0 << QByteArray("pid=2147483647\nstarted=0.0\n");
        // The shortest form may be in exponent notation; the lease always holds a plain decimal number.
        QTest::newRow("whole seconds that print shorter with an exponent")
            << qint64(812) << 1750000000.0 << QByteArray("pid=812\nstarted=1750000000.0\n");
        QTest::newRow("a small fraction") << qint64(812) << 0.0001 << QByteArray("pid=812\nstarted=0.0001\n");
        QTest::newRow("a large whole number")
            << qint64(812) << 1e22 << QByteArray("pid=812\nstarted=10000000000000000000000.0\n");
    }
    void leaseText() {
        QFETCH(qint64, pid);
        QFETCH(double, started);
        QFETCH(QByteArray, text);
        QCOMPARE(StandalonePowerController::leaseText(pid, started), text);
    }

    void writtenLeaseIsPrivateWhateverTheUmask() {
        Fixture f;
        // An umask of 0 would let a plainly created file be world-writable, so a 0600 result shows
        // the controller sets the mode itself.
        const mode_t previous = ::umask(0);
        StandalonePowerController controller = f.controller();
        const Status outcome = controller.enable();
        ::umask(previous);
        QVERIFY(outcome.ok());

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(f.lease).constData(), &info), 0);
        // Masking with 07777 compares permission and special bits only, ignoring the file-type
        // bits of st_mode.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // Written by the controller with its process identifier at the clock's whole second.
        QCOMPARE(f.leaseContent(), QByteArray("pid=812\nstarted=1772445600.0\n"));
    }

    void rewritingAnOpenLeaseMakesItPrivateAgain() {
        Fixture f;
        f.placeLease();
        // Widening the mode first shows that enable() sets 0600 again on a lease it rewrites.
        QVERIFY(f.files.setPermissions(f.lease, 0666).ok());
        StandalonePowerController controller = f.controller();
        QVERIFY(controller.enable().ok());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(f.lease).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    void enableCreatesTheLeaseDirectories() {
        Fixture f;
        // The lease's parent directories do not exist yet; enable() creates them and the new lease
        // counts as owned.
        QVERIFY(!QDir(QFileInfo(f.lease).path()).exists());
        StandalonePowerController controller = f.controller();
        QVERIFY(controller.enable().ok());
        QVERIFY(QFileInfo(f.lease).isFile());
        QVERIFY(controller.ownsCurrentSetting());
    }

    void heartbeatWithoutLeaseCreatesNothing() {
        Fixture f;
        StandalonePowerController controller = f.controller();
        // heartbeat() only touches an existing lease; with none it succeeds and creates neither
        // file nor directories.
        QVERIFY(controller.heartbeat().ok());
        QVERIFY(!QFile::exists(f.lease));
        QVERIFY(!QDir(QFileInfo(f.lease).path()).exists());
    }

    void heartbeatMovesOnlyTheDate() {
        Fixture f;
        const QByteArray content = "pid=5\nstarted=5.5\n";
        f.placeLease(content);
        f.ageLease(60);
        StandalonePowerController controller = f.controller();
        // Advancing after construction shows heartbeat() takes now from the clock at call time.
        f.clock.advance(10);
        QVERIFY(controller.heartbeat().ok());
        QCOMPARE(f.leaseDate(), f.clock.now());
        // Only the date moves; content and flag stay as they were.
        QCOMPARE(f.leaseContent(), content);
        QVERIFY(f.flag.commands.isEmpty());
    }

    // A lease that cannot be written stops enable() before any command runs; paths that fail even for root.
    void unwritableLeaseFailsBeforeTheCommand_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("parent is a regular file") << QStringLiteral("file parent");
    }
    void unwritableLeaseFailsBeforeTheCommand() {
        QFETCH(QString, obstacle);
        Fixture f;
        if (obstacle == QStringLiteral("file parent")) {
            // A regular file used as the lease's parent makes creation fail even for root.
            QFile blocker(f.directory.filePath(QStringLiteral("blocker")));
            // Opening for writing creates the file; it stays on disk when the QFile closes at the
            // end of the block.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            f.lease = blocker.fileName() + QStringLiteral("/closed-lid.lease");
        }
        StandalonePowerController controller = f.controller();

        const Status outcome = controller.enable();
        QVERIFY(!outcome.ok());
        // The file-system error comes back in the posix domain with a description, and the flag is
        // never switched.
        QCOMPARE(outcome.error().domain, QStringLiteral("posix"));
        QVERIFY(!outcome.error().description.isEmpty());
        QVERIFY(f.flag.commands.isEmpty());
        QCOMPARE(f.flag.state, ClosedLidPowerState::disabled);
    }

    // Reading the flag from the runtime unit directory of a fixture tree.
    void readSystemState_data() {
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("otherLink");
        QTest::addColumn<ClosedLidPowerState>("state");

        // Without run/systemd/system the state cannot be read and is unknown.
        QTest::newRow("no systemd runtime directory")
            << QStringList{} << QStringList{} << QString() << ClosedLidPowerState::unknown;
        QTest::newRow("nothing masked") << QStringList{QStringLiteral("run/systemd/system")} << QStringList{}
                                        << QString() << ClosedLidPowerState::disabled;
        // A suspend.target link to /dev/null in the runtime or the persistent directory reads as
        // set.
        QTest::newRow("runtime mask") << QStringList{QStringLiteral("run/systemd/system")}
                                      << QStringList{QStringLiteral("run/systemd/system/suspend.target")} << QString()
                                      << ClosedLidPowerState::enabled;
        QTest::newRow("persistent mask") << QStringList{QStringLiteral("run/systemd/system"),
                                                        QStringLiteral("etc/systemd/system")}
                                         << QStringList{QStringLiteral("etc/systemd/system/suspend.target")}
                                         << QString() << ClosedLidPowerState::enabled;
        // Only suspend.target counts; masking sleep.target alone leaves the flag clear.
        QTest::newRow("only sleep.target masked") << QStringList{QStringLiteral("run/systemd/system")}
                                                  << QStringList{QStringLiteral("run/systemd/system/sleep.target")}
                                                  << QString() << ClosedLidPowerState::disabled;
        // A suspend.target link to a real unit file is not a mask.
        QTest::newRow("suspend.target linked elsewhere")
            << QStringList{QStringLiteral("run/systemd/system")} << QStringList{}
            << QStringLiteral("run/systemd/system/suspend.target") << ClosedLidPowerState::disabled;
        // A persistent mask counts only when the runtime directory exists; otherwise the state is
        // unknown.
        QTest::newRow("mask without a runtime directory")
            << QStringList{QStringLiteral("etc/systemd/system")}
            << QStringList{QStringLiteral("etc/systemd/system/suspend.target")} << QString()
            << ClosedLidPowerState::unknown;
    }
    void readSystemState() {
        QFETCH(QStringList, directories);
        QFETCH(QStringList, masks);
        QFETCH(QString, otherLink);
        QFETCH(ClosedLidPowerState, state);

        QTemporaryDir root;
        for (const QString& directory : directories)
            QVERIFY(QDir(root.path()).mkpath(directory));
        for (const QString& mask : masks)
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), root.filePath(mask)));
        if (!otherLink.isEmpty())
            QVERIFY(QFile::link(QStringLiteral("/usr/lib/systemd/system/suspend.target"), root.filePath(otherLink)));

        LinuxFileSystem files;
        QCOMPARE(StandalonePowerController::readSystemState(files, root.path()), state);
        // A root with a trailing slash must give the same result.
        QCOMPARE(StandalonePowerController::readSystemState(files, root.path() + QLatin1Char('/')), state);
    }

    // The same place the watchdog computes without Qt, including where Qt's own lookup would differ.
    void defaultLeaseFollowsTheXdgRule_data() {
        QTest::addColumn<QByteArray>("xdgDataHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("lease");
        const QString tail = QStringLiteral("quenmoor/CorvaneWebsite/closed-lid.lease");
        // An absolute XDG_DATA_HOME is used as the base, with or without a trailing slash.
        QTest::newRow("XDG_DATA_HOME") << QByteArray("/data") << QByteArray("/home/u") << "/data/" + tail;
        QTest::newRow("XDG_DATA_HOME with a slash") << QByteArray("/data/") << QByteArray("/home/u") << "/data/" + tail;
        // Unset or relative XDG_DATA_HOME falls back to HOME/.local/share; a trailing slash on
        // HOME is not doubled.
        QTest::newRow("unset") << QByteArray() << QByteArray("/home/u") << "/home/u/.local/share/" + tail;
        QTest::newRow("relative is ignored")
            << QByteArray("data") << QByteArray("/home/u/") << "/home/u/.local/share/" + tail;
    }
    void defaultLeaseFollowsTheXdgRule() {
        QFETCH(QByteArray, xdgDataHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, lease);
        QString computed;
        {
            // A null QByteArray maps to nullopt, which is how the "unset" row gets no
            // XDG_DATA_HOME.
            const EnvironmentOverride xdg("XDG_DATA_HOME",
                                          xdgDataHome.isNull() ? std::nullopt : std::optional<QByteArray>(xdgDataHome));
            const EnvironmentOverride homeOverride("HOME", home);
            // Computed inside the block so both overrides are undone when it ends, before the
            // comparison.
            computed = StandalonePowerController::defaultLeaseURL();
        }
        QCOMPARE(computed, lease);
    }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(StandalonePowerControllerTest)
#include "StandalonePowerControllerTest.moc"
