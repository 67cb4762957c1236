#include "QtPanelHosts.h"
#include "StopProcess.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

namespace {

// The X server is started before the application object, which connects to its display when it is made.
QProcess* server = nullptr;

bool startServer() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return false;
    server = new QProcess;
    server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("640x480x24")});
    if (!server->waitForStarted(60000))
        return false;
    const QDeadlineTimer deadline(60000);
    while (!server->canReadLine() && !deadline.hasExpired() && server->state() == QProcess::Running)
        server->waitForReadyRead(100);
    const QByteArray display = ":" + server->readLine().trimmed();
    if (display.size() < 2)
        return false;
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

// The panels that can show the status item, as they come and go: a real XEmbed tray (trayer) on a real X server,
// and the names a StatusNotifierWatcher and a panel of our own take on a private session bus.
class QtPanelHostsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!server)
            QSKIP("Xvfb is needed");
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus: run under dbus-run-session");
    }

    void anXEmbedTrayComesAndGoes() {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("trayer is needed");
        QtPanelHosts hosts;
        QSignalSpy changes(&hosts, &QtPanelHosts::presenceChanged);
        QVERIFY(!hosts.present());

        QProcess tray;
        tray.setStandardOutputFile(QProcess::nullDevice());
        tray.setStandardErrorFile(QProcess::nullDevice());
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY(tray.waitForStarted(60000));
        // Announced by the tray manager's own MANAGER message, not found by asking again.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 60000);
        QCOMPARE(changes.first().first().toBool(), true);
        QVERIFY(hosts.present());

        stopProcess(tray);
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 60000);
        QCOMPARE(changes.last().first().toBool(), false);
        QVERIFY(!hosts.present());
    }

    void aNameOnTheBusComesAndGoes_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("StatusNotifier watcher") << QStringLiteral("org.kde.StatusNotifierWatcher");
        QTest::newRow("a panel of our own") << QtPanelHosts::panelService;
    }
    void aNameOnTheBusComesAndGoes() {
        QFETCH(QString, name);
        QtPanelHosts hosts;
        QSignalSpy changes(&hosts, &QtPanelHosts::presenceChanged);
        QVERIFY(!hosts.present());

        QVERIFY(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel")).registerService(name));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 30000);
        QVERIFY(hosts.present());
        // A panel that dies loses its name with its connection (closed with its last handle).
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 30000);
        QCOMPARE(changes.last().first().toBool(), false);
        QVERIFY(!hosts.present());
    }

    void oneHostAmongOthersGoingChangesNothing() {
        QtPanelHosts hosts;
        QSignalSpy changes(&hosts, &QtPanelHosts::presenceChanged);
        {
            QDBusConnection panel =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panels"));
            QVERIFY(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
            QVERIFY(panel.registerService(QtPanelHosts::panelService));
            QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 30000);
            QVERIFY(panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        }
        // The bus's answer to a round trip comes after the owner change it announced.
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(QtPanelHosts::panelService).value());
        QCoreApplication::processEvents();
        QCOMPARE(changes.size(), 1);
        QVERIFY(hosts.present());
        QDBusConnection::disconnectFromBus(QStringLiteral("panels"));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 30000);
    }
};

int main(int argc, char** argv) {
    const bool display = startServer();
    if (!display) {
        delete server;
        server = nullptr;
        // Still a test run, which skips; offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        QtPanelHostsTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Only once the application has let go of its display: Qt ends a process whose X server goes away.
    if (server)
        stopProcess(*server);
    delete server;
    return status;
}

#include "QtPanelHostsTest.moc"
