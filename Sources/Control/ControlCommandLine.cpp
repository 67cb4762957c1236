#include "ControlCommandLine.h"

#include "CustomDuration.h"

#include <algorithm>
#include <iterator>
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

using Kind = ControlCommand::Kind;

// What an option of ours does; the commands say which one in the table.
enum class Option { command, showSettings, json, start, whileRunning, endOfOptions };

// Every option of ours as it is spelled, but "--unregister-watchdog", which wins over all of them.
struct OptionEntry {
    QLatin1String spelling;
    Option option;
    Kind kind = Kind::launch;
};
constexpr OptionEntry optionTable[]{
    {QLatin1String("--help"), Option::command, Kind::help},
    {QLatin1String("-h"), Option::command, Kind::help},
    {QLatin1String("--version"), Option::command, Kind::version},
    {QLatin1String("--stop"), Option::command, Kind::stop},
    {QLatin1String("--extend"), Option::command, Kind::extend},
    {QLatin1String("--status"), Option::command, Kind::status},
    {QLatin1String("--start"), Option::start},
    {QLatin1String("--while"), Option::whileRunning},
    {QLatin1String("--show-settings"), Option::showSettings},
    {QLatin1String("--json"), Option::json},
    {QLatin1String("--"), Option::endOfOptions},
};

const OptionEntry* optionNamed(const QString& argument) {
    const auto* entry = std::find_if(std::begin(optionTable), std::end(optionTable),
                                     [&argument](const OptionEntry& option) { return argument == option.spelling; });
    return entry == std::end(optionTable) ? nullptr : entry;
}

// One reading of an argument list, argument by argument. Each step returns false, with `failure_` set, when the
// command line cannot be carried out.
class CommandLineReader {
public:
    explicit CommandLineReader(const QStringList& arguments) : arguments_(arguments) {}

    ControlCommand read() {
        for (index_ = 1; index_ < arguments_.size() && !done_; ++index_) {
            if (!takeArgument())
                return failure_;
        }
        if (jsonAsked_) {
            if (command_.kind != Kind::status)
                return invalid(QStringLiteral("control.error.unknown"), QStringLiteral("--json"));
            command_.json = true;
        }
        // An argument nobody knows is a mistake, with or without a command: doing something else instead (opening
        // the settings window, say) would hide it.
        if (!unknown_.isEmpty())
            return invalid(QStringLiteral("control.error.unknown"), unknown_.first());
        // Opening the settings window is what a launch does; a command does something else.
        if (command_.kind != Kind::launch && command_.showSettings)
            return invalid(QStringLiteral("control.error.combined"), showSettingsGiven_);
        return command_;
    }

private:
    bool fail(const QString& key, const QString& argument) {
        failure_ = invalid(key, argument);
        return false;
    }

    // The argument at `index_`, with the values it takes.
    bool takeArgument() {
        const QString& argument = arguments_.at(index_);
        if (argument.isEmpty())
            return fail(QStringLiteral("control.error.empty"), QString());
        if (const OptionEntry* entry = optionNamed(argument))
            return take(*entry, argument);
        if (const int length = toolkitOptionLength(argument); length > 0) {
            // The toolkit's own, for the tray application; its value is no argument of ours.
            index_ += length - 1;
            return true;
        }
        unknown_.append(argument);
        return true;
    }

    bool take(const OptionEntry& entry, const QString& argument) {
        switch (entry.option) {
        case Option::command:
            // One command at a time; naming the same one twice is harmless.
            if (command_.kind != Kind::launch && command_.kind != entry.kind)
                return fail(QStringLiteral("control.error.combined"), argument);
            command_.kind = entry.kind;
            return true;
        case Option::showSettings:
            command_.showSettings = true;
            showSettingsGiven_ = argument;
            return true;
        case Option::json:
            jsonAsked_ = true;
            return true;
        case Option::start:
            return takeStart(argument);
        case Option::whileRunning:
            return takeWhile(argument);
        case Option::endOfOptions:
            // Only "--while" takes a command; anything after a "--" of its own is a stray argument.
            unknown_.append(index_ + 1 < arguments_.size() ? arguments_.at(index_ + 1) : argument);
            done_ = true;
            return true;
        }
        return true;
    }

    // "--start", with the minutes when the next argument is no option.
    bool takeStart(const QString& argument) {
        if (command_.kind != Kind::launch)
            return fail(QStringLiteral("control.error.combined"), argument);
        command_.kind = Kind::start;
        if (index_ + 1 >= arguments_.size() || isOption(arguments_.at(index_ + 1)))
            return true;
        const QString minutes = arguments_.at(++index_);
        if (minutes.isEmpty())
            return fail(QStringLiteral("control.error.empty"), QString());
        command_.seconds = customDurationSeconds(minutes);
        return command_.seconds || fail(QStringLiteral("control.error.minutes"), minutes);
    }

    // "--while" with a process id, or with "--" and the command to run.
    bool takeWhile(const QString& argument) {
        if (command_.kind != Kind::launch)
            return fail(QStringLiteral("control.error.combined"), argument);
        if (index_ + 1 >= arguments_.size())
            return fail(QStringLiteral("control.error.while"), argument);
        const QString target = arguments_.at(++index_);
        if (target.isEmpty())
            return fail(QStringLiteral("control.error.empty"), QString());
        if (target == QLatin1String("--")) {
            // Everything after "--" belongs to the command, options included.
            command_.kind = Kind::whileCommand;
            command_.command = arguments_.mid(index_ + 1);
            done_ = true;
            if (command_.command.isEmpty() || command_.command.first().isEmpty())
                return fail(QStringLiteral("control.error.command.empty"), QString());
            return true;
        }
        const std::optional<quint32> pid = processIdentifier(target);
        if (!pid)
            return fail(QStringLiteral("control.error.while"), target);
        command_.kind = Kind::whileProcess;
        command_.pid = *pid;
        return true;
    }

    const QStringList& arguments_;
    qsizetype index_ = 1;
    // The rest of the list is no options of ours.
    bool done_ = false;
    ControlCommand command_;
    ControlCommand failure_;
    bool jsonAsked_ = false;
    QString showSettingsGiven_;
    QStringList unknown_;
};

} // namespace

ControlCommand parseCommandLine(const QStringList& arguments) {
    // Options end at "--": what follows belongs to the command "--while" runs, whatever it looks like.
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"), 1);
    const QStringList options = optionsEnd < 0 ? arguments : arguments.first(optionsEnd);
    // The maintenance mode is an exact argument anywhere among the options, the program path included.
    if (options.contains(QStringLiteral("--unregister-watchdog"), Qt::CaseSensitive)) {
        ControlCommand command;
        command.kind = ControlCommand::Kind::unregisterWatchdog;
        return command;
    }
    return CommandLineReader(arguments).read();
}
