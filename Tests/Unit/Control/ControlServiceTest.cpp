/*
 * Tests ControlService, the bus interface of a running instance. The service is published on the
 * session bus and called from a second named connection. Further checks cover SingleInstance's
 * claim on the name and how ControlStatus reads the published properties back into a line and
 * JSON. Fixture hands the service a delivery function that counts each piece of work and either
 * runs it at once or queues it, and a busy predicate that stands for an open dialog. Tests flip
 * these to order a call's answer, its work and a dialog. PropertiesSpy collects the change
 * signals; a custom main runs both test classes in one QCoreApplication.
 */
#include "ControlClient.h"
#include "ControlNames.h"
#include "ControlService.h"
#include "ControlStatus.h"
#include "DelegateHarness.h"
#include "SingleInstance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The standard interface that carries both the Get calls and the PropertiesChanged signals the
// tests read.
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

/// Collects the PropertiesChanged signals the service sends.
class PropertiesSpy : public QObject {
    Q_OBJECT
public:
    // One entry per signal, holding only the properties that signal reported, in the order they
    // arrived.
    QList<QVariantMap> changes;
public slots:
    void changed(const QString& interface, const QVariantMap& values, const QStringList&) {
        // Signals for other interfaces are dropped, and the list of invalidated names is ignored.
        if (interface == ControlNames::interface)
            changes.append(values);
    }
};

/// The control interface over the fake platform, called through a private session bus by a second connection, as
/// another program would call it.
class ControlServiceTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // The fields the lambdas use and the harness h are declared before service, so they exist
        // when the service is built; the lambdas read them only when they are called.
        Fixture()
            : service(
                  h.app(), h.fake.texts,
                  [this](std::function<void()> work) {
                      // Counted before the choice, so deferred work counts the same as work run at
                      // once.
                      ++deliveries;
                      if (deferDeliveries)
                          deferred.append(std::move(work));
                      else
                          work();
                  },
                  [this] { return busy; }) {
            // Only 4242 has a name; 999 has none, so it is treated as a process that does not
            // exist.
            h.fake.processMonitor.names.insert(4242, QStringLiteral("make"));
            // These catalog texts are what the instance puts in its error replies, and the tests
            // compare them word for word.
            h.fake.texts.texts.insert(QStringLiteral("control.error.notTimed"), QStringLiteral("Nothing to extend."));
            h.fake.texts.texts.insert(QStringLiteral("control.error.startFailed"), QStringLiteral("Nothing held."));
            h.fake.texts.texts.insert(QStringLiteral("error.process"), QStringLiteral("No process %1."));
            h.fake.texts.texts.insert(QStringLiteral("control.error.busy"), QStringLiteral("A dialog is open."));
            // The service is published on the default session connection; calls are addressed to
            // that connection's unique name.
            QVERIFY(service.publish(QDBusConnection::sessionBus()));
            // A separate connection makes every call and signal cross the bus, as it would from
            // another process.
            client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("control-client"));
            QVERIFY(client.isConnected());
            // Subscribes to PropertiesChanged sent from the service's connection at the control
            // object's path, delivered to the spy.
            QVERIFY(client.connect(QDBusConnection::sessionBus().baseService(), ControlNames::path, propertiesInterface,
                                   QStringLiteral("PropertiesChanged"), &spy,
                                   SLOT(changed(QString, QVariantMap, QStringList))));
        }
        ~Fixture() {
            // Undoes the subscription and closes the named connection, so the next Fixture opens a
            // fresh connection under the same name.
            client.disconnect(QDBusConnection::sessionBus().baseService(), ControlNames::path, propertiesInterface,
                              QStringLiteral("PropertiesChanged"), &spy,
                              SLOT(changed(QString, QVariantMap, QStringList)));
            QDBusConnection::disconnectFromBus(QStringLiteral("control-client"));
        }

        /// Calls a method of the interface from the client connection; the answer comes later.
        QDBusPendingCall send(const QString& method, const QVariantList& arguments = {},
                              const QString& interface = ControlNames::interface) {
            QDBusMessage request = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                                  ControlNames::path, interface, method);
            request.setArguments(arguments);
            // asyncCall returns before the answer, so a test can defer work or flip busy while the
            // call is in flight.
            return client.asyncCall(request);
        }
        /// Calls a method of the interface from the client connection and waits for the answer.
        QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                          const QString& interface = ControlNames::interface) {
            QDBusPendingCall pending = send(method, arguments, interface);
            // The QTRY macros return from the enclosing function when they fail; the lambda gives
            // them a void function to return from, since call returns a message.
            [&] { QTRY_VERIFY(pending.isFinished()); }();
            return pending.reply();
        }
        QVariant property(const QString& name) {
            const QDBusMessage reply =
                call(QStringLiteral("Get"), {ControlNames::interface, name}, propertiesInterface);
            // Get wraps the value in a QDBusVariant. Structured values such as Missing stay a
            // QDBusArgument and must be read out by the caller.
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        }
        /// Lets the signals sent so far arrive: the service's answer to a ping comes after them on the bus.
        void settle() {
            const QDBusMessage reply = call(QStringLiteral("Ping"), {}, QStringLiteral("org.freedesktop.DBus.Peer"));
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            // Events are processed after the reply, so the signals queued ahead of it are handed
            // to the spy's slot.
            QCoreApplication::processEvents();
        }

        DelegateHarness h;
        int deliveries = 0;
        // Whether a dialog of the instance is open, and delivered work kept to run later.
        bool busy = false;
        bool deferDeliveries = false;
        QList<std::function<void()>> deferred;
        ControlService service;
        // Starts unconnected; the constructor replaces it with the named client connection.
        QDBusConnection client{QString()};
        PropertiesSpy spy;
    };

