// The real root-run helper, run as a process in a private mount namespace: a tmpfs over /run takes its logind
// drop-in, and a recording stand-in over /usr/bin/systemctl answers as scripted.

#include "PrivateMountNamespace.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where the helper's drop-in lands inside the namespace's private /run. The probe copies it out if
// it exists.
const QString dropIn = QStringLiteral("/run/systemd/logind.conf.d/corvane-website.conf");
// The expected lines compare whole argument strings, so the targets must appear in exactly this
// order.
const QString targets =
    QStringLiteral("sleep.target suspend.target hibernate.target hybrid-sleep.target suspend-then-hibernate.target");
const QString maskLine = QStringLiteral("--quiet mask --runtime ") + targets;
const QString unmaskLine = QStringLiteral("--quiet unmask --runtime ") + targets;
// The reload the helper is expected to ask for: SIGHUP to the main process of systemd-logind.
const QString reloadLine = QStringLiteral("--quiet kill --kill-whom=main --signal=SIGHUP systemd-logind.service");
// Compared byte for byte with the copy the probe takes of the drop-in.
const QByteArray dropInContent = "# Written by corvane-website-sleep-flag while closed-lid mode is on.\n"
                                 "[Login]\n"
                                 "HandleLidSwitch=ignore\n"
                                 "HandleLidSwitchExternalPower=ignore\n"
                                 "HandleLidSwitchDocked=ignore\n";

// One run of the helper; what it left in /run is copied out before the namespace goes away.
struct HelperRun {
    QTemporaryDir directory;
    NamespaceOutcome outcome;

    QString path(const QString& name) const { return directory.filePath(name); }
    // Each systemctl invocation by the helper is one log line. Skipping empty parts turns an empty
    // log into an empty list.
    QStringList systemctlCalls() const {
        return QString::fromUtf8(TestFiles::read(path(QStringLiteral("systemctl.log"))))
            .split('\n', Qt::SkipEmptyParts);
    }
    // The probe creates "dropin" only when the drop-in still existed after the helper finished.
    bool dropInPresent() const { return QFile::exists(path(QStringLiteral("dropin"))); }

    // `failing` names the systemctl verbs (mask, unmask, kill) that fail with exit 1 and a message; `setup` runs
    // as root in the namespace before the helper; `asUser` runs the helper without root rights.
    void run(const QStringList& arguments, const QStringList& failing = {}, const QString& setup = {},
             bool asUser = false) {
        // QVERIFY in a void helper only returns from run(). The caller's checks that follow then
        // fail on the unset outcome.
        QVERIFY(directory.isValid());
        QString cases;
        for (const QString& verb : failing)
            cases += QStringLiteral("  %1) echo \"Failed to %1 unit: Access denied\" >&2; echo \"second line\" >&2; "
                                    "exit 1 ;;\n")
                         .arg(verb);
        const QString log = PrivateMountNamespace::quoted(path(QStringLiteral("systemctl.log")));
        QVERIFY(PrivateMountNamespace::writeScript(
            path(QStringLiteral("systemctl")),
            QStringLiteral("printf '%s\\n' \"$*\" >> %1\nenv | sort > %2\necho chatter\ncase \"$2\" in\n%3esac\n"
                           "exit 0\n")
                .arg(log, PrivateMountNamespace::quoted(path(QStringLiteral("systemctl.env"))), cases)
                .toUtf8()));

        // Runs the helper, then copies out what it left behind. Without root rights it runs from a copy, since
        // the build tree need not be open to other users.
        QString helper = QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_BINARY);
        if (asUser) {
            QVERIFY(QFile::copy(helper, path(QStringLiteral("helper"))));
            // setpriv swaps to a non-root user and group id and clears the supplementary groups
            // before the helper starts.
            helper = QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ") +
                     PrivateMountNamespace::quoted(path(QStringLiteral("helper")));
        }
        const QString out = PrivateMountNamespace::quoted(directory.path());
        // The probe keeps the helper's exit status and returns it, so outcome.exitCode is the
        // helper's. It copies the drop-in, records its octal mode with stat %a, and lists the
        // drop-in folder so stray files show up.
        QVERIFY(PrivateMountNamespace::writeScript(
            path(QStringLiteral("probe")),
            QStringLiteral("%1 \"$@\"\nstatus=$?\n"
                           "if [ -f %2 ]; then cp %2 %3/dropin; stat -c %a %2 > %3/dropin-mode; fi\n"
                           "ls -A /run/systemd/logind.conf.d > %3/listing 2>/dev/null\n"
                           "exit $status\n")
                .arg(helper, PrivateMountNamespace::quoted(dropIn), out)
                .toUtf8()));
        // By the QFile::Permission flag values: the owner has full rights, and group and others
        // may read and enter. A helper started under another user id can then reach its copied
        // binary.
        QVERIFY(QFile::setPermissions(directory.path(), QFile::Permissions(0x7755)));

