#include "ControlClient.h"

#include "ControlNames.h"
#include "ControlStatus.h"
#include "ExitStatus.h"
#include "ForegroundCommand.h"
#include "TextCatalog.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The instance answers at once, or refuses at once while a dialog of its own is open; this is the bus's own default,
// for an instance that hangs.
constexpr int callTimeoutMs = 25 * 1000;
// A second launch does not wait for the window to open.
constexpr int handOverTimeoutMs = 5 * 1000;
// How long a start through the bus may take until the instance owns its name: the bus itself waits longer (two
// minutes on a desktop session), for services that are slow to come up.
constexpr int activationTimeoutMs = 25 * 1000;

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

bool isError(const QDBusMessage& reply, const char* name) {
    return reply.errorName() == QLatin1String(name);
}

template <typename T> bool hasNoOwner(const QDBusReply<T>& reply) {
    return reply.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

ControlClient::ControlClient(QDBusConnection bus, const TextCatalog& texts, QTextStream& out, QTextStream& err)
    : bus_(std::move(bus)), texts_(texts), out_(out), err_(err) {}

int ControlClient::fail(const QString& message) {
    // One line, whatever the message holds.
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    err_ << "CorvaneWebsite: " << line << Qt::endl;
    return ExitStatus::failed;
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
    return ExitStatus::usage;
}

std::optional<InstanceOwner> ControlClient::nameOwner(QString& problem) const {
    // Questions to the bus itself, which never start anything.
    QDBusConnectionInterface* bus = bus_.interface();
    const QDBusReply<QString> connection = bus->serviceOwner(ControlNames::service);
    if (!connection.isValid()) {
        if (!hasNoOwner(connection))
            problem = texts_.format(QStringLiteral("control.error.failed"), connection.error().name());
        return std::nullopt;
    }
    InstanceOwner owner;
    owner.connection = connection.value();
    const QDBusReply<uint> uid = bus->serviceUid(owner.connection);
    const QDBusReply<uint> pid = bus->servicePid(owner.connection);
    // An owner that left between the questions is no owner.
    if (hasNoOwner(uid) || hasNoOwner(pid))
        return std::nullopt;
    if (uid.isValid())
        owner.uid = uid.value();
    if (pid.isValid() && pid.value() > 0) {
        owner.pid = pid.value();
        owner.executable = InstanceOwner::executableOf(owner.pid);
    }
    return owner;
}

bool ControlClient::reachInstance(bool mayStart) {
    if (!bus_.isConnected() || !bus_.interface()) {
        fail(texts_.text(QStringLiteral("control.error.noBus")));
        return false;
    }
    QString problem;
    std::optional<InstanceOwner> owner = nameOwner(problem);
    if (!owner && problem.isEmpty()) {
        // A query, a stop or an extension has nothing to do without an instance, and starting one would bring back
        // the session the user quit with it.
        if (!mayStart) {
            fail(texts_.text(QStringLiteral("control.error.notRunning")));
            return false;
        }
        // The bus starts the tray application where a service file names it (D-Bus activation) and answers once it
        // owns its name; nothing of the request is sent before the owner is known.
        QDBusMessage start =
            QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("StartServiceByName"));
        start << ControlNames::service << 0u;
        const QDBusMessage started = bus_.call(start, QDBus::Block, activationTimeoutMs);
        if (started.type() != QDBusMessage::ReplyMessage) {
            fail(activationErrorText(started));
            return false;
        }
        // One that gave its name up again at once is not running either.
        owner = nameOwner(problem);
        if (!owner && problem.isEmpty())
            problem = texts_.text(QStringLiteral("control.error.notRunning"));
    }
    if (!owner) {
        fail(problem);
        return false;
    }
    if (const QString distrust = ownerText(*owner, ::getuid(), InstanceOwner::executableOf(::getpid()));
        !distrust.isEmpty()) {
        fail(distrust);
        return false;
    }
    instance_ = owner->connection;
    return true;
}

QString ControlClient::ownerText(const InstanceOwner& owner, uint ownUid, const QString& ownExecutable) const {
    switch (owner.trust(ownUid, ownExecutable)) {
    case InstanceOwner::Trust::same:
        return QString();
    case InstanceOwner::Trust::otherUser:
        return texts_.format(QStringLiteral("control.error.owner.otherUser"), QString::number(*owner.uid));
    case InstanceOwner::Trust::otherCopy:
        return texts_.format(QStringLiteral("control.error.owner.otherCopy"), owner.description());
    case InstanceOwner::Trust::otherProgram:
        return texts_.format(QStringLiteral("control.error.owner.otherProgram"), owner.description());
    case InstanceOwner::Trust::unknown:
        break;
    }
    return texts_.format(QStringLiteral("control.error.owner.unknown"), owner.description());
}

