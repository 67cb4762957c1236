// The real root-run helper, run as a process in a private mount namespace: a tmpfs over /run takes its logind
// drop-in, its record and the sleep-target masks, and recording stand-ins over /usr/bin/systemctl and
// /usr/bin/systemd-run answer as scripted (the systemctl stand-in makes and removes the mask links itself).

#include "PrivateMountNamespace.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString dropIn = QStringLiteral("/run/systemd/logind.conf.d/corvane-website.conf");
const QStringList allTargets{QStringLiteral("sleep.target"), QStringLiteral("suspend.target"),
                             QStringLiteral("hibernate.target"), QStringLiteral("hybrid-sleep.target"),
                             QStringLiteral("suspend-then-hibernate.target")};
const QString targets = allTargets.join(QLatin1Char(' '));
const QString maskLine = QStringLiteral("--quiet mask --runtime ") + targets;
const QString unmaskLine = QStringLiteral("--quiet unmask --runtime ") + targets;
const QString reloadLine = QStringLiteral("--quiet kill --kill-whom=main --signal=SIGHUP systemd-logind.service");
const QString guardCheckLine = QStringLiteral("--quiet is-active corvane-website-sleep-guard.service");
// The set first asks whether the invoking user's manager runs, so that the guard cannot start one.
const QString managerCheckLine = QStringLiteral("--quiet is-active user@1000.service");
const QString guardStopLine = QStringLiteral("--quiet stop corvane-website-sleep-guard.service");
const QByteArray dropInContent = "# Written by corvane-website-sleep-flag while closed-lid mode is on.\n"
                                 "[Login]\n"
                                 "HandleLidSwitch=ignore\n"
                                 "HandleLidSwitchExternalPower=ignore\n"
                                 "HandleLidSwitchDocked=ignore\n";

// The transient system unit that gives sleep back when the user's manager stops, for the user `uid`.
QString guardLine(const QString& uid) {
    return QStringLiteral("--quiet --unit=corvane-website-sleep-guard.service "
                          "--description=CorvaneWebsite closed-lid guard: gives sleep back when user %1 logs out "
                          "--property=BindsTo=user@%1.service --property=After=user@%1.service "
                          "--property=ExecStop=%2 0 --remain-after-exit --collect /usr/bin/true")
        .arg(uid, QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_PATH));
}

// Inside the namespace: a copy of the built helper in a folder that only root can change.
const QString safeCopy = QStringLiteral("/run/corvane-test/corvane-website-sleep-flag");

// One run of the helper; what it left in /run is copied out before the namespace goes away.
struct HelperRun {
    QTemporaryDir directory;
    NamespaceOutcome outcome;
    // The invoking user as sudo reports it; nothing leaves the variable unset.
    std::optional<QString> sudoUid = QStringLiteral("1000");
    // Where the helper is run from: a copy in a root-owned folder inside the namespace, since the build tree may
    // lie below a folder that others can write to (a clone under /tmp), where the helper refuses to run. A test
    // may place a copy elsewhere.
    QString helper = safeCopy;
    // Shell run as root inside the namespace once the copy is in place (to spoil its place, for one).
    QString placeSetup;

    QString path(const QString& name) const { return directory.filePath(name); }
    QStringList lines(const QString& name) const {
        return QString::fromUtf8(TestFiles::read(path(name))).split('\n', Qt::SkipEmptyParts);
    }
    QStringList systemctlCalls() const { return lines(QStringLiteral("systemctl.log")); }
    QStringList systemdRunCalls() const { return lines(QStringLiteral("systemd-run.log")); }
    // The sleep targets masked at run time when the helper had finished.
    QStringList maskedTargets() const { return lines(QStringLiteral("masked")); }
    // What was left in the helper's two folders under /run.
    QStringList leftovers() const {
        QStringList names = lines(QStringLiteral("listing"));
        names.sort();
        return names;
    }
    bool dropInPresent() const { return QFile::exists(path(QStringLiteral("dropin"))); }

