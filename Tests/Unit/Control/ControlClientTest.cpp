/*
 * Checks how the command-line client words failed calls, and which running instance InstanceOwner
 * trusts with a request. Table rows drive each check. errorText and activationErrorText get error
 * replies built as answers to a Start call. Each expected string is a catalog key, or the key plus
 * ": " and its argument, so a row shows both the key chosen and what filled it. Owner rows set
 * uid, pid and executable on an InstanceOwner, then compare trust(1000, own) with what ownerText
 * prints. A last check runs a copy of sleep, renames a new file over it, and reads back the path
 * the kernel reports for the process.
 */
#include "ControlClient.h"
#include "ControlNames.h"
#include "FakeApplication.h"
#include "InstanceOwner.h"

#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Registers the Trust enum with the meta-type system, which QTest::addColumn and QFETCH need
// before a column can hold it.
Q_DECLARE_METATYPE(InstanceOwner::Trust)

namespace {

// Every key reads as itself, a format as the key and its argument, so that a row names the text it expects.
MapTextCatalog keyedTexts() {
    MapTextCatalog texts;
    // Only these keys get an entry; rows that expect one of the other keys, such as
    // control.error.busy, expect the bare key back.
    for (const char* key :
         {"control.error.failed", "control.error.noSuchProcess", "control.error.activation.exec",
          "control.error.activation.crashed", "control.error.activation.exited", "control.error.activation.failed",
          "control.error.owner.otherUser", "control.error.owner.otherCopy", "control.error.owner.otherProgram",
          "control.error.owner.unknown"})
        texts.texts.insert(QString::fromLatin1(key), QString::fromLatin1(key) + QStringLiteral(": %1"));
    return texts;
}

// A command line without a bus, whose messages are keyedTexts().
struct Client {
    // The catalog and the stream are declared before client, so they are built before client is
    // handed references to them.
    MapTextCatalog texts = keyedTexts();
    QString out;
    QTextStream stream{&out};
    // A connection made from an empty name is not connected, so no call reaches a bus. Output and
    // errors share one stream and both land in out.
    ControlClient client{QDBusConnection(QString()), texts, stream, stream};
};

QDBusMessage errorReply(const QString& name, const QString& message) {
    // The request is never sent; it only gives the error reply a header, and the client reads the
    // reply's error name and message.
    const QDBusMessage request = QDBusMessage::createMethodCall(ControlNames::service, ControlNames::path,
                                                                ControlNames::interface, QStringLiteral("Start"));
    return request.createErrorReply(name, message);
}

} // namespace