QString ControlClient::errorText(const QDBusMessage& reply, const QString& argument, Effect effect) const {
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
    // The instance went away between finding it and asking it.
    if (isError(reply, "org.freedesktop.DBus.Error.ServiceUnknown") ||
        isError(reply, "org.freedesktop.DBus.Error.NameHasNoOwner"))
        return texts_.text(QStringLiteral("control.error.notRunning"));
    // The request may be waiting in the instance, which carries it out when it gets to it.
    if (isError(reply, "org.freedesktop.DBus.Error.NoReply") || isError(reply, "org.freedesktop.DBus.Error.Timeout"))
        return texts_.text(effect == Effect::query ? QStringLiteral("control.error.noReply.query")
                                                   : QStringLiteral("control.error.noReply"));
    return texts_.format(QStringLiteral("control.error.failed"), name);
}

QString ControlClient::activationErrorText(const QDBusMessage& reply) const {
    // The bus's own message names the service and what became of the program it ran; it is always English.
    const QString detail = reply.errorMessage();
    if (isError(reply, "org.freedesktop.DBus.Error.ServiceUnknown"))
        return texts_.text(QStringLiteral("control.error.notRunning.start"));
    if (isError(reply, "org.freedesktop.DBus.Error.Spawn.ExecFailed"))
        return texts_.format(QStringLiteral("control.error.activation.exec"), detail);
    if (isError(reply, "org.freedesktop.DBus.Error.Spawn.ChildSignaled"))
        return texts_.format(QStringLiteral("control.error.activation.crashed"), detail);
    if (isError(reply, "org.freedesktop.DBus.Error.Spawn.ChildExited")) {
        static const QRegularExpression exitStatus(QStringLiteral("exited with status (\\d+)$"));
        if (exitStatus.match(detail).captured(1) == QString::number(ExitStatus::noGraphicalSession))
            return texts_.text(QStringLiteral("control.error.activation.noDisplay"));
        return texts_.format(QStringLiteral("control.error.activation.exited"), detail);
    }
    // The program ran but has not taken the name: nothing was sent to it, so nothing happens later either.
    if (isError(reply, "org.freedesktop.DBus.Error.TimedOut") || isError(reply, "org.freedesktop.DBus.Error.NoReply") ||
        isError(reply, "org.freedesktop.DBus.Error.Timeout"))
        return texts_.text(QStringLiteral("control.error.activation.timeout"));
    if (reply.errorName().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return texts_.format(QStringLiteral("control.error.activation.failed"), detail);
    return errorText(reply);
}

QDBusMessage ControlClient::call(const QString& method, const QVariantList& arguments, int timeoutMs) {
    QDBusMessage request =
        QDBusMessage::createMethodCall(instance_, ControlNames::path, ControlNames::interface, method);
    request.setArguments(arguments);
    request.setAutoStartService(false);
    return bus_.call(request, QDBus::Block, timeoutMs < 0 ? callTimeoutMs : timeoutMs);
}

int ControlClient::answer(const QDBusMessage& reply, const QString& argument, Effect effect) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    return fail(errorText(reply, argument, effect));
}

int ControlClient::showSettings() {
    if (!reachInstance(true))
        return ExitStatus::failed;
    const QDBusMessage reply = call(QStringLiteral("ShowSettings"), {}, handOverTimeoutMs);
    // The instance has the request but did not answer in time: the window opens when it gets to it, and this launch
    // has done its part. (While a dialog of its own is open it refuses at once with Busy instead.)
    if (isError(reply, "org.freedesktop.DBus.Error.NoReply"))
        return 0;
    return answer(reply);
}

int ControlClient::run(const ControlCommand& command) {
    using Kind = ControlCommand::Kind;
    // Only a request that starts a session may start the instance for it.
    const bool mayStart =
        command.kind == Kind::start || command.kind == Kind::whileProcess || command.kind == Kind::whileCommand;
    if (command.needsInstance() && !reachInstance(mayStart))
        return ExitStatus::failed;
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
    QDBusMessage request = QDBusMessage::createMethodCall(
        instance_, ControlNames::path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    request << ControlNames::interface;
    request.setAutoStartService(false);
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
        return answer(reply, QString(), Effect::query);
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