private slots:
    void initTestCase() {
        // Every test needs a session bus, so none of them can run without one.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus: run under dbus-run-session");
    }

    void startTimedAndOpenEnded_data() {
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<bool>("timed");
        QTest::newRow("30 minutes") << qlonglong(1800) << true;
        // A zero or negative duration starts a session with no end.
        QTest::newRow("zero is until stopped") << qlonglong(0) << false;
        QTest::newRow("negative is until stopped") << qlonglong(-60) << false;
    }
    void startTimedAndOpenEnded() {
        QFETCH(qlonglong, seconds);
        QFETCH(bool, timed);
        Fixture f;
        const QDBusMessage reply = f.call(QStringLiteral("Start"), {QVariant::fromValue(seconds)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // A single Start hands exactly one piece of work to the delivery.
        QCOMPARE(f.deliveries, 1);
        AppDelegate& app = f.h.app();
        // One assertion per type: the three types listed in startWithoutAnyAssertionIsAnError.
        QCOMPARE(app.assertionIDs.size(), 3);
        QCOMPARE(app.sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
        QCOMPARE(app.endDate.has_value(), timed);
        // Saved for the next launch like a start from the menu.
        QCOMPARE(f.h.savedActive(), QVariant(true));

        QCOMPARE(f.property(QStringLiteral("Active")), QVariant(true));
        QCOMPARE(f.property(QStringLiteral("Origin")), QVariant(QStringLiteral("manual")));
        // EndTime is in seconds since the epoch: now plus 1800 for the timed row, and 0 for a
        // session with no end.
        QCOMPARE(f.property(QStringLiteral("EndTime")).toLongLong(),
                 timed ? f.h.fake.clock.now().toSecsSinceEpoch() + 1800 : 0);
        QCOMPARE(f.property(QStringLiteral("ClosedLid")), QVariant(false));
    }

    void stopSignalsOnlyRealChanges() {
        Fixture f;
        QCOMPARE(f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(1800))}).type(),
                 QDBusMessage::ReplyMessage);
        // The signal arrives after the reply, so it is waited for.
        QTRY_VERIFY(!f.spy.changes.isEmpty());
        QCOMPARE(f.spy.changes.last().value(QStringLiteral("Active")), QVariant(true));

        // The countdown refreshes the status item every second; nothing it shows over the bus changes.
        f.spy.changes.clear();
        // Five seconds take the time left from 1800 to 1795 seconds, which leaves the label at
        // 30m, so no property changes.
        f.h.fake.clock.advance(5);
        f.settle();
        QVERIFY(f.spy.changes.isEmpty());

        QCOMPARE(f.call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(f.h.app().assertionIDs.isEmpty());
        QVERIFY(f.h.fake.assertions.held.isEmpty());
        // Stop yields exactly one signal. It reports Active, EndTime and Origin cleared, and
        // leaves out ClosedLid, which did not change.
        QTRY_COMPARE(f.spy.changes.size(), 1);
        const QVariantMap change = f.spy.changes.first();
        QCOMPARE(change.value(QStringLiteral("Active")), QVariant(false));
        QCOMPARE(change.value(QStringLiteral("EndTime")).toLongLong(), 0);
        QCOMPARE(change.value(QStringLiteral("Origin")), QVariant(QString()));
        QVERIFY(!change.contains(QStringLiteral("ClosedLid")));
    }

    void extendNeedsATimedSession() {
        Fixture f;
        // With no session running there is nothing to extend, and the error carries the instance's
        // own text.
        QDBusMessage reply = f.call(QStringLiteral("Extend"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), ControlNames::notTimedError);
        QCOMPARE(reply.errorMessage(), QStringLiteral("Nothing to extend."));

        QCOMPARE(f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(600))}).type(),
                 QDBusMessage::ReplyMessage);
        const QDateTime end = *f.h.app().endDate;
        QCOMPARE(f.call(QStringLiteral("Extend")).type(), QDBusMessage::ReplyMessage);
        // Each Extend moves the end 1800 seconds, 30 minutes, later.
        QCOMPARE(*f.h.app().endDate, end.addSecs(1800));
    }

    void startWithoutAnyAssertionIsAnError() {
        Fixture f;
        for (const QString& type : {AssertionType::preventUserIdleDisplaySleep,
                                    AssertionType::preventUserIdleSystemSleep, AssertionType::preventDiskIdle})
            f.h.fake.assertions.failures.insert(type, -536870212);
        const QDBusMessage reply = f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(0))});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), ControlNames::startFailedError);
        QCOMPARE(reply.errorMessage(), QStringLiteral("Nothing held."));
        // The reply says it; no dialog waits for someone at the instance's screen.
        QVERIFY(f.h.fake.alerts.presentedErrors.isEmpty());
        QVERIFY(f.h.fake.notifications.shown.isEmpty());
    }

    void partialStartSaysWhatIsMissing() {
        Fixture f;
        f.h.fake.texts.texts.insert(QStringLiteral("state.missing.display"), QStringLiteral("No display: %1"));
        // Only the display type fails, with a reason. The other two are held, and the reason fills
        // the display entry of Missing.
        f.h.fake.assertions.failures.insert(AssertionType::preventUserIdleDisplaySleep, 3);
        f.h.fake.assertions.failureReasons.insert(AssertionType::preventUserIdleDisplaySleep,
                                                  QStringLiteral("no screen saver"));
        const QDBusMessage reply = f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(600))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(f.h.fake.alerts.presentedErrors.isEmpty());
        QCOMPARE(f.property(QStringLiteral("Held")).toStringList(), QStringList({"system", "disk"}));
        QVariantMap missing;
        // Missing arrives as a QDBusArgument and is read into a map with operator>>.
        f.property(QStringLiteral("Missing")).value<QDBusArgument>() >> missing;
        QCOMPARE(missing, QVariantMap({{"display", "No display: no screen saver"}}));
    }

    void busyInstanceRefusesAtOnceAndKeepsNothing_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("openWhenCalled");
        // Each method is tried twice: busy when the call arrives, or busy only once its queued
        // work comes to run.
        for (const bool open : {true, false}) {
            const char* when = open ? "open when called" : "opened before its turn";
            QTest::addRow("Start, %s", when) << "Start" << QVariantList{qlonglong(600)} << open;
            QTest::addRow("Stop, %s", when) << "Stop" << QVariantList{} << open;
            QTest::addRow("StartWhileProcess, %s", when) << "StartWhileProcess" << QVariantList{uint(4242)} << open;
            QTest::addRow("ShowCustomDuration, %s", when) << "ShowCustomDuration" << QVariantList{} << open;
        }
    }
    void busyInstanceRefusesAtOnceAndKeepsNothing() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, openWhenCalled);
        Fixture f;
        // A Stop has something to stop.
        f.h.app().startSleepPrevention(SessionOrigin::manual, 1800);
        const QList<std::uint32_t> before = f.h.app().assertionIDs;
        f.busy = openWhenCalled;
        // When the dialog opens later, the work must wait in the queue so busy can change before
        // it runs.
        f.deferDeliveries = !openWhenCalled;
        QDBusPendingCall pending = f.send(method, arguments);
        if (!openWhenCalled) {
            // The call was taken in, then a dialog opened before its work's turn came.
            QTRY_COMPARE(f.deferred.size(), 1);
            f.busy = true;
            // Runs the queued work with busy set, which must refuse the call.
            f.deferred.takeFirst()();
        }
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ErrorMessage);
        QCOMPARE(pending.reply().errorName(), ControlNames::busyError);
        QCOMPARE(pending.reply().errorMessage(), QStringLiteral("A dialog is open."));
        // The dialog closes: nothing of the refused call runs after its caller was answered.
        f.busy = false;
        // std::as_const keeps the range loop from copying a shared list. Any work still queued
        // runs now and must change nothing.
        for (const auto& work : std::as_const(f.deferred))
            work();
        QCoreApplication::processEvents();
        // The same assertions as before the call: nothing was started, stopped or asked.
        QCOMPARE(f.h.app().assertionIDs, before);
        QVERIFY(!f.h.app().sessionProcessName);
        QVERIFY(f.h.fake.alerts.requests.isEmpty());
    }

    void customDurationIsAnsweredBeforeItsDialog_data() {
        QTest::addColumn<bool>("otherDialogFirst");
        QTest::newRow("the dialog opens") << false;
        QTest::newRow("another dialog opened after the answer") << true;
    }
    void customDurationIsAnsweredBeforeItsDialog() {
        QFETCH(bool, otherDialogFirst);
        Fixture f;
        // The prepared answer presses the first button with "45", which the dialog reads as 45
        // minutes (2700 seconds at 649).
        f.h.fake.alerts.responses.push_back({alertFirstButtonReturn, QStringLiteral("45")});
        f.deferDeliveries = true;
        QDBusPendingCall pending = f.send(QStringLiteral("ShowCustomDuration"));
        QTRY_COMPARE(f.deferred.size(), 1);
        // Running the first piece of work answers the call and queues the dialog as a second
        // delivery.
        f.deferred.takeFirst()();
        // The caller has its answer while the dialog is still to come.
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        QVERIFY(f.h.fake.alerts.requests.isEmpty());
        QCOMPARE(f.deferred.size(), 1);
        // Another dialog's event loop runs the delivered work, which then opens nothing.
        f.busy = otherDialogFirst;
        f.deferred.takeFirst()();
        if (otherDialogFirst) {
            QVERIFY(f.h.fake.alerts.requests.isEmpty());
            QVERIFY(f.h.app().assertionIDs.isEmpty());
            return;
        }
        QCOMPARE(f.h.fake.alerts.requests.size(), 1);
        QCOMPARE(f.h.app().endDate, std::optional<QDateTime>(f.h.fake.clock.now().addSecs(45 * 60)));
        QCOMPARE(f.h.app().sessionOrigin, std::optional<SessionOrigin>(SessionOrigin::manual));
    }

    void quitEndsTheInstanceEvenWithADialogOpen_data() {
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("no dialog") << false;
        QTest::newRow("a dialog open") << true;
    }
    void quitEndsTheInstanceEvenWithADialogOpen() {
        QFETCH(bool, dialogOpen);
        Fixture f;
        f.busy = dialogOpen;
        f.deferDeliveries = true;
        // Quit is answered even while busy; the ending itself waits in the queue.
        QDBusPendingCall pending = f.send(QStringLiteral("Quit"));
        // Answered before the instance begins to end.
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        QVERIFY(!f.h.fake.application.log.contains(QStringLiteral("terminate")));
        QCOMPARE(f.deferred.size(), 1);
        f.deferred.takeFirst()();
        // Running the queued work ends the instance exactly once, whether or not a dialog is open.
        QCOMPARE(f.h.fake.application.log.count(QStringLiteral("terminate")), 1);
    }

    void trayLookOverTheBus_data() {
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<bool>("showRemaining");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("timed") << qlonglong(5400) << true << "cup.and.saucer.fill"
                               << "1h30m"
                               << "Awake";
        QTest::newRow("timed, time left not shown") << qlonglong(5400) << false << "cup.and.saucer.fill"
                                                    << ""
                                                    << "Awake";
        QTest::newRow("until stopped") << qlonglong(0) << true << "cup.and.saucer.fill"
                                       << ""
                                       << "Awake";
    }
    void trayLookOverTheBus() {
        QFETCH(qlonglong, seconds);
        QFETCH(bool, showRemaining);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        Fixture f;
        f.h.fake.texts.texts.insert(QStringLiteral("status.tooltip.off"), QStringLiteral("Off"));
        f.h.fake.texts.texts.insert(QStringLiteral("status.tooltip.awake"), QStringLiteral("Awake"));
        f.h.fake.settings.setBool(SettingsKey::showRemaining, showRemaining);
        // Before any Start the instance shows the plain symbol, no label and the "Off" tooltip.
        QCOMPARE(f.property(QStringLiteral("Symbol")), QVariant(QStringLiteral("cup.and.saucer")));
        QCOMPARE(f.property(QStringLiteral("Label")), QVariant(QString()));
        QCOMPARE(f.property(QStringLiteral("ToolTip")), QVariant(QStringLiteral("Off")));

        QCOMPARE(f.call(QStringLiteral("Start"), {QVariant::fromValue(seconds)}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(f.property(QStringLiteral("Symbol")), QVariant(symbol));
        QCOMPARE(f.property(QStringLiteral("Label")), QVariant(label));
        QCOMPARE(f.property(QStringLiteral("ToolTip")), QVariant(toolTip));
        // What the tray shows is what the item was given.
        QCOMPARE(f.h.item().image->symbolName, symbol);
        // The item's title is trimmed before it is compared, so only its visible text must equal
        // the label.
        QCOMPARE(f.h.item().title.trimmed(), label);
    }

    void labelCountsDownOncePerMinute() {
        Fixture f;
        QCOMPARE(f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(1800))}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(f.property(QStringLiteral("Label")), QVariant(QStringLiteral("30m")));
        // Settling and clearing first keeps the signals from Start out of the count.
        f.settle();
        f.spy.changes.clear();
        // 30m stands until the 29 minutes left begin; then the label alone changes, once.
        f.h.fake.clock.advance(59);
        f.settle();
        QVERIFY(f.spy.changes.isEmpty());
        f.h.fake.clock.advance(2);
        f.settle();
        QCOMPARE(f.spy.changes.size(), 1);
        // The change map holds the label alone.
        QCOMPARE(f.spy.changes.first(), QVariantMap({{QStringLiteral("Label"), QStringLiteral("29m")}}));
    }

    void startWhileProcess() {
        Fixture f;
        QDBusMessage reply = f.call(QStringLiteral("StartWhileProcess"), {QVariant::fromValue(uint(999))});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), ControlNames::noSuchProcessError);
        // The "No process %1." text is filled with the pid the caller sent.
        QCOMPARE(reply.errorMessage(), QStringLiteral("No process 999."));
        QVERIFY(f.h.app().assertionIDs.isEmpty());

        reply = f.call(QStringLiteral("StartWhileProcess"), {QVariant::fromValue(uint(4242))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(f.h.app().sessionProcessName, std::optional<QString>(QStringLiteral("make")));
        QCOMPARE(f.property(QStringLiteral("EndTime")).toLongLong(), 0);
        QCOMPARE(f.property(QStringLiteral("ProcessId")).toLongLong(), 4242);
        QCOMPARE(f.property(QStringLiteral("Process")).toString(), QStringLiteral("make"));

        f.spy.changes.clear();
        // Ending the watched process stops the session at once; the change signal follows over the
        // bus and is waited for.
        f.h.fake.processMonitor.end(4242);
        QVERIFY(f.h.app().assertionIDs.isEmpty());
        QTRY_COMPARE(f.spy.changes.size(), 1);
        QCOMPARE(f.spy.changes.first().value(QStringLiteral("Active")), QVariant(false));
        QCOMPARE(f.spy.changes.first().value(QStringLiteral("ProcessId")), QVariant(qlonglong(0)));
        // A manual session that is not bound to a process has none.
        QCOMPARE(f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(0))}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(f.property(QStringLiteral("ProcessId")).toLongLong(), 0);
    }

    void clientSpeaksItsOwnLanguage_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing to extend") << "Extend" << QVariantList{} << "Client: not timed";
        QTest::newRow("no such process") << "StartWhileProcess" << QVariantList{QVariant::fromValue(uint(999))}
                                         << "Client: no process 999";
    }
    void clientSpeaksItsOwnLanguage() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, said);
        Fixture f;
        // The instance answers in its language; the terminal's client has another.
        f.h.fake.texts.texts.insert(QStringLiteral("control.error.notTimed"), QStringLiteral("Instanz: nichts"));
        MapTextCatalog clientTexts;
        clientTexts.texts = {{"control.error.notTimed", "Client: not timed"},
                             {"control.error.noSuchProcess", "Client: no process %1"}};
        const QDBusMessage reply = f.call(method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // The client reads the error name of the reply from the instance and words it from its own
        // catalog.
        const ControlClient client(f.client, clientTexts, outStream, errStream);
        // The second argument fills the %1 of the client's text, giving "Client: no process 999".
        QCOMPARE(client.errorText(reply, QStringLiteral("999")), said);
        QVERIFY(!client.errorText(reply, QStringLiteral("999")).contains(reply.errorMessage()));
    }

    void clientNamesAnErrorItDoesNotKnow() {
        MapTextCatalog texts;
        texts.texts = {{"control.error.failed", "Failed: %1"}, {"control.error.busy", "Busy now"}};
        QString out;
        QTextStream stream(&out);
        // Not connected: errorText needs only the reply and the catalog.
        const ControlClient client(QDBusConnection(QString()), texts, stream, stream);
        const QDBusMessage request = QDBusMessage::createMethodCall(ControlNames::service, ControlNames::path,
                                                                    ControlNames::interface, QStringLiteral("Stop"));
        // A known error name gets the catalog's text, and the reply's own message is dropped.
        QCOMPARE(client.errorText(request.createErrorReply(ControlNames::busyError, QStringLiteral("Beschäftigt"))),
                 QStringLiteral("Busy now"));
        QCOMPARE(client.errorText(request.createErrorReply(QStringLiteral("org.example.Odd"), QStringLiteral("x"))),
                 QStringLiteral("Failed: org.example.Odd"));
    }

    // Seven calls, and one extra delivery for the dialog, make eight.
    void everyCallGoesThroughTheDelivery() {
        Fixture f;
        (void)f.call(QStringLiteral("Start"), {QVariant::fromValue(qlonglong(60))});
        (void)f.call(QStringLiteral("Extend"));
        (void)f.call(QStringLiteral("ShowSettings"));
        (void)f.call(QStringLiteral("StartWhileProcess"), {QVariant::fromValue(uint(4242))});
        (void)f.call(QStringLiteral("Stop"));
        (void)f.call(QStringLiteral("ShowCustomDuration"));
        (void)f.call(QStringLiteral("Quit"));
        // The custom duration's dialog opens in a delivery of its own, after the answer.
        QCOMPARE(f.deliveries, 8);
        // Reading a property runs nothing of the delegate's.
        (void)f.property(QStringLiteral("Active"));
        QCOMPARE(f.deliveries, 8);
    }

    void singleInstanceOnTheBus() {
        SingleInstance first;
        // The first claim takes the service name on the session bus.
        QCOMPARE(first.claim(QDBusConnection::sessionBus(), QString()), SingleInstance::Claim::owned);
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-instance"));
        SingleInstance second;
        // A second connection on the same bus finds the name held and gets taken.
        QCOMPARE(second.claim(other, QString()), SingleInstance::Claim::taken);
        QDBusConnection::disconnectFromBus(QStringLiteral("second-instance"));
        // Releases the name the first claim took, which must still be registered on the session
        // connection.
        QVERIFY(QDBusConnection::sessionBus().unregisterService(ControlNames::service));
    }

    void singleInstanceWithoutABus() {
        QTemporaryDir directory;
        // A connection by a name that was never opened is not connected, so the claim falls back
        // to a lock in the directory.
        const QDBusConnection none(QStringLiteral("no-such-connection"));
        SingleInstance first;
        QCOMPARE(first.claim(none, directory.path()), SingleInstance::Claim::ownedWithoutBus);
        SingleInstance second;
        // The second claim finds the first one's lock in the same directory.
        QCOMPARE(second.claim(none, directory.path()), SingleInstance::Claim::lockedByOther);
    }
};