/// What the command line says when a call fails, and whom it trusts with a call.
class ControlClientTest : public QObject {
    Q_OBJECT
private slots:
    // The instance's errors and the bus's, as the terminal reads them: what happened and what to do.
    void callErrors_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("query");
        QTest::addColumn<QString>("said");
        // The instance's own refusal while a dialog is open gets the busy text.
        QTest::newRow("a dialog is open") << ControlNames::busyError << false << "control.error.busy";
        // NoReply has two wordings, chosen by the effect of the call: a start and a query read
        // differently.
        QTest::newRow("no answer to a start")
            << "org.freedesktop.DBus.Error.NoReply" << false << "control.error.noReply";
        QTest::newRow("no answer to a query")
            << "org.freedesktop.DBus.Error.NoReply" << true << "control.error.noReply.query";
        // A bus time-out reads the same as a missing reply.
        QTest::newRow("time-out of a start")
            << "org.freedesktop.DBus.Error.Timeout" << false << "control.error.noReply";
        QTest::newRow("the instance went away")
            << "org.freedesktop.DBus.Error.ServiceUnknown" << false << "control.error.notRunning";
        QTest::newRow("nothing to extend") << ControlNames::notTimedError << false << "control.error.notTimed";
        // An error name with no text of its own falls back to control.error.failed, filled with
        // the error name and not with the message.
        QTest::newRow("an error nobody knows") << "org.example.Odd" << false << "control.error.failed: org.example.Odd";
    }
    void callErrors() {
        QFETCH(QString, error);
        QFETCH(bool, query);
        QFETCH(QString, said);
        Client c;
        // Every row sends the message "Beschäftigt", and no expected string contains it, so the
        // wording comes from the error name alone.
        QCOMPARE(c.client.errorText(errorReply(error, QStringLiteral("Beschäftigt")), QString(),
                                    query ? ControlClient::Effect::query : ControlClient::Effect::action),
                 said);
    }

    // A start through the bus that fails, as dbus-daemon words it.
    void activationErrors_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("said");
        const QString service = ControlNames::service;
        QTest::newRow("not activatable") << "org.freedesktop.DBus.Error.ServiceUnknown"
                                         << "The name is not activatable"
                                         << "control.error.notRunning.start";
        // The bus's exec failure is passed through whole as the argument, so the reader sees which
        // file could not be run.
        const QString missing = "Failed to execute program " + service + ": No such file or directory";
        QTest::newRow("program missing") << "org.freedesktop.DBus.Error.Spawn.ExecFailed" << missing
                                         << "control.error.activation.exec: " + missing;
        const QString crashed = "Process " + service + " received signal 11";
        QTest::newRow("program crashed") << "org.freedesktop.DBus.Error.Spawn.ChildSignaled" << crashed
                                         << "control.error.activation.crashed: " + crashed;
        // This row expects exit status 3 to get activation.noDisplay, a fixed text with no
        // argument.
        QTest::newRow("no graphical session") << "org.freedesktop.DBus.Error.Spawn.ChildExited"
                                              << "Process " + service + " exited with status 3"
                                              << "control.error.activation.noDisplay";
        const QString exited = "Process " + service + " exited with status 1";
        QTest::newRow("program ended") << "org.freedesktop.DBus.Error.Spawn.ChildExited" << exited
                                       << "control.error.activation.exited: " + exited;
        const QString thirtyThree = "Process " + service + " exited with status 33";
        // Status 33 must not be taken for status 3, so the status is compared whole and not by its
        // first digit.
        QTest::newRow("a status that only begins with 3")
            << "org.freedesktop.DBus.Error.Spawn.ChildExited" << thirtyThree
            << "control.error.activation.exited: " + thirtyThree;
        // The bus's own TimedOut and the client's NoReply both mean the program never took its
        // name, and both give the one timeout text.
        QTest::newRow("never took its name: the bus's time-out")
            << "org.freedesktop.DBus.Error.TimedOut"
            << "Failed to activate service '" + service + "': timed out (service_start_timeout=120000ms)"
            << "control.error.activation.timeout";
        QTest::newRow("never took its name: ours") << "org.freedesktop.DBus.Error.NoReply"
                                                   << "Did not receive a reply."
                                                   << "control.error.activation.timeout";
        // Any other failure of the bus falls back to activation.failed, carrying the bus's
        // message.
        QTest::newRow("another failure of the bus's") << "org.freedesktop.DBus.Error.Spawn.FailedToSetup"
                                                      << "Failed to setup environment"
                                                      << "control.error.activation.failed: Failed to setup environment";
    }
    void activationErrors() {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(QString, said);
        Client c;
        // activationErrorText takes only the reply; no effect decides its wording.
        QCOMPARE(c.client.activationErrorText(errorReply(error, message)), said);
    }

    // Only this program, run by this user, is sent a request; an upgrade leaves the running instance's program
    // replaced on disk, which the kernel marks with " (deleted)".
    void ownerTrust_data() {
        QTest::addColumn<int>("uid"); // -1: the bus does not know it
        QTest::addColumn<uint>("pid");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("own");
        // The expected Trust is compared against trust() directly; the same value also decides
        // what ownerText must print.
        QTest::addColumn<InstanceOwner::Trust>("trust");
        using Trust = InstanceOwner::Trust;
        const QString program = QStringLiteral("/usr/bin/CorvaneWebsite");
        QTest::newRow("this program") << 1000 << 42u << program << program << Trust::same;
        // A trailing " (deleted)" is ignored on either path, so an upgrade under a running
        // instance or under this command line still counts as the same program.
        QTest::newRow("instance upgraded under it") << 1000 << 42u << program + " (deleted)" << program << Trust::same;
        QTest::newRow("this command line upgraded under it")
            << 1000 << 42u << program << program + " (deleted)" << Trust::same;
        QTest::newRow("another user's instance") << 1001 << 42u << program << program << Trust::otherUser;
        QTest::newRow("another program") << 1000 << 42u << "/usr/bin/python3.11" << program << Trust::otherProgram;
        // A removed file of another name stays another program; removing the suffix does not make
        // the names match.
        QTest::newRow("a program of another name, removed")
            << 1000 << 42u << "/tmp/fake (deleted)" << program << Trust::otherProgram;
        // The same file name in another directory is a copy of this program, not another program.
        QTest::newRow("a build tree's copy")
            << 1000 << 42u << "/home/u/src/build/default/bin/CorvaneWebsite" << program << Trust::otherCopy;
        QTest::newRow("a removed copy elsewhere")
            << 1000 << 42u << "/tmp/CorvaneWebsite (deleted)" << program << Trust::otherCopy;
        // The final path component must match whole: a name that merely ends in the program's name
        // is another program.
        QTest::newRow("a name that only ends like ours")
            << 1000 << 42u << "/tmp/NotCorvaneWebsite" << program << Trust::otherProgram;
        // The marker counts only as the last text of the path; anything after it leaves the path
        // different.
        QTest::newRow("the path with more after it")
            << 1000 << 42u << program + " (deleted)x" << program << Trust::otherProgram;
        // A pid of 0, an empty executable, an unknown uid or an empty own path each leave too
        // little to judge, and the result is unknown.
        QTest::newRow("no process id") << 1000 << 0u << program << program << Trust::unknown;
        QTest::newRow("executable unreadable") << 1000 << 42u << "" << program << Trust::unknown;
        QTest::newRow("user unknown") << -1 << 42u << program << program << Trust::unknown;
        QTest::newRow("own executable unreadable") << 1000 << 42u << program << "" << Trust::unknown;
    }
    void ownerTrust() {
        QFETCH(int, uid);
        QFETCH(uint, pid);
        QFETCH(QString, executable);
        QFETCH(QString, own);
        QFETCH(InstanceOwner::Trust, trust);
        InstanceOwner owner;
        owner.connection = QStringLiteral(":1.7");
        // The -1 rows leave uid unset, which is how the bus not knowing the owner's user is
        // modelled.
        if (uid >= 0)
            owner.uid = uint(uid);
        owner.pid = pid;
        owner.executable = executable;
        // The caller's uid is 1000, the uid most rows give, so 1001 reads as another user.
        QCOMPARE(owner.trust(1000, own), trust);
        // Whatever is not trusted is named in one line, and what is trusted says nothing.
        Client c;
        const QString said = c.client.ownerText(owner, 1000, own);
        // ownerText returns an empty string exactly when the owner is the same program, and text
        // for every other trust.
        QCOMPARE(said.isEmpty(), trust == InstanceOwner::Trust::same);
        if (trust == InstanceOwner::Trust::otherProgram || trust == InstanceOwner::Trust::otherCopy)
            QVERIFY2(said.contains(executable.section(QStringLiteral(" (deleted)"), 0, 0)) &&
                         said.contains(QString::number(pid)),
                     qPrintable(said));
    }

    // The kernel's own words for a running program whose file was replaced, as a package upgrade replaces it.
    void replacedProgramIsStillTheSame() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("CorvaneWebsite"));
        // The copy carries the program's file name, so only the kernel's marker can tell the two
        // paths apart later.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QProcess running;
        // Sleeping 60 seconds keeps the process alive through the checks; it is killed at the end.
        running.start(program, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        QCOMPARE(InstanceOwner::executableOf(running.processId()), program);
        // The upgrade: the new program renamed over the old one.
        const QString upgrade = program + QStringLiteral(".new");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), upgrade));
        // rename replaces the directory entry while the running process keeps its old file, which
        // the kernel then reports with " (deleted)" after the path.
        QVERIFY(::rename(upgrade.toLocal8Bit().constData(), program.toLocal8Bit().constData()) == 0);
        const QString seen = InstanceOwner::executableOf(running.processId());
        QCOMPARE(seen, program + QStringLiteral(" (deleted)"));
        QVERIFY(InstanceOwner::sameProgram(seen, program));
        running.kill();
        running.waitForFinished();
        // For this process, executableOf must agree with the link target of /proc/self/exe.
        QCOMPARE(InstanceOwner::executableOf(::getpid()), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ControlClientTest)
#include "ControlClientTest.moc"
