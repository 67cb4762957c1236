#include "ControlClient.h"

#include "ControlNames.h"
#include "ControlStatus.h"
#include "ForegroundCommand.h"
#include "TextCatalog.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cerrno>
#include <cstring>

namespace {

// The instance answers at once, or refuses at once while a dialog of its own is open; this is the bus's own default,
// for an instance that hangs.
constexpr int callTimeoutMs = 25 * 1000;
// A second launch does not wait for the window to open.
constexpr int handOverTimeoutMs = 5 * 1000;

// Exit statuses: 1 when the request failed, 2 when the command line was wrong.
constexpr int failedStatus = 1;
constexpr int usageStatus = 2;

} // namespace

ControlClient::ControlClient(QDBusConnection bus, const TextCatalog& texts, QTextStream& out, QTextStream& err)
    : bus_(std::move(bus)), texts_(texts), out_(out), err_(err) {}

int ControlClient::fail(const QString& message) {
    // One line, whatever the message holds.
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    err_ << "CorvaneWebsite: " << line << Qt::endl;
    return failedStatus;
}

int ControlClient::help() {
    out_ << texts_.text(QStringLiteral("control.help")) << Qt::endl;
    return 0;
}

int ControlClient::version(const QString& versionText) {
    out_ << "CorvaneWebsite " << versionText << Qt::endl;
    return 0;
}

int ControlClient::invalid(const ControlCommand& command) {
    const QString message = command.errorArgument.isNull() ? texts_.text(command.errorKey)
                                                           : texts_.format(command.errorKey, command.errorArgument);
    fail(message + u' ' + texts_.text(QStringLiteral("control.usageHint")));
    return usageStatus;
}

bool ControlClient::instanceReachable() const {
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    // The bus starts the tray application at the first call when a service file names it (D-Bus activation).
    return bus_.interface()->isServiceRegistered(ControlNames::service) ||
           bus_.interface()->activatableServiceNames().value().contains(ControlNames::service);
}

QString ControlClient::errorText(const QDBusMessage& reply, const QString& argument) const {
    // The instance's own message is in the instance's language, which need not be this terminal's: the error's name
    // says what happened, and the words come from this program's catalog.
    const QString name = reply.errorName();
    if (name == ControlNames::startFailedError)
        return texts_.text(QStringLiteral("control.error.startFailed"));
    if (name == ControlNames::notTimedError)
        return texts_.text(QStringLiteral("control.error.notTimed"));
    if (name == ControlNames::noSuchProcessError)
        return texts_.format(QStringLiteral("control.error.noSuchProcess"), argument);
    if (name == ControlNames::busyError)
        return texts_.text(QStringLiteral("control.error.busy"));
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited"))
        return texts_.text(QStringLiteral("control.error.notRunning"));
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return texts_.text(QStringLiteral("control.error.noReply"));
    return texts_.format(QStringLiteral("control.error.failed"), name);
}

QDBusMessage ControlClient::call(const QString& method, const QVariantList& arguments) {
    QDBusMessage request =
        QDBusMessage::createMethodCall(ControlNames::service, ControlNames::path, ControlNames::interface, method);
    request.setArguments(arguments);
    return bus_.call(request, QDBus::Block, callTimeoutMs);
}

int ControlClient::answer(const QDBusMessage& reply, const QString& argument) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    return fail(errorText(reply, argument));
}

int ControlClient::showSettings() {
    QDBusMessage request = QDBusMessage::createMethodCall(ControlNames::service, ControlNames::path,
                                                          ControlNames::interface, QStringLiteral("ShowSettings"));
    const QDBusMessage reply = bus_.call(request, QDBus::Block, handOverTimeoutMs);
    // The instance has the request but did not answer in time: the window opens when it gets to it, and this launch
    // has done its part. (While a dialog of its own is open it refuses at once with Busy instead.)
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return 0;
    return answer(reply);
}

int ControlClient::run(const ControlCommand& command) {
    using Kind = ControlCommand::Kind;
    if (!bus_.isConnected())
        return fail(texts_.text(QStringLiteral("control.error.noBus")));
    if (!instanceReachable())
        return fail(texts_.text(command.kind == Kind::start || command.kind == Kind::whileCommand
                                    ? QStringLiteral("control.error.notRunning.start")
                                    : QStringLiteral("control.error.notRunning")));
    switch (command.kind) {
    case Kind::start:
        return started(call(QStringLiteral("Start"), {QVariant::fromValue<qlonglong>(command.seconds.value_or(0))}));
    case Kind::stop:
        return answer(call(QStringLiteral("Stop")));
    case Kind::extend:
        return answer(call(QStringLiteral("Extend")));
    case Kind::status:
        return status(command.json);
    case Kind::whileProcess:
        return started(call(QStringLiteral("StartWhileProcess"), {QVariant::fromValue<uint>(command.pid)}),
                       QString::number(command.pid));
    case Kind::whileCommand:
        return whileCommand(command.command);
    default:
        return invalid(command);
    }
}

int ControlClient::started(const QDBusMessage& reply, const QString& argument) {
    if (const int failed = answer(reply, argument); failed != 0)
        return failed;
    // A session that lacks some kinds still runs: one line per missing kind, in this program's words, and success.
    QDBusMessage properties;
    if (const std::optional<ControlStatus> state = readStatus(properties)) {
        for (const QString& line : state->missingLines(texts_))
            (void)fail(line);
    }
    return 0;
}

std::optional<ControlStatus> ControlClient::readStatus(QDBusMessage& reply) {
    QDBusMessage request =
        QDBusMessage::createMethodCall(ControlNames::service, ControlNames::path,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    request << ControlNames::interface;
    reply = bus_.call(request, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariantMap properties;
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QDBusArgument>())
        first.value<QDBusArgument>() >> properties;
    else
        properties = first.toMap();
    return ControlStatus::fromProperties(properties);
}

int ControlClient::status(bool json) {
    QDBusMessage reply;
    const std::optional<ControlStatus> read = readStatus(reply);
    if (!read)
        return answer(reply);
    const ControlStatus& state = *read;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (json)
        out_ << state.json(now) << Qt::endl;
    else
        out_ << state.line(texts_, now) << Qt::endl;
    return 0;
}

QString ControlClient::commandErrorText(const QString& program, int error) const {
    switch (error) {
    case ENOENT:
        return texts_.format(QStringLiteral("control.error.command"), program);
    case EACCES:
    case EPERM:
        return texts_.format(QStringLiteral("control.error.command.permission"), program);
    case EISDIR:
        return texts_.format(QStringLiteral("control.error.command.directory"), program);
    default:
        return texts_.format(QStringLiteral("control.error.command.other"), program) + QStringLiteral(" (") +
               QString::fromLocal8Bit(std::strerror(error)) + u')';
    }
}

int ControlClient::whileCommand(const QStringList& command) {
    ForegroundCommand child(command);
    if (child.pid() <= 0) {
        fail(commandErrorText(command.first(), child.error()));
        return child.exitStatus();
    }
    // The command is not collected before the instance watches it, so it carries its own name there.
    const QDBusMessage reply =
        call(QStringLiteral("StartWhileProcess"), {QVariant::fromValue<uint>(static_cast<uint>(child.pid()))});
    // A command that ended before the instance looked has nothing left to keep awake for: its status is the answer.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == ControlNames::noSuchProcessError &&
        child.hasEnded())
        return child.wait();
    const int status = started(reply, QString::number(child.pid()));
    if (status != 0)
        return status; // nothing keeps the machine awake: the command is ended rather than left to run unguarded
    return child.wait();
}