        PrivateMountNamespace space;
        space.mountTmpfs(QStringLiteral("/run"));
        space.bind(path(QStringLiteral("systemctl")), QStringLiteral("/usr/bin/systemctl"));
        // setup runs as root inside the namespace before the probe, to pre-build state such as an
        // existing drop-in or a blocked folder.
        if (!setup.isEmpty())
            space.prepare(setup);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A marker set only in the caller's environment. childrenGetAFixedEnvironment checks that
        // it never reaches systemctl.
        environment.insert(QStringLiteral("CORVANE_PROBE"), QStringLiteral("from the caller"));
        outcome = space.run(path(QStringLiteral("probe")), arguments, environment);
        // On failure, the namespace's standard error is shown as the message.
        QVERIFY2(outcome.finished, outcome.standardError.constData());
    }
};

} // namespace

class SleepFlagHelperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Every test needs the namespace, so the whole case is skipped with the reason when one
        // cannot be made.
        if (const QString reason = PrivateMountNamespace::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void anythingButOneOrZeroIsAUsageError_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("two") << QStringList{QStringLiteral("2")};
        // An empty string is still one argument, so only the value, not the count, makes it a
        // usage error.
        QTest::newRow("empty") << QStringList{QString()};
        // The argument must equal "1" exactly: surrounding spaces are not trimmed.
        QTest::newRow("padded") << QStringList{QStringLiteral(" 1")};
        QTest::newRow("word") << QStringList{QStringLiteral("on")};
        QTest::newRow("one too many") << QStringList{QStringLiteral("1"), QStringLiteral("0")};
    }
    void anythingButOneOrZeroIsAUsageError() {
        QFETCH(QStringList, arguments);
        HelperRun run;
        run.run(arguments);
        // Usage errors exit with 2, apart from the exit 1 used for step failures and missing root.
        QCOMPARE(run.outcome.exitCode, 2);
        QVERIFY(run.outcome.standardError.startsWith("usage: corvane-website-sleep-flag 1|0"));
        // One newline means the usage text is a single line.
        QCOMPARE(run.outcome.standardError.count('\n'), 1);
        // No systemctl call may be made before the argument is accepted.
        QVERIFY(run.systemctlCalls().isEmpty());
    }

    void setMasksTheTargetsAndIgnoresTheLid() {
        HelperRun run;
        run.run({QStringLiteral("1")});
        QCOMPARE(run.outcome.standardError, QByteArray());
        QCOMPARE(run.outcome.standardOutput, QByteArray());
        QCOMPARE(run.outcome.exitCode, 0);
        // Masking comes before the logind reload, and the helper makes no other systemctl calls.
        QCOMPARE(run.systemctlCalls(), (QStringList{maskLine, reloadLine}));
        QCOMPARE(TestFiles::read(run.path(QStringLiteral("dropin"))), dropInContent);
        // stat %a prints the mode in octal followed by a newline.
        QCOMPARE(TestFiles::read(run.path(QStringLiteral("dropin-mode"))), QByteArray("644\n"));
        // Nothing but the drop-in: no temporary file left behind.
        QCOMPARE(TestFiles::read(run.path(QStringLiteral("listing"))), QByteArray("corvane-website.conf\n"));
    }

    void clearUndoesBoth_data() {
        QTest::addColumn<bool>("setFirst");
        QTest::newRow("after a set") << true;
        QTest::newRow("nothing to undo") << false;
    }
    void clearUndoesBoth() {
        QFETCH(bool, setFirst);
        HelperRun run;
        // After a set, the setup truncates the log with ": >". Only the calls made by the clear
        // run are then compared.
        const QString setup = setFirst
                                  ? QStringLiteral("%1 1 && : > %2")
                                        .arg(QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_BINARY),
                                             PrivateMountNamespace::quoted(run.path(QStringLiteral("systemctl.log"))))
                                  : QString();
        run.run({QStringLiteral("0")}, {}, setup);
        QCOMPARE(run.outcome.standardError, QByteArray());
        QCOMPARE(run.outcome.exitCode, 0);
        // Clearing unmasks and reloads even when there was nothing to undo.
        QCOMPARE(run.systemctlCalls(), (QStringList{unmaskLine, reloadLine}));
        QVERIFY(!run.dropInPresent());
    }

    void childrenGetAFixedEnvironment() {
        HelperRun run;
        run.run({QStringLiteral("0")});
        const QByteArray environment = TestFiles::read(run.path(QStringLiteral("systemctl.env")));
        QVERIFY2(!environment.contains("CORVANE_PROBE"), environment.constData());
        // Children get this fixed PATH instead of the one inherited from the caller.
        QVERIFY(environment.contains("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"));
    }

    // A failing step is one line on standard error and a non-zero exit; a failed set leaves nothing behind.
    void failures_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("dropInAfter");

        QTest::newRow("set: masking refused")
            << "1" << QStringList{QStringLiteral("mask")} << QString() << QStringList{maskLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: masking the sleep targets failed (systemctl exit 1): "
                          "Failed to mask unit: Access denied\n")
            << false;
        // The mask succeeded before the reload was refused, so the helper unmasks again
        // afterwards.
        QTest::newRow("set: logind reload refused")
            << "1" << QStringList{QStringLiteral("kill")} << QString() << QStringList{maskLine, reloadLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: reloading systemd-logind failed (systemctl exit 1): "
                          "Failed to kill unit: Access denied\n")
            << false;
        // The setup makes logind.conf.d a regular file, so creating the folder fails with ENOTDIR.
        // The masking that already happened is undone, and no reload is attempted.
        QTest::newRow("set: drop-in folder blocked")
            << "1" << QStringList{} << QStringLiteral("mkdir -p /run/systemd && : > /run/systemd/logind.conf.d")
            << QStringList{maskLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: cannot create /run/systemd/logind.conf.d: Not a directory\n")
            << false;
        // Clearing carries on past a refused unmask: it still reloads logind and removes the
        // drop-in.
        QTest::newRow("clear: unmasking refused, the rest still done")
            << "0" << QStringList{QStringLiteral("unmask")}
            << QStringLiteral("mkdir -p /run/systemd/logind.conf.d && : > ") + dropIn
            << QStringList{unmaskLine, reloadLine}
            << QByteArray("corvane-website-sleep-flag: unmasking the sleep targets failed (systemctl exit 1): "
                          "Failed to unmask unit: Access denied\n")
            << false;
        QTest::newRow("clear: reload refused")
            << "0" << QStringList{QStringLiteral("kill")} << QString() << QStringList{unmaskLine, reloadLine}
            << QByteArray("corvane-website-sleep-flag: reloading systemd-logind failed (systemctl exit 1): "
                          "Failed to kill unit: Access denied\n")
            << false;
    }
    void failures() {
        QFETCH(QString, argument);
        QFETCH(QStringList, failing);
        QFETCH(QString, setup);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, message);
        QFETCH(bool, dropInAfter);

        HelperRun run;
        run.run({argument}, failing, setup);
        QCOMPARE(run.outcome.standardError, message);
        // Every step failure exits with 1, unlike the 2 of a usage error.
        QCOMPARE(run.outcome.exitCode, 1);
        QCOMPARE(run.systemctlCalls(), calls);
        QCOMPARE(run.dropInPresent(), dropInAfter);
    }

    void refusesToRunWithoutRoot() {
        HelperRun run;
        // The last argument runs the helper without root rights.
        run.run({QStringLiteral("1")}, {}, {}, true);
        QCOMPARE(run.outcome.exitCode, 1);
        QCOMPARE(run.outcome.standardError,
                 QByteArray("corvane-website-sleep-flag: must run as root (through sudo)\n"));
        // The root check comes before any systemctl call.
        QVERIFY(run.systemctlCalls().isEmpty());
    }

    void sudoersExampleAllowsExactlyTheTwoInvocations() {
        const QByteArray rules = TestFiles::read(QStringLiteral(CORVANE_SUDOERS_EXAMPLE));
        const QByteArray helper = CORVANE_SLEEP_FLAG_HELPER_PATH;
        // The example must grant exactly the two invocations with fixed arguments, "1" and "0", on
        // one NOPASSWD line.
        QVERIFY(rules.contains("NOPASSWD: " + helper + " 1, " + helper + " 0\n"));
        // visudo checks the syntax without installing anything.
        QProcess visudo;
        visudo.start(QStringLiteral("visudo"), {QStringLiteral("-c"), QStringLiteral("-q"), QStringLiteral("-f"),
                                                QStringLiteral(CORVANE_SUDOERS_EXAMPLE)});
        // Failing to start within 10 seconds is taken to mean that visudo is missing, and the test
        // is skipped, not failed.
        if (!visudo.waitForStarted(10000))
            QSKIP("visudo is not installed");
        QVERIFY(visudo.waitForFinished(30000));
        // With -c -q -f, exit 0 means the file parsed.
        QCOMPARE(visudo.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(SleepFlagHelperTest)
#include "tst_sleepflaghelper.moc"