    // `failing` names the systemctl verbs (mask, unmask, kill) that fail with exit 1 and a message, or
    // "systemd-run" for the guard's start; `setup` runs as root in the namespace before the helper (the helper is
    // $HELPER there); `asUser` runs the helper without root rights.
    void run(const QStringList& arguments, const QStringList& failing = {}, const QString& setup = {},
             bool asUser = false) {
        QVERIFY(directory.isValid());
        QString cases;
        for (const QString& verb : failing)
            cases += QStringLiteral("  %1) echo \"Failed to %1 unit: Access denied\" >&2; echo \"second line\" >&2; "
                                    "exit 1 ;;\n")
                         .arg(verb);
        const QString log = PrivateMountNamespace::quoted(path(QStringLiteral("systemctl.log")));
        QVERIFY(PrivateMountNamespace::writeScript(
            path(QStringLiteral("systemctl")),
            QStringLiteral(
                "printf '%s\\n' \"$*\" >> %1\nenv | sort > %2\necho chatter\ncase \"$2\" in\n%3esac\n"
                "case \"$2\" in\n"
                "  mask) shift 3; for u in \"$@\"; do ln -sfn /dev/null \"/run/systemd/system/$u\"; done ;;\n"
                "  unmask) shift 3; for u in \"$@\"; do rm -f \"/run/systemd/system/$u\"; done ;;\n"
                "  is-active) case \"$3\" in\n"
                "    user@*) [ -e /run/no-user-manager ] && exit 3 ;;\n"
                "    *) [ -e /run/guard-active ] || exit 3 ;;\n"
                "  esac ;;\n"
                "esac\n"
                "exit 0\n")
                .arg(log, PrivateMountNamespace::quoted(path(QStringLiteral("systemctl.env"))), cases)
                .toUtf8()));
        QVERIFY(PrivateMountNamespace::writeScript(
            path(QStringLiteral("systemd-run")),
            QStringLiteral("printf '%s\\n' \"$*\" >> %1\n%2exit 0\n")
                .arg(PrivateMountNamespace::quoted(path(QStringLiteral("systemd-run.log"))),
                     failing.contains(QStringLiteral("systemd-run"))
                         ? QStringLiteral("echo 'Failed to start transient service unit: Access denied' >&2\nexit 1\n")
                         : QString())
                .toUtf8()));

        // Runs the helper, then copies out what it left behind. Without root rights it runs from a copy, since
        // the build tree need not be open to other users.
        QString command = PrivateMountNamespace::quoted(helper);
        if (asUser) {
            QVERIFY(QFile::copy(QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_BINARY), path(QStringLiteral("helper"))));
            command = QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ") +
                      PrivateMountNamespace::quoted(path(QStringLiteral("helper")));
        }
        const QString out = PrivateMountNamespace::quoted(directory.path());
        QVERIFY(PrivateMountNamespace::writeScript(
            path(QStringLiteral("probe")),
            QStringLiteral("%1 \"$@\"\nstatus=$?\n"
                           "if [ -f %2 ]; then cp %2 %3/dropin; stat -c %a %2 > %3/dropin-mode; fi\n"
                           "ls -A /run/systemd/logind.conf.d /run/corvane-website 2>/dev/null | grep -v '^/' "
                           "| grep . > %3/listing\n"
                           "for u in %4; do [ \"$(readlink /run/systemd/system/$u)\" = /dev/null ] && echo $u; done "
                           "> %3/masked\n"
                           "exit $status\n")
                .arg(command, PrivateMountNamespace::quoted(dropIn), out, targets)
                .toUtf8()));
        QVERIFY(QFile::setPermissions(directory.path(), QFile::Permissions(0x7755)));

        PrivateMountNamespace space;
        space.mountTmpfs(QStringLiteral("/run"));
        space.prepare(QStringLiteral("chmod 0755 /run"));
        space.makeDirectory(QStringLiteral("/run/systemd/system"));
        space.makeDirectory(QFileInfo(safeCopy).path());
        space.prepare(QStringLiteral("cp %1 %2 && chmod 0755 %2")
                          .arg(PrivateMountNamespace::quoted(QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_BINARY)),
                               PrivateMountNamespace::quoted(safeCopy)));
        if (!placeSetup.isEmpty())
            space.prepare(placeSetup);
        space.bind(path(QStringLiteral("systemctl")), QStringLiteral("/usr/bin/systemctl"));
        space.bind(path(QStringLiteral("systemd-run")), QStringLiteral("/usr/bin/systemd-run"));
        if (!setup.isEmpty())
            space.prepare(QStringLiteral("HELPER=%1\n").arg(PrivateMountNamespace::quoted(helper)) + setup);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANE_PROBE"), QStringLiteral("from the caller"));
        environment.remove(QStringLiteral("SUDO_UID"));
        if (sudoUid)
            environment.insert(QStringLiteral("SUDO_UID"), *sudoUid);
        outcome = space.run(path(QStringLiteral("probe")), arguments, environment);
        QVERIFY2(outcome.finished, outcome.standardError.constData());
    }
};

