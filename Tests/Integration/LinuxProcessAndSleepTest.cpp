/*
 * Drives LinuxProcessMonitor against real child processes and threads, and LinuxSystemSleep
 * against a logind mock. The process tests start a short sleep child and open a watch with a
 * counting handler. They check that the handler runs exactly once when the child ends, never after
 * its watch is destroyed, and that it may destroy its own watch. Invalid ids, zombies and ids of
 * threads that do not lead their process must fail with a posix error before any handler runs. The
 * sleep test emits PrepareForSleep through the mock and counts the wake reports.
 */
#include "DBusDoubles.h"
#include "LinuxProcessMonitor.h"
#include "LinuxSystemSleep.h"

#include <QDBusArgument>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString logind = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;

} // namespace

/// Process watching through pidfds against real child processes, and logind's PrepareForSleep from
/// python-dbusmock's logind template on a private system bus.
class LinuxProcessAndSleepTest : public QObject {
    Q_OBJECT
private slots:
    void endOfAProcessIsReportedOnce() {
        QProcess child;
        child.start(u"sleep"_s, {u"0.3"_s});
        QVERIFY(child.waitForStarted());
        LinuxProcessMonitor monitor;
        // The name is read while the child still runs; sleep lasts 0.3 seconds.
        QCOMPARE(monitor.processName(child.processId()), u"sleep"_s);

        int ended = 0;
        // The watch stays alive in this local for the whole test, which keeps the handler armed.
        Result<std::unique_ptr<ProcessWatch>> watch = monitor.watchProcess(child.processId(), [&ended] { ++ended; });
        QVERIFY(watch.ok());
        QTRY_COMPARE(ended, 1);
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished());
        // After the child is reaped, pending events are processed so that a second notification
        // would show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(ended, 1);
    }

    void droppedWatchStaysSilent() {
        QProcess child;
        child.start(u"sleep"_s, {u"0.2"_s});
        QVERIFY(child.waitForStarted());
        LinuxProcessMonitor monitor;
        int ended = 0;
        {
            // The watch is destroyed at the closing brace, before the 0.2 second child ends, so
            // its handler must never run.
            Result<std::unique_ptr<ProcessWatch>> watch =
                monitor.watchProcess(child.processId(), [&ended] { ++ended; });
            QVERIFY(watch.ok());
        }
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished());
        // Waits 100 ms past the exit so that any late delivery would already have happened.
        QTest::qWait(100);
        QCOMPARE(ended, 0);
    }

    void handlerMayDropItsOwnWatch() {
        QProcess child;
        child.start(u"sleep"_s, {u"0.1"_s});
        QVERIFY(child.waitForStarted());
        LinuxProcessMonitor monitor;
        std::unique_ptr<ProcessWatch> held;
        int ended = 0;
        // The handler resets held, which owns the very watch whose callback is running. The test
        // checks that this works and leaves held empty.
        Result<std::unique_ptr<ProcessWatch>> watch = monitor.watchProcess(child.processId(), [&] {
            ++ended;
            held.reset();
        });
        QVERIFY(watch.ok());
        // Ownership moves into held only after creation, so the reset inside the handler destroys
        // this watch.
        held = std::move(watch.value());
        QTRY_COMPARE(ended, 1);
        QVERIFY(!held);
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished());
    }

    void noSuchProcess_data() {
        QTest::addColumn<qint64>("pid");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-1);
        // 1 shifted left by 40 is 1099511627776, far above any pid_max the kernel accepts.
        QTest::newRow("beyond the kernel's range") << (qint64(1) << 40);
        // Process ids stay below the kernel's pid_max.
        QFile pidMax(u"/proc/sys/kernel/pid_max"_s);
        // This row is added only if the file is readable. pid_max itself is never a valid id,
        // because ids stay below it.
        if (pidMax.open(QIODevice::ReadOnly))
            QTest::newRow("pid_max") << pidMax.readAll().trimmed().toLongLong();
    }
    void noSuchProcess() {
        QFETCH(qint64, pid);
        LinuxProcessMonitor monitor;
        const Result<std::unique_ptr<ProcessWatch>> watch = monitor.watchProcess(pid, [] {});
        QVERIFY(!watch.ok());
        QCOMPARE(watch.error().domain, u"posix"_s);
        QVERIFY(!watch.error().description.isEmpty());
    }

    void zombieOrThreadIsNoProcessToWatch_data() {
        QTest::addColumn<bool>("zombie");
        QTest::newRow("a process that ended and was not collected") << true;
        QTest::newRow("the id of a thread that does not lead its process") << false;
    }
    void zombieOrThreadIsNoProcessToWatch() {
        QFETCH(bool, zombie);
        LinuxProcessMonitor monitor;
        qint64 pid = 0;
        pid_t child = 0;
        std::thread thread;
        std::atomic<pid_t> threadId{0};
        std::atomic<bool> release{false};
        if (zombie) {
            // The forked child exits at once without touching any test state.
            child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0)
                ::_exit(0);
            // Ended, not collected: a zombie until the waitpid below.
            siginfo_t info{};
            // WNOWAIT waits until the child has exited but leaves it unreaped, so it is still a
            // zombie when watchProcess runs.
            QCOMPARE(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
            pid = child;
        } else {
            // The thread publishes its kernel thread id and then idles until released, so the id
            // names a live thread that does not lead the process.
            thread = std::thread([&] {
                threadId = pid_t(::syscall(SYS_gettid));
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
            // Polls until the thread has stored its id, because the thread starts asynchronously.
            QTRY_VERIFY(threadId != 0);
            pid = threadId;
        }
        int ended = 0;
        const Result<std::unique_ptr<ProcessWatch>> watch = monitor.watchProcess(pid, [&ended] { ++ended; });
        // The zombie is reaped and the thread released only after the watch attempt, so each
        // condition held during the call.
        if (zombie) {
            ::waitpid(child, nullptr, 0);
        } else {
            release = true;
            thread.join();
        }
        // The kernel itself refuses a thread's id (ENOENT or EINVAL, by version); a zombie only we refuse (ESRCH).
        QVERIFY(!watch.ok());
        QCOMPARE(watch.error().domain, u"posix"_s);
        if (zombie)
            QCOMPARE(watch.error().code, ESRCH);
        // Gives any stray notification a chance to arrive before checking that the handler never
        // ran.
        QCoreApplication::processEvents();
        QCOMPARE(ended, 0);
        // This process itself, which leads its own threads, can be watched.
        QVERIFY(monitor.watchProcess(QCoreApplication::applicationPid(), [] {}).ok());
    }

    // A true followed by false gives one wake. A second false on its own gives another, so each
    // false is reported whether or not a true preceded it.
    void wakeIsReportedAfterPrepareForSleepFalse() {
        PrivateBus systemBus;
        QCOMPARE(systemBus.start(), QString());
        DBusMock logindMock;
        QCOMPARE(logindMock.start(systemBus, true, {u"-t"_s, u"logind"_s}, logind), QString());
        const QDBusConnection bus = systemBus.connect(u"sleep-test"_s);

        LinuxSystemSleep sleep(bus);
        int wakes = 0;
        sleep.observeWake([&wakes] { ++wakes; });

        // EmitSignal takes the interface, the signal name, the signature "b" and an argument list
        // holding one bool.
        const auto emitPrepareForSleep = [&](bool sleeping) {
            const QDBusMessage reply = callMock(bus, logind, logindPath, u"EmitSignal"_s,
                                                {u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, u"b"_s,
                                                 QVariant::fromValue(QVariantList{QVariant(sleeping)})});
            // Checking the reply type makes a failed mock call fail here rather than show up as a
            // missing wake.
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        };
        emitPrepareForSleep(true);
        emitPrepareForSleep(false);
        QTRY_COMPARE(wakes, 1);
        emitPrepareForSleep(false);
        QTRY_COMPARE(wakes, 2);
    }
};

QTEST_GUILESS_MAIN(LinuxProcessAndSleepTest)
#include "LinuxProcessAndSleepTest.moc"
