#include "LinuxTimeChanges.h"
#include "DBusDoubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString timedate = u"org.freedesktop.timedate1"_s;
const QString timedatePath = u"/org/freedesktop/timedate1"_s;

// Replaces the link at `link` by one to `target` as timedatectl and `ln -sf` do: a new link renamed over the old.
bool relink(const QString& link, const QString& target) {
    const QString fresh = link + u".new"_s;
    return QFile::link(target, fresh) &&
           std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) == 0;
}

// Whether the wall clock was set (or the machine resumed) since it was made, as the changes under test hear it too:
// a time service or a virtual machine restored from a snapshot sets the clock of a shared machine at any time, and
// what a case counts meanwhile is then not its own doing.
class ClockSetWatch {
public:
    ClockSetWatch() : descriptor_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        itimerspec far{};
        far.it_value.tv_sec = std::time(nullptr) + 10 * 365 * 86400;
        ::timerfd_settime(descriptor_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
    }
    ~ClockSetWatch() { ::close(descriptor_); }
    ClockSetWatch(const ClockSetWatch&) = delete;
    ClockSetWatch& operator=(const ClockSetWatch&) = delete;

    bool wasSet() const {
        std::uint64_t expirations = 0;
        return ::read(descriptor_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    }

private:
    int descriptor_;
};

const char clockSetMeanwhile[] = "the wall clock was set while the case counted; the count is not the case's own";

// A folder of the test's own with a zone link, and the changes watched there without a system bus.
struct ZoneLinkFolder {
    ZoneLinkFolder() { QFile::link(u"/usr/share/zoneinfo/Europe/Berlin"_s, link); }
    QTemporaryDir folder;
    const QString link = folder.filePath(u"localtime"_s);
    LinuxTimeChanges changes{QDBusConnection(u"none"_s), link};
};

} // namespace

/// Changes of the zone as systemd-timedated announces them (python-dbusmock's timedated template on a private system
/// bus) and as a replaced zone link shows them (a folder of the test's own). A set of the clock cannot be made on a
/// shared machine; the fake clock's tests play it.
class LinuxTimeChangesTest : public QObject {
    Q_OBJECT
private slots:
    void timedatedAnnouncesANewZone_data() {
        QTest::addColumn<bool>("startsLater");
        QTest::newRow("timedated running") << false;
        // timedated is started by the bus when a client asks, and leaves when idle: it is heard all the same.
        QTest::newRow("timedated started afterwards") << true;
    }
    void timedatedAnnouncesANewZone() {
        QFETCH(bool, startsLater);
        PrivateBus systemBus;
        QCOMPARE(systemBus.start(), QString());
        DBusMock timedated;
        const QStringList arguments{u"-t"_s, u"timedated"_s};
        if (!startsLater)
            QCOMPARE(timedated.start(systemBus, true, arguments, timedate), QString());
        // A connection of the row's own: a name used before stays bound to the previous row's bus.
        const QDBusConnection bus = systemBus.connect(u"time-changes-"_s + QString::fromUtf8(QTest::currentDataTag()));
        QTemporaryDir folder;
        const ClockSetWatch clock;
        LinuxTimeChanges changes(bus, folder.filePath(u"localtime"_s));
        int told = 0;
        changes.observeTimeChanges([&told] { ++told; });
        if (startsLater)
            QCOMPARE(timedated.start(systemBus, true, arguments, timedate), QString());

        const QDBusMessage set =
            bus.call(QDBusMessage::createMethodCall(timedate, timedatePath, timedate, u"SetTimezone"_s)
                     << u"Europe/Helsinki"_s << false);
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        QTRY_VERIFY(told >= 1);
        QTest::qWait(100);
        if (clock.wasSet())
            QSKIP(clockSetMeanwhile);
        QCOMPARE(told, 1);
    }

    // The zone link replaced by anyone (a package's configuration, `ln -sf`): told once per replacement, and nothing
    // for the other files of its folder.
    void replacedZoneLinkIsHeard() {
        const ClockSetWatch clock;
        ZoneLinkFolder zone;
        const QString& link = zone.link;
        int told = 0;
        zone.changes.observeTimeChanges([&told] { ++told; });

        QVERIFY(relink(link, u"/usr/share/zoneinfo/Europe/Helsinki"_s));
        QTRY_VERIFY(told >= 1);
        if (clock.wasSet())
            QSKIP(clockSetMeanwhile);
        QCOMPARE(told, 1);
        // Removed and made anew, as older tools do.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(u"/usr/share/zoneinfo/America/New_York"_s, link));
        QTRY_VERIFY(told >= 2);
        if (clock.wasSet())
            QSKIP(clockSetMeanwhile);
        QCOMPARE(told, 2);

        QFile other(zone.folder.filePath(u"resolv.conf"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("nameserver 127.0.0.1\n");
        other.close();
        QVERIFY(QFile::rename(other.fileName(), zone.folder.filePath(u"hosts"_s)));
        QTest::qWait(200);
        if (clock.wasSet())
            QSKIP(clockSetMeanwhile);
        QCOMPARE(told, 2);
    }

    // Each observer is told of each change, and a change while a dialog is open waits for it to close.
    void everyObserverIsToldAfterTheDialog() {
        ZoneLinkFolder zone;
        QStringList told;
        zone.changes.observeTimeChanges([&told] { told << u"first"_s; });
        zone.changes.observeTimeChanges([&told] { told << u"second"_s; });
        {
            const ModalHold::Scope dialog;
            QVERIFY(relink(zone.link, u"/usr/share/zoneinfo/Europe/Helsinki"_s));
            QTRY_COMPARE(ModalHold::shared().heldCount(), 1);
            QVERIFY(told.isEmpty());
        }
        QTRY_COMPARE(told, (QStringList{u"first"_s, u"second"_s}));
    }
};

QTEST_GUILESS_MAIN(LinuxTimeChangesTest)
#include "LinuxTimeChangesTest.moc"
