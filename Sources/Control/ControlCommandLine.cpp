#include "ControlCommandLine.h"

#include "DurationCommands.h"

#include <limits>

bool ControlCommand::needsInstance() const {
    switch (kind) {
    case Kind::start:
    case Kind::stop:
    case Kind::extend:
    case Kind::status:
    case Kind::whileProcess:
    case Kind::whileCommand:
        return true;
    default:
        return false;
    }
}

namespace {

ControlCommand invalid(const QString& key, const QString& argument) {
    ControlCommand command;
    command.kind = ControlCommand::Kind::invalid;
    command.errorKey = key;
    command.errorArgument = argument;
    return command;
}

bool isOption(const QString& argument) {
    return argument.startsWith(QLatin1String("--"));
}

// The options QGuiApplication and QApplication take for themselves, written with one dash or two: those with a
// value (the next argument, or after "="), and the switches.
const QStringList toolkitOptionsWithValue{QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("session"),
                                          QStringLiteral("name"),
                                          QStringLiteral("title"),
                                          QStringLiteral("visual"),
                                          QStringLiteral("qmljsdebugger")};
const QStringList toolkitSwitches{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                  QStringLiteral("dograb"), QStringLiteral("sync")};

// How many arguments a toolkit option takes from the list (itself included), or 0 when it is not one.
int toolkitOptionLength(const QString& argument) {
    if (!argument.startsWith(u'-') || argument.size() < 2)
        return 0;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    if (equals >= 0)
        return toolkitOptionsWithValue.contains(name.left(equals)) ? 1 : 0;
    if (toolkitOptionsWithValue.contains(name))
        return 2;
    return toolkitSwitches.contains(name) ? 1 : 0;
}

// A process id as the kernel gives them: decimal digits only, positive, within 32 bits.
std::optional<quint32> processIdentifier(const QString& text) {
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar character : text) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value == 0 || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<quint32>(value);
}

} // namespace

ControlCommand parseCommandLine(const QStringList& arguments) {
    using Kind = ControlCommand::Kind;
    // Options end at "--": what follows belongs to the command "--while" runs, whatever it looks like.
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"), 1);
    const QStringList options = optionsEnd < 0 ? arguments : arguments.first(optionsEnd);
    // The maintenance mode is an exact argument anywhere among the options, the program path included.
    if (options.contains(QStringLiteral("--unregister-watchdog"), Qt::CaseSensitive)) {
        ControlCommand command;
        command.kind = Kind::unregisterWatchdog;
        return command;
    }

    ControlCommand command;
    bool jsonAsked = false;
    QString showSettingsGiven;
    QStringList unknown;
    // One command at a time; naming the same one twice is harmless.
    const auto choose = [&command](Kind kind) {
        if (command.kind != Kind::launch && command.kind != kind)
            return false;
        command.kind = kind;
        return true;
    };

    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument.isEmpty())
            return invalid(QStringLiteral("control.error.empty"), QString());
        if (argument == QLatin1String("--show-settings")) {
            command.showSettings = true;
            showSettingsGiven = argument;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            if (!choose(Kind::help))
                return invalid(QStringLiteral("control.error.combined"), argument);
        } else if (argument == QLatin1String("--version")) {
            if (!choose(Kind::version))
                return invalid(QStringLiteral("control.error.combined"), argument);
        } else if (argument == QLatin1String("--stop") || argument == QLatin1String("--extend") ||
                   argument == QLatin1String("--status")) {
            const Kind kind = argument == QLatin1String("--stop")     ? Kind::stop
                              : argument == QLatin1String("--extend") ? Kind::extend
                                                                      : Kind::status;
            if (!choose(kind))
                return invalid(QStringLiteral("control.error.combined"), argument);
        } else if (argument == QLatin1String("--json")) {
            jsonAsked = true;
        } else if (argument == QLatin1String("--start")) {
            if (command.kind != Kind::launch)
                return invalid(QStringLiteral("control.error.combined"), argument);
            command.kind = Kind::start;
            if (index + 1 < arguments.size() && !isOption(arguments.at(index + 1))) {
                const QString minutes = arguments.at(++index);
                if (minutes.isEmpty())
                    return invalid(QStringLiteral("control.error.empty"), QString());
                command.seconds = customDurationSeconds(minutes);
                if (!command.seconds)
                    return invalid(QStringLiteral("control.error.minutes"), minutes);
            }
        } else if (argument == QLatin1String("--while")) {
            if (command.kind != Kind::launch)
                return invalid(QStringLiteral("control.error.combined"), argument);
            if (index + 1 >= arguments.size())
                return invalid(QStringLiteral("control.error.while"), argument);
            const QString target = arguments.at(++index);
            if (target.isEmpty())
                return invalid(QStringLiteral("control.error.empty"), QString());
            if (target == QLatin1String("--")) {
                // Everything after "--" belongs to the command, options included.
                command.kind = Kind::whileCommand;
                command.command = arguments.mid(index + 1);
                if (command.command.isEmpty() || command.command.first().isEmpty())
                    return invalid(QStringLiteral("control.error.command.empty"), QString());
                break;
            }
            const std::optional<quint32> pid = processIdentifier(target);
            if (!pid)
                return invalid(QStringLiteral("control.error.while"), target);
            command.kind = Kind::whileProcess;
            command.pid = *pid;
        } else if (argument == QLatin1String("--")) {
            // Only "--while" takes a command; anything after a "--" of its own is a stray argument.
            unknown.append(index + 1 < arguments.size() ? arguments.at(index + 1) : argument);
            break;
        } else if (const int length = toolkitOptionLength(argument); length > 0) {
            // The toolkit's own, for the tray application; its value is no argument of ours.
            index += length - 1;
        } else {
            unknown.append(argument);
        }
    }

    if (jsonAsked) {
        if (command.kind != Kind::status)
            return invalid(QStringLiteral("control.error.unknown"), QStringLiteral("--json"));
        command.json = true;
    }
    // An argument nobody knows is a mistake, with or without a command: doing something else instead (opening the
    // settings window, say) would hide it.
    if (!unknown.isEmpty())
        return invalid(QStringLiteral("control.error.unknown"), unknown.first());
    // Opening the settings window is what a launch does; a command does something else.
    if (command.kind != Kind::launch && command.showSettings)
        return invalid(QStringLiteral("control.error.combined"), showSettingsGiven);
    return command;
}
