#include "DBusDoubles.h"
#include "QtDBusMenuTypes.h"
#include "QtStatusNotifierItem.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMenu>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString menuPath = u"/MenuBar"_s;
const QString menuInterface = u"com.canonical.dbusmenu"_s;
const QString itemPath = u"/StatusNotifierItem"_s;
const QString itemInterface = u"org.kde.StatusNotifierItem"_s;
// Generous: the machine may be busy building and testing at the same time.
constexpr int patienceMs = 60'000;

QString clientScript() {
    return QStringLiteral(CORVANE_DBUSMENU_CLIENT);
}

} // namespace

/// The tray item's exported menu on a private session bus, driven by libdbusmenu-glib's real client (the library
/// Xfce's panel and waybar use through libdbusmenu-gtk) and by plain calls as any other client sends them.
class StatusNotifierMenuTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString problem = bus_.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        caller_ = std::make_unique<QDBusConnection>(bus_.connect(u"caller"_s));
    }

    void init() {
        menu_ = std::make_unique<QMenu>();
        QAction* state = menu_->addAction(u"Sleep is allowed"_s);
        state->setEnabled(false);
        menu_->addSeparator();
        stop_ = menu_->addAction(u"Stop"_s);
        gone_ = menu_->addAction(u"Until Stopped"_s);
        quit_ = menu_->addAction(u"Quit"_s);
        quit_->setShortcut(QKeySequence(u"Ctrl+Q"_s));
        item_ = std::make_unique<QtStatusNotifierItem>(menu_.get());
    }

    void cleanup() {
        // The cases listen with handlers that capture their own locals.
        disconnect(menu_.get(), nullptr, this, nullptr);
        item_.reset();
        menu_.reset();
    }

    // What Xfce's panel and waybar send: AboutToShowGroup for the menu, then EventGroup for a click. Both were
    // unknown methods once (QtDBus skipped a slot taking a QDBusArgument), and every entry was dead.
    void libdbusmenuClientReadsShowsAndClicks() {
        int stops = 0;
        connect(stop_, &QAction::triggered, this, [&stops] { ++stops; });
        int showings = 0;
        connect(menu_.get(), &QMenu::aboutToShow, this, [&showings] { ++showings; });

        QProcess client;
        client.start(u"/usr/bin/python3"_s, {clientScript(), item_->serviceName(), menuPath, u"Stop"_s});
        QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, patienceMs);
        const QString out = QString::fromUtf8(client.readAllStandardOutput());
        const QString err = QString::fromUtf8(client.readAllStandardError());
        // libdbusmenu gives the answer to a click 1 s; a busy machine may take longer, and the click still lands.
        const bool answered = client.exitCode() == 0 && out.contains(u"clicked Stop: ok"_s);
        const bool late = client.exitCode() == 2 && out.contains(u"clicked Stop: timed out"_s);
        QVERIFY2(answered || late, qPrintable(out + err));
        QVERIFY2(out.contains(u"labels Sleep is allowed|---|Stop|Until Stopped|Quit"_s), qPrintable(out));
        // libdbusmenu reports a refused call of its own only as a warning.
        QVERIFY2(!err.contains(u"WARNING"_s) && !err.contains(u"CRITICAL"_s), qPrintable(err));
        QTRY_COMPARE_WITH_TIMEOUT(stops, 1, patienceMs);
        // The about-to-show for the menu itself arrived (as AboutToShowGroup) and brought it up to date.
        QVERIFY(showings >= 1);
    }

    // Every call gets a reply or an error, at once: none leaves its caller waiting for its whole timeout, and none
    // answers with more than the menu has.
    void everyCallIsAnsweredOrRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("entries");
        const QVariantList noNames{QVariant::fromValue(QStringList())};
        QTest::newRow("GetProperty of the menu itself")
            << u"GetProperty"_s << QVariantList{0, u"children-display"_s} << QString() << u"v"_s << -1;
        QTest::newRow("GetProperty of an id nobody has")
            << u"GetProperty"_s << QVariantList{99, u"label"_s} << u"org.freedesktop.DBus.Error.InvalidArgs"_s
            << QString() << -1;
        QTest::newRow("GetProperty an entry lacks")
            << u"GetProperty"_s << QVariantList{3, u"icon-name"_s} << u"org.freedesktop.DBus.Error.UnknownProperty"_s
            << QString() << -1;
        QTest::newRow("GetGroupProperties of everything")
            << u"GetGroupProperties"_s << QVariantList{QVariant::fromValue(QList<int>()), noNames.at(0)} << QString()
            << u"a(ia{sv})"_s << 6;
        QList<int> flood(3'000'000, 3);
        QTest::newRow("GetGroupProperties of 3,000,000 ids")
            << u"GetGroupProperties"_s << QVariantList{QVariant::fromValue(flood), noNames.at(0)}
            << u"org.freedesktop.DBus.Error.LimitsExceeded"_s << QString() << -1;
        QTest::newRow("GetLayout below an id nobody has")
            << u"GetLayout"_s << QVariantList{99, -1, noNames.at(0)} << u"org.freedesktop.DBus.Error.InvalidArgs"_s
            << QString() << -1;
        QTest::newRow("Event on an id nobody has")
            << u"Event"_s << QVariantList{99, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u}
            << u"org.freedesktop.DBus.Error.InvalidArgs"_s << QString() << -1;
        QTest::newRow("AboutToShow of the menu") << u"AboutToShow"_s << QVariantList{0} << QString() << u"b"_s << -1;
        QTest::newRow("AboutToShowGroup")
            << u"AboutToShowGroup"_s << QVariantList{QVariant::fromValue(QList<int>{0, 99})} << QString() << u"aiai"_s
            << -1;
    }
    void everyCallIsAnsweredOrRefused() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        QFETCH(QString, signature);
        QFETCH(int, entries);
        // Far below a caller's usual 25 s: an answer that is never sent shows as a timeout, not as a slow pass.
        const QDBusMessage reply = callMenu(method, arguments);
        if (error.isEmpty()) {
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            QCOMPARE(reply.signature(), signature);
            // An empty list of ids asks for every entry, the menu's own included.
            if (entries >= 0)
                QCOMPARE(qdbus_cast<QList<DBusMenuItemProperties>>(reply.arguments().at(0)).size(), entries);
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), error);
        }
    }

    // The tray keeps an action that leaves the menu alive for its return: a host that still holds its id (after a
    // start took "Until Stopped" away) must not reach it.
    void anEntryTheMenuNoLongerShowsIsDead() {
        int triggered = 0;
        connect(gone_, &QAction::triggered, this, [&triggered] { ++triggered; });
        const int id = entryId(u"Until Stopped"_s);
        QVERIFY(id > 0);
        menu_->removeAction(gone_);
        const QDBusMessage reply = callMenu(u"Event"_s, {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
        QCoreApplication::processEvents();
        QCOMPARE(triggered, 0);
    }

    // A host asks before showing the menu whether to read it again; the first line is brought up to the second for
    // that showing, so the answer is yes.
    void aboutToShowAsksForTheRetitledLine() {
        QAction* state = menu_->actions().constFirst();
        connect(menu_.get(), &QMenu::aboutToShow, this, [state] { state->setText(u"Keeping awake: 9:59 left"_s); });
        QCOMPARE(callMenu(u"GetLayout"_s, {0, -1, QVariant::fromValue(QStringList())}).type(),
                 QDBusMessage::ReplyMessage);
        const QDBusMessage reply = callMenu(u"AboutToShow"_s, {0});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QCOMPARE(reply.arguments().value(0).toBool(), true);
    }

    // A host that opened the menu and then left the bus (a panel that crashed) no longer holds it open: the
    // countdown in its first line must not go on every second for the rest of the session.
    void aHostThatLeavesTheBusNoLongerHoldsTheMenuOpen() {
        QStringList heard;
        connect(menu_.get(), &QMenu::aboutToShow, this, [&heard] { heard.append(u"show"_s); });
        connect(menu_.get(), &QMenu::aboutToHide, this, [&heard] { heard.append(u"hide"_s); });
        {
            QDBusConnection host = bus_.connect(u"host"_s);
            QDBusMessage opened =
                QDBusMessage::createMethodCall(item_->serviceName(), menuPath, menuInterface, u"Event"_s);
            opened.setArguments({0, u"opened"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
            const QDBusMessage reply = host.call(opened, QDBus::BlockWithGui, patienceMs);
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            QCOMPARE(heard, QStringList{u"show"_s});
            QDBusConnection::disconnectFromBus(u"host"_s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(heard, (QStringList{u"show"_s, u"hide"_s}), patienceMs);
    }

    // The item is a menu: a click shows the host's rendering of the exported one and never a menu of ours (which
    // would be an ordinary window on Wayland). Plasma 5.27 sends a left click as Activate and shows the menu only
    // when that call fails, so Activate is refused; the other calls are answered at once.
    void clicksOnTheItemOpenNothingOfOurs_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("Activate") << u"Activate"_s << QVariantList{10, 10}
                                  << u"org.freedesktop.DBus.Error.NotSupported"_s;
        QTest::newRow("SecondaryActivate") << u"SecondaryActivate"_s << QVariantList{10, 10} << QString();
        QTest::newRow("ContextMenu") << u"ContextMenu"_s << QVariantList{10, 10} << QString();
        QTest::newRow("Scroll") << u"Scroll"_s << QVariantList{120, u"vertical"_s} << QString();
    }
    void clicksOnTheItemOpenNothingOfOurs() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        const QDBusMessage isMenu =
            callItem(u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {itemInterface, u"ItemIsMenu"_s});
        QVERIFY(isMenu.arguments().value(0).value<QDBusVariant>().variant().toBool());
        const QDBusMessage reply = callItem(itemInterface, method, arguments);
        if (error.isEmpty()) {
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), error);
        }
        QCoreApplication::processEvents();
        QVERIFY(!menu_->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

private:
    QDBusMessage callItem(const QString& interface, const QString& method, const QVariantList& arguments,
                          const QString& path = itemPath) {
        QDBusMessage call = QDBusMessage::createMethodCall(item_->serviceName(), path, interface, method);
        call.setArguments(arguments);
        return caller_->call(call, QDBus::BlockWithGui, patienceMs / 4);
    }

    QDBusMessage callMenu(const QString& method, const QVariantList& arguments) {
        return callItem(menuInterface, method, arguments, menuPath);
    }

    int entryId(const QString& label) {
        const QDBusMessage reply = callMenu(u"GetLayout"_s, {0, -1, QVariant::fromValue(QStringList())});
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
        for (const DBusMenuLayoutItem& child : root.children) {
            if (child.properties.value(u"label"_s).toString() == label)
                return child.id;
        }
        return -1;
    }

    PrivateBus bus_;
    std::unique_ptr<QDBusConnection> caller_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QtStatusNotifierItem> item_;
    QAction* stop_ = nullptr;
    QAction* gone_ = nullptr;
    QAction* quit_ = nullptr;
};

QTEST_MAIN(StatusNotifierMenuTest)
#include "StatusNotifierMenuTest.moc"
