/*
 * Tests InstanceLock, a lock file that keeps a second instance from starting, and SingleInstance,
 * whose claim() takes a D-Bus service name and that lock together. The helpers write lock files as
 * a left-behind holder would: three lines holding process id, program name and host name. A lock
 * is taken over from a reaped process, a reused process id or another host, but not from a live
 * InstanceLock in this process. The other tests cover release on destruction, a lock path that
 * cannot be made, and how claim() reports the lock beside the bus.
 */
#include "ControlNames.h"
#include "InstanceLock.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id of a process that has ended and been reaped.
qint64 endedProcessId() {
    // The child leaves at once through _exit, which skips the atexit handlers and stdio buffers it
    // shares with the test. waitpid then reaps it, so its id names no live process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

QString ownProgramName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// A lock file as Qt writes it: process id, program, host name.
bool leaveLock(const QString& path, qint64 pid, const QString& program, const QString& host) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The two-argument arg() fills %2 and %3, so pid 1234, program "app" and host "box" give
    // "1234\napp\nbox\n". Writing any bytes counts as success.
    return file.write(QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(program, host).toUtf8()) > 0;
}

} // namespace

class InstanceLockTest : public QObject {
    Q_OBJECT
private slots:
    void leftLocks_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("outcome");
        const int held = int(InstanceLock::Outcome::held);
        const int heldByOther = int(InstanceLock::Outcome::heldByOther);
        QTest::newRow("no lock yet") << "none" << held;
        QTest::newRow("process that has ended") << "ended" << held;
        // The parent is alive, so the id alone looks live; only the other program name marks the
        // lock as stale.
        QTest::newRow("process id now used by another program") << "reused" << held;
        QTest::newRow("written on another host") << "another host" << held;
        QTest::newRow("running instance on this host") << "running" << heldByOther;
    }
    void leftLocks() {
        QFETCH(QString, holder);
        QFETCH(int, outcome);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("instance.lock"));
        const QString host = QSysInfo::machineHostName();
        // Declared before the branch so that, in the "running" row, it still holds the lock while
        // lock tries below. The "none" row matches no branch and leaves no file.
        InstanceLock running;
        if (holder == QLatin1String("ended"))
            QVERIFY(leaveLock(path, endedProcessId(), ownProgramName(), host));
        else if (holder == QLatin1String("reused"))
            QVERIFY(leaveLock(path, ::getppid(), QStringLiteral("not-the-parent-program"), host));
        else if (holder == QLatin1String("another host"))
            // The process id is one that runs here, so only the host name can tell the lock is not ours.
            QVERIFY(leaveLock(path, QCoreApplication::applicationPid(), ownProgramName(), QStringLiteral("elsewhere")));
        else if (holder == QLatin1String("running"))
            QCOMPARE(running.acquire(path), InstanceLock::Outcome::held);

        InstanceLock lock;
        QCOMPARE(int(lock.acquire(path)), outcome);
        QCOMPARE(lock.isHeld(), outcome == int(InstanceLock::Outcome::held));
        QVERIFY(lock.problem().isEmpty());
        if (outcome == int(InstanceLock::Outcome::held)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first line now holds this process's id, so the stale file was replaced.
            QCOMPARE(file.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
        }
    }

    void lockGoesWithItsHolder() {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("instance.lock"));
        {
            InstanceLock first;
            QCOMPARE(first.acquire(path), InstanceLock::Outcome::held);
        }
        InstanceLock second;
        QCOMPARE(second.acquire(path), InstanceLock::Outcome::held);
    }

    void lockThatCannotBeMade_data() {
        QTest::addColumn<QString>("place");
        // A regular file where a folder should be fails for root as well.
        QTest::newRow("folder is a file") << "file/instance.lock";
        QTest::newRow("folder below a file") << "file/below/instance.lock";
    }
    void lockThatCannotBeMade() {
        QFETCH(QString, place);
        QTemporaryDir directory;
        QFile file(directory.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        InstanceLock lock;
        QCOMPARE(lock.acquire(directory.filePath(place)), InstanceLock::Outcome::unavailable);
        QVERIFY(!lock.isHeld());
        QVERIFY(!lock.problem().isEmpty());
    }

    void instanceOnTheBusHoldsTheLockToo() {
        // The instance that owns the name keeps the lock file as well, so a launch that finds the name free (the
        // first instance has lost its bus) still cannot start a second instance.
        QTemporaryDir directory;
        SingleInstance first;
        QCOMPARE(first.claim(QDBusConnection::sessionBus(), directory.path()), SingleInstance::Claim::owned);
        // Dropping the name while first still lives stands for an instance that has lost its bus
        // but keeps the lock.
        QVERIFY(QDBusConnection::sessionBus().unregisterService(ControlNames::service));
        SingleInstance second;
        QCOMPARE(second.claim(QDBusConnection::sessionBus(), directory.path()), SingleInstance::Claim::lockedByOther);
        // A claim refused by the lock does not leave the name registered.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(ControlNames::service).value());
    }

    void unwritableLockFolderStillRuns() {
        QTemporaryDir directory;
        QFile file(directory.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QDBusConnection none(QStringLiteral("no-such-connection"));
        SingleInstance only;
        // The lock folder is a regular file and the bus is not connected, yet claim() lets this
        // instance run and keeps the reason in lockProblem().
        QCOMPARE(only.claim(none, file.fileName()), SingleInstance::Claim::ownedWithoutBus);
        QVERIFY(!only.lockProblem().isEmpty());
    }
};

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "InstanceLockTest.moc"