// Runs the helper once as part of a test's set-up and forgets what the stand-ins recorded of it.
QString setFirst(const QString& log) {
    return QStringLiteral("\"$HELPER\" 1 >/dev/null && : > %1 && : > %2")
        .arg(PrivateMountNamespace::quoted(log + QStringLiteral("/systemctl.log")),
             PrivateMountNamespace::quoted(log + QStringLiteral("/systemd-run.log")));
}

} // namespace

class SleepFlagHelperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (const QString reason = PrivateMountNamespace::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void anythingButOneOrZeroIsAUsageError_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("two") << QStringList{QStringLiteral("2")};
        QTest::newRow("empty") << QStringList{QString()};
        QTest::newRow("padded") << QStringList{QStringLiteral(" 1")};
        QTest::newRow("word") << QStringList{QStringLiteral("on")};
        QTest::newRow("one too many") << QStringList{QStringLiteral("1"), QStringLiteral("0")};
    }
    void anythingButOneOrZeroIsAUsageError() {
        QFETCH(QStringList, arguments);
        HelperRun run;
        run.run(arguments);
        QCOMPARE(run.outcome.exitCode, 2);
        QVERIFY(run.outcome.standardError.startsWith("usage: corvane-website-sleep-flag 1|0"));
        QCOMPARE(run.outcome.standardError.count('\n'), 1);
        QVERIFY(run.systemctlCalls().isEmpty());
    }

    void setMasksTheTargetsIgnoresTheLidAndStartsTheGuard() {
        HelperRun run;
        run.run({QStringLiteral("1")});
        QCOMPARE(run.outcome.standardError, QByteArray());
        QCOMPARE(run.outcome.standardOutput, QByteArray());
        QCOMPARE(run.outcome.exitCode, 0);
        QCOMPARE(run.systemctlCalls(), (QStringList{managerCheckLine, maskLine, reloadLine, guardCheckLine}));
        QCOMPARE(run.systemdRunCalls(), QStringList{guardLine(QStringLiteral("1000"))});
        QCOMPARE(run.maskedTargets(), allTargets);
        QCOMPARE(TestFiles::read(run.path(QStringLiteral("dropin"))), dropInContent);
        QCOMPARE(TestFiles::read(run.path(QStringLiteral("dropin-mode"))), QByteArray("644\n"));
        // The drop-in and the record of what was done; no temporary file left behind.
        QCOMPARE(run.leftovers(), (QStringList{QStringLiteral("corvane-website.conf"), QStringLiteral("sleep-flag")}));
    }

    // A guard that is already running (the flag set again by the same session) is kept, not started twice.
    void aRunningGuardIsKept() {
        HelperRun run;
        run.run({QStringLiteral("1")}, {}, QStringLiteral(": > /run/guard-active"));
        QCOMPARE(run.outcome.exitCode, 0);
        QCOMPARE(run.systemctlCalls(), (QStringList{managerCheckLine, maskLine, reloadLine, guardCheckLine}));
        QVERIFY(run.systemdRunCalls().isEmpty());
    }

    // The guard is bound to the invoking user's manager, named by sudo; nothing but a plain number is taken, and a
    // refused number changes nothing.
    void setNeedsTheInvokingUserAsAPlainNumber_data() {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::addColumn<QByteArray>("message");
        const QByteArray notANumber = "corvane-website-sleep-flag: SUDO_UID is not a plain number\n";
        QTest::newRow("unset") << std::optional<QString>()
                               << QByteArray("corvane-website-sleep-flag: SUDO_UID is not set (run through sudo)\n");
        QTest::newRow("empty") << std::optional<QString>(QString()) << notANumber;
        QTest::newRow("word") << std::optional<QString>(QStringLiteral("alice")) << notANumber;
        QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-1")) << notANumber;
        QTest::newRow("plus sign") << std::optional<QString>(QStringLiteral("+1000")) << notANumber;
        QTest::newRow("trailing space") << std::optional<QString>(QStringLiteral("1000 ")) << notANumber;
        QTest::newRow("unit name smuggled in")
            << std::optional<QString>(QStringLiteral("1000.service --property=ExecStop=/bin/sh")) << notANumber;
        QTest::newRow("too large") << std::optional<QString>(QStringLiteral("99999999999")) << notANumber;
    }
    void setNeedsTheInvokingUserAsAPlainNumber() {
        QFETCH(std::optional<QString>, uid);
        QFETCH(QByteArray, message);
        HelperRun run;
        run.sudoUid = uid;
        run.run({QStringLiteral("1")});
        QCOMPARE(run.outcome.standardError, message);
        QCOMPARE(run.outcome.exitCode, 1);
        QVERIFY(run.systemctlCalls().isEmpty());
        QVERIFY(run.systemdRunCalls().isEmpty());
        QVERIFY(!run.dropInPresent());
    }

    void clearUndoesWhatTheSetDid_data() {
        QTest::addColumn<bool>("setFirst");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("after a set") << true << QStringList{unmaskLine, reloadLine, guardStopLine};
        QTest::newRow("nothing to undo") << false << QStringList{reloadLine, guardStopLine};
    }
    void clearUndoesWhatTheSetDid() {
        QFETCH(bool, setFirst);
        QFETCH(QStringList, calls);
        HelperRun run;
        // The clear needs no invoking user: the guard runs it as well.
        run.sudoUid.reset();
        const QString setup =
            setFirst ? QStringLiteral("SUDO_UID=1000 ") + ::setFirst(run.directory.path()) : QString();
        run.run({QStringLiteral("0")}, {}, setup);
        QCOMPARE(run.outcome.standardError, QByteArray());
        QCOMPARE(run.outcome.exitCode, 0);
        QCOMPARE(run.systemctlCalls(), calls);
        QVERIFY(run.maskedTargets().isEmpty());
        QVERIFY(!run.dropInPresent());
        QVERIFY(run.leftovers().isEmpty());
    }

    // A sleep target an administrator masked at run time before the flag was set stays masked when it is cleared.
    void clearLeavesOtherMasksAlone() {
        HelperRun run;
        run.run({QStringLiteral("0")}, {},
                QStringLiteral("ln -s /dev/null /run/systemd/system/hibernate.target\n") +
                    ::setFirst(run.directory.path()));
        QCOMPARE(run.outcome.standardError, QByteArray());
        QCOMPARE(run.outcome.exitCode, 0);
        QStringList ours = allTargets;
        ours.removeOne(QStringLiteral("hibernate.target"));
        QCOMPARE(run.systemctlCalls(),
                 (QStringList{QStringLiteral("--quiet unmask --runtime ") + ours.join(QLatin1Char(' ')), reloadLine,
                              guardStopLine}));
        QCOMPARE(run.maskedTargets(), QStringList{QStringLiteral("hibernate.target")});
    }

    void setMasksOnlyWhatIsNotMaskedYet() {
        HelperRun run;
        run.run({QStringLiteral("1")}, {}, QStringLiteral("ln -s /dev/null /run/systemd/system/hibernate.target"));
        QCOMPARE(run.outcome.exitCode, 0);
        QStringList ours = allTargets;
        ours.removeOne(QStringLiteral("hibernate.target"));
        QCOMPARE(run.systemctlCalls().value(1),
                 QStringLiteral("--quiet mask --runtime ") + ours.join(QLatin1Char(' ')));
        QCOMPARE(run.maskedTargets(), allTargets);
    }

    // Temporary files of a write that was cut short are removed at the next run; other files stay.
    void leftoversOfAnInterruptedWriteAreRemoved_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("set") << QStringLiteral("1");
        QTest::newRow("clear") << QStringLiteral("0");
    }
    void leftoversOfAnInterruptedWriteAreRemoved() {
        QFETCH(QString, argument);
        HelperRun run;
        run.run({argument}, {},
                QStringLiteral("mkdir -p /run/corvane-website /run/systemd/logind.conf.d\n"
                               ": > /run/corvane-website/sleep-flag.Ab12Cd\n"
                               ": > /run/systemd/logind.conf.d/corvane-website.conf.Xy34Zw\n"
                               ": > /run/systemd/logind.conf.d/other.conf\n"));
        QCOMPARE(run.outcome.exitCode, 0);
        QStringList expected{QStringLiteral("other.conf")};
        if (argument == QStringLiteral("1"))
            expected = QStringList{QStringLiteral("corvane-website.conf"), QStringLiteral("other.conf"),
                                   QStringLiteral("sleep-flag")};
        QCOMPARE(run.leftovers(), expected);
    }

    void childrenGetAFixedEnvironment() {
        HelperRun run;
        run.run({QStringLiteral("0")});
        const QByteArray environment = TestFiles::read(run.path(QStringLiteral("systemctl.env")));
        QVERIFY2(!environment.contains("CORVANE_PROBE"), environment.constData());
        QVERIFY(environment.contains("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"));
    }

    // A failing step is one line on standard error and a non-zero exit; a failed set leaves nothing behind.
    void failures_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("afterASet");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QByteArray>("message");

        QTest::newRow("set: masking refused")
            << "1" << QStringList{QStringLiteral("mask")} << false << QString()
            << QStringList{managerCheckLine, maskLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: masking the sleep targets failed (systemctl exit 1): "
                          "Failed to mask unit: Access denied\n");
        QTest::newRow("set: logind reload refused")
            << "1" << QStringList{QStringLiteral("kill")} << false << QString()
            << QStringList{managerCheckLine, maskLine, reloadLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: reloading systemd-logind failed (systemctl exit 1): "
                          "Failed to kill unit: Access denied\n");
        QTest::newRow("set: drop-in folder blocked")
            << "1" << QStringList{} << false
            << QStringLiteral("mkdir -p /run/systemd && : > /run/systemd/logind.conf.d")
            << QStringList{managerCheckLine, maskLine, unmaskLine}
            << QByteArray("corvane-website-sleep-flag: cannot create /run/systemd/logind.conf.d: Not a directory\n");
        QTest::newRow("set: guard refused")
            << "1" << QStringList{QStringLiteral("systemd-run")} << false << QString()
            << QStringList{managerCheckLine, maskLine, reloadLine, guardCheckLine, unmaskLine, reloadLine}
            << QByteArray("corvane-website-sleep-flag: starting the guard unit failed (systemd-run exit 1): "
                          "Failed to start transient service unit: Access denied\n");
        // Without the user's manager the guard would start one that no logout stops: nothing is changed at all.
        QTest::newRow("set: the user's manager is not running")
            << "1" << QStringList{} << false << QStringLiteral(": > /run/no-user-manager")
            << QStringList{managerCheckLine}
            << QByteArray("corvane-website-sleep-flag: refusing to set the flag: user@1000.service is not running (no "
                          "login session of user 1000), so logging out could not give sleep back\n");
        QTest::newRow("clear: unmasking refused, the rest still done")
            << "0" << QStringList{QStringLiteral("unmask")} << true << QString()
            << QStringList{unmaskLine, reloadLine, guardStopLine}
            << QByteArray("corvane-website-sleep-flag: unmasking the sleep targets failed (systemctl exit 1): "
                          "Failed to unmask unit: Access denied\n");
        QTest::newRow("clear: reload refused")
            << "0" << QStringList{QStringLiteral("kill")} << false << QString()
            << QStringList{reloadLine, guardStopLine}
            << QByteArray("corvane-website-sleep-flag: reloading systemd-logind failed (systemctl exit 1): "
                          "Failed to kill unit: Access denied\n");
    }
    void failures() {
        QFETCH(QString, argument);
        QFETCH(QStringList, failing);
        QFETCH(bool, afterASet);
        QFETCH(QString, setup);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, message);

        HelperRun run;
        run.run({argument}, failing, afterASet ? ::setFirst(run.directory.path()) : setup);
        QCOMPARE(run.outcome.standardError, message);
        QCOMPARE(run.outcome.exitCode, 1);
        QCOMPARE(run.systemctlCalls(), calls);
        QVERIFY(!run.dropInPresent());
        if (argument == QStringLiteral("1"))
            QVERIFY(run.maskedTargets().isEmpty());
    }

    // The password-free sudo rule is safe only while nobody but root can change the helper or a folder above it.
    void refusesToRunFromAnUnsafePlace_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("below a folder everybody may write to")
            << QStringLiteral("tmp")
            << QByteArray("corvane-website-sleep-flag: refusing to run: /tmp is writable by "
                          "users other than root, so the password-free rule for this helper "
                          "is not safe\n");
        QTest::newRow("writable by its group")
            << QStringLiteral("group")
            << QByteArray(" is writable by users other than root, so the password-free "
                          "rule for this helper is not safe\n");
        QTest::newRow("owned by another user")
            << QStringLiteral("owner")
            << QByteArray(" is not owned by root, so the password-free rule for this "
                          "helper is not safe\n");
    }
    void refusesToRunFromAnUnsafePlace() {
        QFETCH(QString, place);
        QFETCH(QByteArray, message);
        HelperRun run;
        // A copy below /tmp, or the safe copy made unsafe itself.
        QTemporaryDir folder(QStringLiteral("/tmp/helper-XXXXXX"));
        QVERIFY(folder.isValid());
        if (place == QStringLiteral("tmp")) {
            QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7755)));
            run.helper = folder.filePath(QStringLiteral("corvane-website-sleep-flag"));
            QVERIFY(QFile::copy(QStringLiteral(CORVANE_SLEEP_FLAG_HELPER_BINARY), run.helper));
            QVERIFY(QFile::setPermissions(run.helper, QFile::Permissions(0x7755)));
        }
        const QString quotedCopy = PrivateMountNamespace::quoted(safeCopy);
        if (place == QStringLiteral("group"))
            run.placeSetup = QStringLiteral("chmod 0775 ") + quotedCopy;
        if (place == QStringLiteral("owner"))
            run.placeSetup = QStringLiteral("chown 65534:65534 ") + quotedCopy;
        run.run({QStringLiteral("1")});
        QCOMPARE(run.outcome.exitCode, 1);
        if (place == QStringLiteral("tmp"))
            QCOMPARE(run.outcome.standardError, message);
        else
            QCOMPARE(run.outcome.standardError,
                     "corvane-website-sleep-flag: refusing to run: " + QFile::encodeName(safeCopy) + message);
        QVERIFY(run.systemctlCalls().isEmpty());
    }

    void refusesToRunWithoutRoot() {
        HelperRun run;
        run.run({QStringLiteral("1")}, {}, {}, true);
        QCOMPARE(run.outcome.exitCode, 1);
        QCOMPARE(run.outcome.standardError,
                 QByteArray("corvane-website-sleep-flag: must run as root (through sudo)\n"));
        QVERIFY(run.systemctlCalls().isEmpty());
    }

    void sudoersExampleAllowsExactlyTheTwoInvocations() {
        if (!QFile::exists(QStringLiteral(CORVANE_SUDOERS_EXAMPLE)))
            QSKIP("the configured install place cannot hold the helper safely, so no sudoers example was made");
        const QByteArray rules = TestFiles::read(QStringLiteral(CORVANE_SUDOERS_EXAMPLE));
        const QByteArray helper = CORVANE_SLEEP_FLAG_HELPER_PATH;
        QVERIFY(rules.contains("NOPASSWD: " + helper + " 1, " + helper + " 0\n"));
        // visudo checks the syntax without installing anything.
        QProcess visudo;
        visudo.start(QStringLiteral("visudo"), {QStringLiteral("-c"), QStringLiteral("-q"), QStringLiteral("-f"),
                                                QStringLiteral(CORVANE_SUDOERS_EXAMPLE)});
        if (!visudo.waitForStarted(10000))
            QSKIP("visudo is not installed");
        QVERIFY(visudo.waitForFinished(30000));
        QCOMPARE(visudo.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(SleepFlagHelperTest)
#include "SleepFlagHelperTest.moc"
