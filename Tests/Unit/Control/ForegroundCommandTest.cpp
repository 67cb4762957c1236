/*
 * Tests ForegroundCommand, which starts a program from an argument list as it is constructed.
 * initTestCase fills a temporary bin folder once, and each test puts that folder first on PATH
 * through a local EnvironmentOverride, so bare names resolve there. A start that fails must give
 * pid 0, the errno of the failure and a shell's status: 127 when nothing is found, 126 when
 * something is found but cannot run. A start that works gives the program's own exit status from
 * wait().
 */
#include "ForegroundCommand.h"
#include "EnvironmentOverride.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

/// Running the command of "--while --": what it says when the command cannot run, and the statuses a shell gives.
class ForegroundCommandTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Returns the full path, or an empty string when the file cannot be opened or not every byte
    // is written, which initTestCase checks.
    QString writeFile(const QString& name, const QByteArray& content, QFile::Permissions permissions) {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        file.close();
        file.setPermissions(permissions);
        return file.fileName();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("bin/folder")));
        // Owner read and write only. plain keeps just these, so it exists but cannot run, while
        // runs and garbage add the owner execute bit.
        const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
        QVERIFY(!writeFile(QStringLiteral("bin/plain"), "#!/bin/sh\nexit 0\n", readable).isEmpty());
        QVERIFY(!writeFile(QStringLiteral("bin/runs"), "#!/bin/sh\nexit 7\n", readable | QFile::ExeOwner).isEmpty());
        QVERIFY(!writeFile(QStringLiteral("bin/garbage"), "not a program\n", readable | QFile::ExeOwner).isEmpty());
    }

    void cannotRun_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QTest::newRow("no such program on PATH") << "no-such-program-anywhere" << ENOENT << 127;
        QTest::newRow("no such path") << bin + "/missing" << ENOENT << 127;
        QTest::newRow("a file without execute permission") << bin + "/plain" << EACCES << 126;
        // The bare name is found through PATH in bin, so it fails like the full path with EACCES,
        // not with ENOENT.
        QTest::newRow("the same, found on PATH") << "plain" << EACCES << 126;
        QTest::newRow("a folder") << bin + "/folder" << EISDIR << 126;
        QTest::newRow("a folder found on PATH") << "folder" << EISDIR << 126;
        // It has the execute bit but neither a "#!" line nor a binary format, so the error
        // expected is ENOEXEC rather than a permission error.
        QTest::newRow("not a format the kernel runs") << bin + "/garbage" << ENOEXEC << 126;
        QTest::newRow("empty") << "" << ENOENT << 127;
    }
    void cannotRun() {
        QFETCH(QString, program);
        QFETCH(int, error);
        QFETCH(int, status);
        // Root may read and write anything but still runs only what has an execute bit.
        const EnvironmentOverride path(
            "PATH", (dir_.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
        ForegroundCommand command({program, QStringLiteral("argument")});
        QCOMPARE(command.pid(), 0);
        QCOMPARE(command.error(), error);
        QCOMPARE(command.exitStatus(), status);
        // wait() on a command that never started returns the same status, with no child to
        // collect.
        QCOMPARE(command.wait(), status);
    }

    void runsFromPathAndGivesItsStatus() {
        const EnvironmentOverride path(
            "PATH", (dir_.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
        ForegroundCommand command({QStringLiteral("runs")});
        QVERIFY(command.pid() > 0);
        QCOMPARE(command.error(), 0);
        // QTRY_VERIFY runs the event loop and retries until hasEnded() is true or its timeout
        // passes.
        QTRY_VERIFY(command.hasEnded());
        // Ended but not collected until wait().
        QVERIFY(command.hasEnded());
        QCOMPARE(command.wait(), 7);
    }
};

QTEST_GUILESS_MAIN(ForegroundCommandTest)
#include "ForegroundCommandTest.moc"
