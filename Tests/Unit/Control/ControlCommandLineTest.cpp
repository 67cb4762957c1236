/*
 * Checks parseCommandLine, which turns an argument list into a ControlCommand: a kind, optional
 * seconds, an error key and the argument it quotes, a pid or a command to run, and json and
 * showSettings flags. Most rows split one string on spaces behind a fixed program path. The tables
 * settle which option wins, how minutes become seconds, which values --start and --while refuse,
 * and that everything after the "--" of --while belongs to the command. Empty arguments are built
 * as lists by hand, since splitting a string cannot yield one.
 */
#include "ControlCommandLine.h"

#include <QtTest>

using Kind = ControlCommand::Kind;
// Lets Kind be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(ControlCommand::Kind)

namespace {

// The first element stands for the program path, so the parser sees the rest as the arguments.
QStringList line(const QString& arguments) {
    QStringList list{QStringLiteral("/usr/bin/CorvaneWebsite")};
    // Splitting an empty string on ' ' would give one empty argument, which the parser refuses as
    // control.error.empty; skipping it leaves only the program path.
    if (!arguments.isEmpty())
        list += arguments.split(u' ');
    return list;
}

} // namespace

class ControlCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<Kind>("kind");
        // A -1 row expects no seconds at all, compared as std::nullopt.
        QTest::addColumn<qint64>("seconds"); // -1: none
        QTest::addColumn<QString>("errorKey");

        // With no arguments at all the program launches normally.
        QTest::newRow("nothing launches") << "" << Kind::launch << qint64(-1) << "";
        QTest::newRow("unknown option") << "--bogus" << Kind::invalid << qint64(-1) << "control.error.unknown";
        // Option names are matched with their case: a known name in other letters is unknown.
        QTest::newRow("unknown option in another case")
            << "--Unregister-Watchdog" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("unknown short option") << "-x" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("stray word") << "settings" << Kind::invalid << qint64(-1) << "control.error.unknown";
        // Toolkit options are let through, with their separate value or an "=" value, whether
        // alone or before a command.
        QTest::newRow("toolkit option with its value")
            << "-platform offscreen --show-settings" << Kind::launch << qint64(-1) << "";
        QTest::newRow("toolkit option with two dashes and =")
            << "--style=fusion -reverse" << Kind::launch << qint64(-1) << "";
        QTest::newRow("toolkit option before a command")
            << "-platform offscreen --status" << Kind::status << qint64(-1) << "";
        // The settings window cannot be combined with a command, in either order.
        QTest::newRow("settings window and a command")
            << "--start 5 --show-settings" << Kind::invalid << qint64(-1) << "control.error.combined";
        QTest::newRow("settings window before a command")
            << "--show-settings --stop" << Kind::invalid << qint64(-1) << "control.error.combined";
        QTest::newRow("show settings launches") << "--show-settings" << Kind::launch << qint64(-1) << "";
        // The maintenance option takes over even among commands that would otherwise be refused as
        // combined.
        QTest::newRow("maintenance wins")
            << "--stop --unregister-watchdog --start 5" << Kind::unregisterWatchdog << qint64(-1) << "";
        // Once --while has begun its command, a maintenance option after "--" is only part of that
        // command.
        QTest::newRow("maintenance after the command's --")
            << "--while -- touch X --unregister-watchdog" << Kind::whileCommand << qint64(-1) << "";
        // A "--" without --while ends nothing, and whatever follows it is unknown, even a known
        // command or --json.
        QTest::newRow("maintenance after a bare --")
            << "-- --unregister-watchdog" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("command after a bare --")
            << "-- --status" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("json after --") << "--status -- --json" << Kind::invalid << qint64(-1)
                                       << "control.error.unknown";
        QTest::newRow("help after the command's --")
            << "--while -- ls --help" << Kind::whileCommand << qint64(-1) << "";
        QTest::newRow("bare -- alone") << "--" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("start until stopped") << "--start" << Kind::start << qint64(-1) << "";
        // Minutes become seconds: 30 gives 1800, and "+15" and "015" both read as 15, giving 900.
        QTest::newRow("start 30") << "--start 30" << Kind::start << qint64(1800) << "";
        QTest::newRow("start +15") << "--start +15" << Kind::start << qint64(900) << "";
        QTest::newRow("start 015") << "--start 015" << Kind::start << qint64(900) << "";
        // After --start, --json is not read as minutes; the row expects it to be unknown.
        QTest::newRow("start then json is no minutes")
            << "--start --json" << Kind::invalid << qint64(-1) << "control.error.unknown";
        // Zero, negative, fractional and written-out minutes are each refused with
        // control.error.minutes.
        QTest::newRow("start 0") << "--start 0" << Kind::invalid << qint64(-1) << "control.error.minutes";
        QTest::newRow("start -5") << "--start -5" << Kind::invalid << qint64(-1) << "control.error.minutes";
        QTest::newRow("start 1.5") << "--start 1.5" << Kind::invalid << qint64(-1) << "control.error.minutes";
        QTest::newRow("start letters") << "--start ten" << Kind::invalid << qint64(-1) << "control.error.minutes";
        // 153722867280912931 minutes times 60 is 9223372036854775860 seconds, past the largest
        // qint64 of 9223372036854775807, so the value is refused rather than wrapped.
        QTest::newRow("start overflowing")
            << "--start 153722867280912931" << Kind::invalid << qint64(-1) << "control.error.minutes";
        QTest::newRow("stop") << "--stop" << Kind::stop << qint64(-1) << "";
        QTest::newRow("extend") << "--extend" << Kind::extend << qint64(-1) << "";
        QTest::newRow("status") << "--status" << Kind::status << qint64(-1) << "";
        // Repeating the same command is accepted; only different commands clash.
        QTest::newRow("same command twice") << "--stop --stop" << Kind::stop << qint64(-1) << "";
        QTest::newRow("two commands") << "--stop --start" << Kind::invalid << qint64(-1) << "control.error.combined";
        QTest::newRow("start and status")
            << "--start 5 --status" << Kind::invalid << qint64(-1) << "control.error.combined";
        // --json needs a command to go with; alone it is unknown.
        QTest::newRow("json alone") << "--json" << Kind::invalid << qint64(-1) << "control.error.unknown";
        // A command followed by a word it does not take is unknown.
        QTest::newRow("command with stray argument")
            << "--stop now" << Kind::invalid << qint64(-1) << "control.error.unknown";
        QTest::newRow("help") << "--help" << Kind::help << qint64(-1) << "";
        QTest::newRow("short help") << "-h" << Kind::help << qint64(-1) << "";
        QTest::newRow("version") << "--version" << Kind::version << qint64(-1) << "";
        QTest::newRow("while pid") << "--while 4242" << Kind::whileProcess << qint64(-1) << "";
        // --while needs a pid greater than zero, written in plain digits with no sign, and fitting
        // 32 bits: 4294967296 is one beyond the largest 32-bit unsigned value.
        QTest::newRow("while nothing") << "--while" << Kind::invalid << qint64(-1) << "control.error.while";
        QTest::newRow("while zero") << "--while 0" << Kind::invalid << qint64(-1) << "control.error.while";
        QTest::newRow("while signed") << "--while +12" << Kind::invalid << qint64(-1) << "control.error.while";
        QTest::newRow("while huge") << "--while 4294967296" << Kind::invalid << qint64(-1) << "control.error.while";
        QTest::newRow("while name") << "--while make" << Kind::invalid << qint64(-1) << "control.error.while";
        // A "--" with nothing after it gives the empty-command error.
        QTest::newRow("while empty command")
            << "--while --" << Kind::invalid << qint64(-1) << "control.error.command.empty";
        QTest::newRow("while command") << "--while -- make -j4" << Kind::whileCommand << qint64(-1) << "";
        // A command to wait for cannot be combined with --start either.
        QTest::newRow("while command after start")
            << "--start --while -- make" << Kind::invalid << qint64(-1) << "control.error.combined";
    }
    void commands() {
        QFETCH(QString, arguments);
        QFETCH(Kind, kind);
        QFETCH(qint64, seconds);
        QFETCH(QString, errorKey);
        const ControlCommand command = parseCommandLine(line(arguments));
        QCOMPARE(command.kind, kind);
        // The -1 rows expect the optional to be empty; all other rows expect it to hold the
        // seconds.
        QCOMPARE(command.seconds, seconds < 0 ? std::nullopt : std::optional<qint64>(seconds));
        QCOMPARE(command.errorKey, errorKey);
    }

    void whileCommandKeepsItsOwnOptions() {
        // The command's own words are kept as given, even when they look like this program's
        // options.
        const ControlCommand command = parseCommandLine(line(QStringLiteral("--while -- rsync --stop --start 5")));
        QCOMPARE(command.kind, Kind::whileCommand);
        QCOMPARE(command.command, QStringList({"rsync", "--stop", "--start", "5"}));
    }

    // After "--" every argument is the command's, the maintenance mode and the settings window included.
    void optionsEndAtTheCommand_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("command");
        QTest::newRow("maintenance") << "--while -- touch X --unregister-watchdog"
                                     << QStringList{"touch", "X", "--unregister-watchdog"};
        QTest::newRow("settings window") << "--while -- env --show-settings" << QStringList{"env", "--show-settings"};
        QTest::newRow("toolkit option") << "--while -- prog -platform offscreen"
                                        << QStringList{"prog", "-platform", "offscreen"};
        // Only the first "--" ends the options; a second one is passed to the command.
        QTest::newRow("a second --") << "--while -- sh -c x -- --stop" << QStringList{"sh", "-c", "x", "--", "--stop"};
    }
    void optionsEndAtTheCommand() {
        QFETCH(QString, arguments);
        QFETCH(QStringList, command);
        const ControlCommand parsed = parseCommandLine(line(arguments));
        QCOMPARE(parsed.kind, Kind::whileCommand);
        QCOMPARE(parsed.command, command);
        // An option after the command's "--" sets none of this program's flags.
        QVERIFY(!parsed.showSettings);
    }

    void whilePidAndStatusFlags() {
        QCOMPARE(parseCommandLine(line(QStringLiteral("--while 4242"))).pid, 4242u);
        // --json sets the flag whether it comes before or after --status.
        QVERIFY(parseCommandLine(line(QStringLiteral("--status --json"))).json);
        QVERIFY(parseCommandLine(line(QStringLiteral("--json --status"))).json);
        QVERIFY(!parseCommandLine(line(QStringLiteral("--status"))).json);
        QVERIFY(parseCommandLine(line(QStringLiteral("--show-settings"))).showSettings);
    }

    void emptyArgumentIsAMistake_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("errorKey");
        // An empty argument is refused wherever it stands, even as the minutes of --start.
        QTest::newRow("alone") << QStringList{QString()} << "control.error.empty";
        QTest::newRow("after a command") << QStringList{QStringLiteral("--status"), QString()} << "control.error.empty";
        QTest::newRow("as the minutes") << QStringList{QStringLiteral("--start"), QString()} << "control.error.empty";
        // An empty first word of the command to run gets the empty-command error, even with more
        // words after it.
        QTest::newRow("as the command to run")
            << QStringList{QStringLiteral("--while"), QStringLiteral("--"), QString(), QStringLiteral("x")}
            << "control.error.command.empty";
    }
    void emptyArgumentIsAMistake() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, errorKey);
        // Built as a list, since line() never produces an empty argument.
        const ControlCommand command =
            parseCommandLine(QStringList{QStringLiteral("/usr/bin/CorvaneWebsite")} + arguments);
        QCOMPARE(command.kind, Kind::invalid);
        QCOMPARE(command.errorKey, errorKey);
        // These messages name no argument: there is nothing to quote.
        QVERIFY(command.errorArgument.isNull());
    }

    void errorNamesTheArgument() {
        const ControlCommand command = parseCommandLine(line(QStringLiteral("--start 1.5")));
        // The refused value is kept as the error's argument, for the message to quote.
        QCOMPARE(command.errorArgument, QStringLiteral("1.5"));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ControlCommandLineTest)
#include "ControlCommandLineTest.moc"
