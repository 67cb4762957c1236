/*
 * Tests LinuxChildProcesses::run against /bin/sh and against files built on the spot. It checks
 * the exit status and standard error, whether captured whole or passed through, and a death by
 * signal reported as 128 plus the signal number. It also checks that arguments pass without shell
 * processing, that launch failures come back as posix errors carrying errno and its text, and that
 * the count of open descriptors is unchanged after successful and failed runs.
 */
#include "LinuxChildProcesses.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

class LinuxChildProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void reportsExitStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QByteArray>("errorOutput");

        QTest::newRow("success") << QStringList{u"-c"_qs, u"exit 0"_qs} << 0 << QByteArray();
        QTest::newRow("failure with message")
            << QStringList{u"-c"_qs, u"echo 'sudo: a password is required' >&2; exit 1"_qs} << 1
            << QByteArray("sudo: a password is required\n");
        QTest::newRow("standard output is discarded")
            << QStringList{u"-c"_qs, u"echo to-stdout; echo to-stderr >&2; exit 3"_qs} << 3
            << QByteArray("to-stderr\n");
        // The shell kills itself, so the expected status is 128 + SIGTERM, that is 143 on Linux.
        QTest::newRow("killed by a signal")
            << QStringList{u"-c"_qs, u"kill -TERM $$"_qs} << 128 + SIGTERM << QByteArray();
        // Arguments reach the child unchanged: no shell splits or expands them.
        QTest::newRow("arguments passed verbatim")
            << QStringList{u"-c"_qs, u"printf '%s|' \"$@\" >&2"_qs, u"sh"_qs, u"a b"_qs, u"$HOME"_qs, u"*"_qs, u"'"_qs,
                           u""_qs}
            << 0 << QByteArray("a b|$HOME|*|'||");
    }

    void reportsExitStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QByteArray, errorOutput);
        LinuxChildProcesses processes;
        const Result<ProcessOutcome> outcome = processes.run(u"/bin/sh"_qs, arguments, ErrorOutput::capture);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value().exitStatus, exitStatus);
        QCOMPARE(outcome.value().errorOutput, errorOutput);
    }

    void capturesLargeErrorOutputWhole() {
        // Far more than a pipe holds: the child would block forever if nobody read while it runs.
        LinuxChildProcesses processes;
        const Result<ProcessOutcome> outcome = processes.run(
            u"/bin/sh"_qs, {u"-c"_qs, u"head -c 1048576 /dev/zero | tr '\\0' x >&2; exit 4"_qs}, ErrorOutput::capture);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value().exitStatus, 4);
        // 1048576 bytes is one MiB of 'x', and it must arrive whole and in order.
        QCOMPARE(outcome.value().errorOutput, QByteArray(1048576, 'x'));
    }

    void inheritedErrorOutputIsNotCaptured() {
        LinuxChildProcesses processes;
        const Result<ProcessOutcome> outcome =
            processes.run(u"/bin/sh"_qs, {u"-c"_qs, u"echo passes-through >&2; exit 2"_qs}, ErrorOutput::inherit);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value().exitStatus, 2);
        // With inherit, the child's standard error goes to the test's own, and nothing is
        // collected.
        QVERIFY(outcome.value().errorOutput.isEmpty());
    }

    void launchFailureIsAnError_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("code");
        // A permissions value of 0 uses the program path as it is; any other value writes a script
        // under that name in a temporary directory and gives it that mode.
        QTest::newRow("missing") << u"/nonexistent/corvane-helper"_qs << 0 << ENOENT;
        QTest::newRow("not executable") << u"helper"_qs << 0644 << EACCES;
        // Without a shell nothing falls back to interpreting a file that is no program.
        QTest::newRow("not a program") << u"helper"_qs << 0755 << ENOEXEC;
        // Executing a directory fails with EACCES, not ENOENT.
        QTest::newRow("directory") << u"/tmp"_qs << 0 << EACCES;
    }

    void launchFailureIsAnError() {
        QFETCH(QString, program);
        QFETCH(int, permissions);
        QFETCH(int, code);
        QTemporaryDir dir;
        if (permissions != 0) {
            program = dir.filePath(program);
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("echo this must never run\n");
            file.close();
            QVERIFY(::chmod(QFile::encodeName(program).constData(), mode_t(permissions)) == 0);
        }
        // The descriptor count before the run; a failed launch must close everything it opened.
        const int descriptorsBefore = openDescriptors();
        LinuxChildProcesses processes;
        const Result<ProcessOutcome> outcome = processes.run(program, {u"1"_qs}, ErrorOutput::capture);
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().domain, u"posix"_qs);
        QCOMPARE(outcome.error().code, qint64(code));
        QVERIFY2(outcome.error().description.contains(QString::fromLocal8Bit(std::strerror(code))),
                 qPrintable(outcome.error().description));
        QCOMPARE(openDescriptors(), descriptorsBefore);
    }

    void noDescriptorLeaksAfterRuns() {
        LinuxChildProcesses processes;
        const int before = openDescriptors();
        for (int round = 0; round < 5; ++round)
            QVERIFY(processes.run(u"/bin/true"_qs, {}, ErrorOutput::capture).ok());
        QCOMPARE(openDescriptors(), before);
    }

private:
    // Counts the entries of /proc/self/fd; QDir::System also lists links whose targets are not
    // files, such as pipes.
    static int openDescriptors() {
        return int(QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    }
};

QTEST_GUILESS_MAIN(LinuxChildProcessesTest)
#include "LinuxChildProcessesTest.moc"
