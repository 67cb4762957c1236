#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

/// A dbus-daemon of the test's own, on a socket in a temporary directory; stopped by its process id on
/// destruction. Nothing on it can be activated unless a test names a service directory, so only the doubles a test
/// starts answer.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    /// Starts the daemon, activating the services of `serviceDirectory` if one is named; an empty text on success,
    /// else what went wrong.
    QString start(const QString& serviceDirectory = {});
    /// The daemon's address, for DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS.
    QString address() const { return address_; }
    /// A new connection to the daemon under the given connection name.
    QDBusConnection connect(const QString& connectionName) const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

/// A private bus and the test's own connection to it: what a test of one D-Bus client starts once, in its
/// initTestCase.
class PrivateBusFixture {
public:
    /// Starts the bus and connects to it as `connectionName`; an empty text on success, else what went wrong.
    QString start(const QString& connectionName);
    /// The bus, for the doubles a test starts on it.
    const PrivateBus& bus() const { return bus_; }
    /// The test's own connection, connected once start() has succeeded.
    const QDBusConnection& connection() const { return connection_; }

private:
    PrivateBus bus_;
    QDBusConnection connection_{QString()};
};

/// One python-dbusmock process on a private bus; stopped by its process id on destruction.
class DBusMock {
public:
    DBusMock() = default;
    ~DBusMock();
    DBusMock(const DBusMock&) = delete;
    DBusMock& operator=(const DBusMock&) = delete;

    /// Runs "/usr/bin/python3 -m dbusmock" with `arguments` against `bus` (as the system bus when `systemBus`),
    /// and waits until `serviceName` is owned. An empty text on success, else what went wrong.
    QString start(const PrivateBus& bus, bool systemBus, const QStringList& arguments, const QString& serviceName);
    /// Stops the mock now.
    void stop();

private:
    QProcess process_;
};

/// One call a dbusmock object recorded: the method's name and its arguments, D-Bus containers made plain
/// (arrays of texts as QStringList, variants unwrapped).
struct MockCall {
    QString method;
    QVariantList arguments;
};

/// Calls a method of dbusmock's control interface (org.freedesktop.DBus.Mock) on a mocked object.
QDBusMessage callMock(const QDBusConnection& bus, const QString& service, const QString& path, const QString& method,
                      const QVariantList& arguments = {});
/// Waits until `name` on `bus` has an owner (none, when `owned` is false), following the bus's NameOwnerChanged; gives
/// up after `timeoutMs`, or once `process` (the one to take the name) has ended. Whether the name is as awaited.
bool awaitNameOwner(const QDBusConnection& bus, const QString& name, bool owned, int timeoutMs,
                    const QProcess* process = nullptr);
/// Calls any method on the bus and waits for the reply.
QDBusMessage callMethod(const QDBusConnection& bus, const QString& service, const QString& path,
                        const QString& interface, const QString& method, const QVariantList& arguments = {});
/// The calls the mocked object recorded so far, oldest first.
QList<MockCall> mockCalls(const QDBusConnection& bus, const QString& service, const QString& path);
/// The names of the methods called, oldest first, without those named `ignored`.
QStringList methodNames(const QList<MockCall>& calls, const QString& ignored = {});
/// A D-Bus value made plain for comparisons.
QVariant plainDBusValue(const QVariant& value);

/// An inhibitor a double offers: one object at `path` of the interface named as the service, whose `Inhibit` takes
/// `inhibitSignature` and hands out a cookie that `uninhibitMethod` takes back.
struct InhibitorDouble {
    QString service;
    QString path;
    QString inhibitSignature;
    QString uninhibitMethod;
};

/// Starts `mock` on `bus` as `double_`, its Inhibit running `inhibitCode` (dbusmock's Python, for example
/// "ret = dbus.UInt32(7)"); `connection` is the test's own to `bus`. An empty text on success, else what went wrong.
QString startInhibitorDouble(DBusMock& mock, const PrivateBus& bus, const QDBusConnection& connection,
                             const InhibitorDouble& double_, const QString& inhibitCode);
/// Gives the object of a double started without them its Inhibit, running `inhibitCode`, and its uninhibit method:
/// until then a call of either fails with org.freedesktop.DBus.Error.UnknownMethod.
QString addInhibitorMethods(const QDBusConnection& connection, const InhibitorDouble& double_,
                            const QString& inhibitCode);
