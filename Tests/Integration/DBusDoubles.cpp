/*
 * Runs the D-Bus doubles for integration tests. PrivateBus writes a bus configuration into its
 * temporary directory, starts dbus-daemon with it and reads back the address the daemon prints;
 * PrivateBusFixture adds the test's own connection to that bus. DBusMock starts python-dbusmock
 * against the address and waits through awaitNameOwner until its service name is owned. Tests then
 * drive the mock with callMock and callMethod and read back what it recorded with mockCalls, whose
 * D-Bus containers plainDBusValue turns into plain lists, string lists and maps. A bus must be
 * started before a mock or connection can use its address.
 */
#include "DBusDoubles.h"
#include "StopProcess.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

// The control interface dbusmock adds to each object it serves; AddMethod and GetCalls are reached
// through it.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// A bus of the test's own: anyone may own any name, and nothing is activated but from the service directory a test
// names (%2).
const char busConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>%2
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Startup of the doubles is slow on a loaded machine; this only bounds a hang, it measures nothing.
constexpr int startDeadlineMs = 60000;

} // namespace

PrivateBus::~PrivateBus() {
    stopProcess(daemon_);
}

QString PrivateBus::start(const QString& serviceDirectory) {
    if (!dir_.isValid())
        return QStringLiteral("no temporary directory");
    // The configuration sits in the same temporary directory as the socket, so both are removed
    // with dir_.
    const QString configPath = dir_.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(configPath);
    // Without a service directory, %2 becomes empty and no servicedir element is written, so
    // nothing on the bus can be activated.
    const QString services = serviceDirectory.isEmpty()
                                 ? QString()
                                 : QStringLiteral("\n  <servicedir>%1</servicedir>").arg(serviceDirectory);
    // Both placeholders are filled in one arg() call, so a '%' in the directory path cannot be
    // taken for a further placeholder.
    config.write(QString::fromLatin1(busConfiguration).arg(dir_.path(), services).toUtf8());
    config.close();

    // Separate channels keep the address on standard output apart from standard error, which is
    // read only when no address came.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(startDeadlineMs))
        return QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
    // Waits in 100 ms slices until the daemon has printed a whole line, the deadline passes or the
    // daemon exits, so a daemon that dies early ends the wait at once.
    const QDeadlineTimer deadline(startDeadlineMs);
    while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() == QProcess::Running)
        daemon_.waitForReadyRead(100);
    // Only the first line is taken, trimmed of its newline; an empty one means the daemon printed
    // nothing in time.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        return QStringLiteral("dbus-daemon printed no address: ") +
               QString::fromLocal8Bit(daemon_.readAllStandardError());
    return {};
}

QDBusConnection PrivateBus::connect(const QString& connectionName) const {
    return QDBusConnection::connectToBus(address_, connectionName);
}

QString PrivateBusFixture::start(const QString& connectionName) {
    if (QString problem = bus_.start(); !problem.isEmpty())
        return problem;
    connection_ = bus_.connect(connectionName);
    return connection_.isConnected()
               ? QString()
               : QStringLiteral("cannot connect to the private bus: ") + connection_.lastError().message();
}

DBusMock::~DBusMock() {
    stop();
}

void DBusMock::stop() {
    stopProcess(process_);
}

QString DBusMock::start(const PrivateBus& bus, bool systemBus, const QStringList& arguments,
                        const QString& serviceName) {
    // The mock inherits the test's environment with only one bus address variable pointed at the
    // private daemon, so dbusmock's --system or --session connects there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(systemBus ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                 : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       bus.address());
    process_.setProcessEnvironment(environment);
    // Its log of every call on standard output would drown the test's own; errors still show.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The interpreter that has python-dbusmock; another python3 may come first on PATH.
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                               systemBus ? QStringLiteral("--system") : QStringLiteral("--session")} +
                       arguments);
    if (!process_.waitForStarted(startDeadlineMs))
        return QStringLiteral("dbusmock did not start: ") + process_.errorString();

    // Named after the bus: a name already in use would hand back the connection to another bus.
    const QDBusConnection watcher = bus.connect(QStringLiteral("corvane-mock-watcher ") + bus.address());
    // Passing process_ lets the wait end as soon as dbusmock exits, instead of running on to the
    // deadline.
    if (awaitNameOwner(watcher, serviceName, true, startDeadlineMs, &process_))
        return {};
    // A failed wait is told apart: an exited dbusmock reports its error output, and one still
    // running reports only the name it never took.
    if (process_.state() != QProcess::Running)
        return QStringLiteral("dbusmock exited: ") + QString::fromLocal8Bit(process_.readAllStandardError());
    return QStringLiteral("dbusmock never owned ") + serviceName;
}

bool awaitNameOwner(const QDBusConnection& bus, const QString& name, bool owned, int timeoutMs,
                    const QProcess* process) {
    // Without a bus interface no owner can be asked, so the wait fails at once.
    if (!bus.interface())
        return false;
    const auto isOwned = [&] { return bus.interface()->isServiceRegistered(name).value(); };
    QDBusServiceWatcher watcher(
        name, bus, owned ? QDBusServiceWatcher::WatchForRegistration : QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&watcher,
                     owned ? &QDBusServiceWatcher::serviceRegistered : &QDBusServiceWatcher::serviceUnregistered, &loop,
                     &QEventLoop::quit);
    // The loop quits on the awaited change, on the process ending or on the timeout; every path
    // leads to the same final check.
    if (process)
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Watched before it is asked: a change in between still ends the wait.
    if (isOwned() != owned && (!process || process->state() != QProcess::NotRunning))
        loop.exec();
    // The result is the name's state after the wait, not the reason the wait ended, so a timeout
    // with the name as awaited still counts as success.
    return isOwned() == owned;
}