/// The state line and JSON the command line prints from the properties.
class ControlStatusTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("line");
        // A fixed now makes each expected time left exact.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // 1799 seconds left is shown as 29:59.
        const qlonglong end = now.toSecsSinceEpoch() + 1799;
        QTest::newRow("off") << QVariantMap{{"Active", false}} << "Off, lid off";
        QTest::newRow("timed") << QVariantMap{{"Active", true}, {"EndTime", end}, {"Origin", "manual"}}
                               << "On, 29:59 left, by hand, lid off";
        // Up to two days in minutes, as the tray's menu counts them; beyond, in days, so that a far end reads.
        QTest::newRow("two days less a second")
            << QVariantMap{{"Active", true}, {"EndTime", now.toSecsSinceEpoch() + 2 * 86400 - 1}, {"Origin", "manual"}}
            << "On, 2879:59 left, by hand, lid off";
        QTest::newRow("two days") << QVariantMap{{"Active", true},
                                                 {"EndTime", now.toSecsSinceEpoch() + 2 * 86400},
                                                 {"Origin", "manual"}}
                                  << "On, 2 days 00:00:00 left, by hand, lid off";
        // 253402300799 minus 1800000000 leaves 251602300799 seconds: 2912063 days and 57599
        // seconds, which is 15:59:59.
        QTest::newRow("the last second there is")
            << QVariantMap{{"Active", true}, {"EndTime", qlonglong(253402300799)}, {"Origin", "manual"}}
            << "On, 2912063 days 15:59:59 left, by hand, lid off";
        // An end already passed shows 0:00 left, never a negative time.
        QTest::newRow("ended but not yet stopped")
            << QVariantMap{{"Active", true}, {"EndTime", end - 1800}, {"Origin", "manual"}}
            << "On, 0:00 left, by hand, lid off";
        // With no EndTime the session reads "Until stopped"; the notice is appended last.
        QTest::newRow("automation with lid and notice")
            << QVariantMap{{"Active", true}, {"Origin", "automation"}, {"ClosedLid", true}, {"Notice", "Low"}}
            << "Until stopped, automatic, lid on, Low";
        // A session bound to a process names it, not who started it.
        QTest::newRow("while a process runs")
            << QVariantMap{{"Active", true}, {"Origin", "manual"}, {"ProcessId", qlonglong(4242)}, {"Process", "make"}}
            << "On while make runs (PID 4242), lid off";
        // With no process name, the pid stands in for the name.
        QTest::newRow("while a process without a name runs")
            << QVariantMap{{"Active", true}, {"Origin", "manual"}, {"ProcessId", qlonglong(77)}}
            << "On while 77 runs (PID 77), lid off";
        // What the session lacks is named in the reader's words, not in the instance's lines.
        QTest::newRow("held and missing kinds")
            << QVariantMap{{"Active", true},
                           {"Origin", "manual"},
                           {"Held", QStringList{"system"}},
                           {"Missing",
                            QVariantMap{{"display", "Bildschirm: kein Bildschirmschoner"}, {"disk", "Platte"}}}}
            << "Until stopped, by hand, lid off, holding idle sleep, not holding disk, display";
        // A kind with no catalog entry is named by its key.
        QTest::newRow("a kind this side does not know")
            << QVariantMap{{"Active", true}, {"Origin", "manual"}, {"Missing", QVariantMap{{"lid", "Deckel"}}}}
            << "Until stopped, by hand, lid off, not holding lid";
    }
    void lines() {
        QFETCH(QVariantMap, properties);
        QFETCH(QString, line);
        MapTextCatalog texts;
        texts.texts = {{"control.status.off", "Off"},
                       {"control.status.untilStopped", "Until stopped"},
                       {"control.status.remaining", "On, %1 left"},
                       {"control.status.days", "%1 days"},
                       {"control.status.manual", "by hand"},
                       {"control.status.automation", "automatic"},
                       {"control.status.closedLid.on", "lid on"},
                       {"control.status.closedLid.off", "lid off"},
                       {"control.status.whileProcess", "On while %1 runs"},
                       {"control.status.processId", "(PID %1)"},
                       {"control.status.held", "holding %1"},
                       {"control.status.notHeld", "not holding %1"},
                       {"control.status.kind.display", "display"},
                       {"control.status.kind.system", "idle sleep"},
                       {"control.status.kind.disk", "disk"},
                       {"list.separator", ", "}};
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // The line is built from the properties map, the reader's catalog and the given time.
        QCOMPARE(ControlStatus::fromProperties(properties).line(texts, now), line);
    }

    void missingKindsInTheReadersWords_data() {
        QTest::addColumn<QVariantMap>("missing");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("display") << QVariantMap{{"display", "Bildschirm nicht wach: kein Bildschirmschoner"}}
                                 << QStringList{"Display failed."};
        // Kinds come out in map order, disk before system. The kind "system" takes the idle-sleep
        // text.
        QTest::newRow("idle sleep and disk") << QVariantMap{{"system", "Ruhezustand: abgelehnt"}, {"disk", "Platte"}}
                                             << QStringList{"Disk failed.", "Idle sleep failed."};
        // An unknown kind falls back to the not-holding text, filled with its key.
        QTest::newRow("a kind this side does not know")
            << QVariantMap{{"lid", "Deckel offen"}} << QStringList{"not holding lid"};
        QTest::newRow("nothing") << QVariantMap{} << QStringList{};
    }
    void missingKindsInTheReadersWords() {
        QFETCH(QVariantMap, missing);
        QFETCH(QStringList, lines);
        // The instance wrote its lines in German; the reader's catalog is English.
        MapTextCatalog texts;
        texts.texts = {{"error.assertion.display", "Display failed."},
                       {"error.assertion.idle", "Idle sleep failed."},
                       {"error.assertion.disk", "Disk failed."},
                       {"control.status.notHeld", "not holding %1"}};
        const ControlStatus status =
            ControlStatus::fromProperties({{"Active", true}, {"Held", QStringList{"system"}}, {"Missing", missing}});
        QCOMPARE(status.missingLines(texts), lines);
        // The property itself stays as the instance published it, for peers that read it.
        QCOMPARE(status.missingProperty(), missing);
    }

    void json() {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // Fields in declaration order: active, end time, origin, closed lid, notice, pid, process
        // name, held kinds, missing kinds.
        ControlStatus status{true,
                             now.toSecsSinceEpoch() + 90,
                             QStringLiteral("manual"),
                             false,
                             QString(),
                             0,
                             QString(),
                             {QStringLiteral("system")},
                             {{QStringLiteral("display"), QStringLiteral("No display: no screen saver")}}};
        // Keys come out sorted. A pid of 0 and an empty process name both print as null, and the
        // time left is 90 seconds.
        QCOMPARE(status.json(now),
                 QByteArray(R"({"active":true,"closedLid":false,"endTime":1800000090,)"
                            R"("held":["system"],"missing":{"display":"No display: no screen saver"},)"
                            R"("notice":"","origin":"manual","pid":null,"process":null,"remainingSeconds":90})"));
        status = ControlStatus{};
        // A default status has no end, so no time left can be given and it prints null.
        QVERIFY(status.json(now).contains(R"("remainingSeconds":null)"));
        status =
            ControlStatus{true, 0, QStringLiteral("manual"), false, QString(), 4242, QStringLiteral("make"), {}, {}};
        QVERIFY(status.json(now).contains(R"("pid":4242,"process":"make")"));
    }

    // The end time is read from whoever owns the name on the bus: any 64-bit value gives a time left, never an
    // overflow.
    void secondsLeftOfAnyEndTime_data() {
        QTest::addColumn<qint64>("endTime");
        QTest::addColumn<qint64>("least");
        QTest::addColumn<qint64>("most");
        constexpr qint64 now = 1'800'000'000;
        // More than the 292 million years 64-bit milliseconds can count from now.
        constexpr qint64 farAway = qint64(9) * 1'000'000'000'000'000;
        QTest::newRow("90 s") << now + 90 << qint64(90) << qint64(90);
        QTest::newRow("past") << now - 90 << qint64(0) << qint64(0);
        // Even the largest end time must give a time left, not an overflow; at least farAway
        // seconds.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << farAway << std::numeric_limits<qint64>::max();
        // The smallest end time lies in the past, so no time is left.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << qint64(0) << qint64(0);
        // 9223372036854775807 divided by 1000 is 9223372036854775; one second more no longer fits
        // as milliseconds.
        QTest::newRow("just beyond milliseconds")
            << std::numeric_limits<qint64>::max() / 1000 + 1 << farAway << std::numeric_limits<qint64>::max();
    }

    void secondsLeftOfAnyEndTime() {
        QFETCH(qint64, endTime);
        QFETCH(qint64, least);
        QFETCH(qint64, most);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        ControlStatus status;
        status.active = true;
        status.endTime = endTime;
        const std::optional<qint64> left = status.secondsLeft(now);
        // An active session with an end time always gives a value, even at these extremes.
        QVERIFY(left);
        QVERIFY2(*left >= least && *left <= most, qPrintable(QString::number(*left)));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ControlServiceTest service;
    ControlStatusTest status;
    // The bitwise OR runs both classes without short-circuiting, and the exit status is nonzero if
    // either class reports a failure.
    return QTest::qExec(&service, argc, argv) | QTest::qExec(&status, argc, argv);
}
#include "ControlServiceTest.moc"