QDBusMessage callMethod(const QDBusConnection& bus, const QString& service, const QString& path,
                        const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // Blocks for up to 30 seconds; a failure or a timeout comes back as an error message, which
    // callers tell apart by type().
    return bus.call(call, QDBus::Block, 30000);
}

QDBusMessage callMock(const QDBusConnection& bus, const QString& service, const QString& path, const QString& method,
                      const QVariantList& arguments) {
    return callMethod(bus, service, path, mockInterface, method, arguments);
}

QVariant plainDBusValue(const QVariant& value) {
    // Unwraps variants recursively, so a variant holding a variant still ends as the plain inner
    // value.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainDBusValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::ArrayType: {
        QVariantList items;
        // allTexts starts true, so an empty array comes back as an empty QStringList, and one item
        // that is not a text keeps the whole array a QVariantList; for example, ["a", "b"] gives
        // QStringList{"a", "b"}.
        bool allTexts = true;
        argument.beginArray();
        while (!argument.atEnd()) {
            const QVariant item = plainDBusValue(argument.asVariant());
            allTexts = allTexts && item.userType() == QMetaType::QString;
            items.append(item);
        }
        argument.endArray();
        if (allTexts) {
            QStringList texts;
            for (const QVariant& item : items)
                texts.append(item.toString());
            return texts;
        }
        return items;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields.append(plainDBusValue(argument.asVariant()));
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = plainDBusValue(argument.asVariant());
            const QVariant entry = plainDBusValue(argument.asVariant());
            argument.endMapEntry();
            // Keys are made texts with toString(); when two keys give the same text, only the
            // later entry remains.
            map.insert(key.toString(), entry);
        }
        argument.endMap();
        return map;
    }
    default:
        return argument.asVariant();
    }
}

QList<MockCall> mockCalls(const QDBusConnection& bus, const QString& service, const QString& path) {
    QList<MockCall> calls;
    const QDBusMessage reply = callMock(bus, service, path, QStringLiteral("GetCalls"));
    // A failed call or an empty reply gives an empty list rather than an error.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tsav): time, method, arguments.
    const QVariantList records = plainDBusValue(reply.arguments().constFirst()).toList();
    for (const QVariant& record : records) {
        const QVariantList fields = record.toList();
        if (fields.size() != 3)
            continue;
        QVariantList arguments;
        const QVariant rawArguments = fields.at(2);
        // An argument list made only of texts came back from plainDBusValue as a QStringList; it
        // is turned back into a QVariantList, so MockCall::arguments always has one type.
        if (rawArguments.userType() == QMetaType::QStringList) {
            for (const QString& text : rawArguments.toStringList())
                arguments.append(text);
        } else {
            arguments = rawArguments.toList();
        }
        calls.append(MockCall{fields.at(1).toString(), arguments});
    }
    return calls;
}

QStringList methodNames(const QList<MockCall>& calls, const QString& ignored) {
    QStringList names;
    for (const MockCall& call : calls) {
        // An empty ignored keeps every name.
        if (ignored.isEmpty() || call.method != ignored)
            names.append(call.method);
    }
    return names;
}

QString startInhibitorDouble(DBusMock& mock, const PrivateBus& bus, const QDBusConnection& connection,
                             const InhibitorDouble& double_, const QString& inhibitCode) {
    // dbusmock's positional arguments are the bus name, the object path and the interface; the
    // service name serves as both the bus name and the interface.
    if (QString failed = mock.start(bus, false, {double_.service, double_.path, double_.service}, double_.service);
        !failed.isEmpty())
        return failed;
    return addInhibitorMethods(connection, double_, inhibitCode);
}

QString addInhibitorMethods(const QDBusConnection& connection, const InhibitorDouble& double_,
                            const QString& inhibitCode) {
    // AddMethod takes the interface, the method name, the input and output signatures and the
    // Python code: Inhibit returns its cookie as u, and the uninhibit method takes a u, returns
    // nothing and runs no code.
    const QDBusMessage inhibit = callMock(
        connection, double_.service, double_.path, QStringLiteral("AddMethod"),
        {double_.service, QStringLiteral("Inhibit"), double_.inhibitSignature, QStringLiteral("u"), inhibitCode});
    if (inhibit.type() != QDBusMessage::ReplyMessage)
        return inhibit.errorMessage();
    // Reached only once Inhibit was added, so a failure there returns that error without
    // attempting the uninhibit method.
    const QDBusMessage uninhibit =
        callMock(connection, double_.service, double_.path, QStringLiteral("AddMethod"),
                 {double_.service, double_.uninhibitMethod, QStringLiteral("u"), QString(), QString()});
    return uninhibit.type() == QDBusMessage::ReplyMessage ? QString() : uninhibit.errorMessage();
}
