// The command line: any argument list (NUL-separated) gives a command; a command that needs the running instance
// carries what it needs.
#include "ControlCommandLine.h"

#include "FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    QStringList arguments{QStringLiteral("CorvaneWebsite")};
    while (!input.empty())
        arguments.append(QString::fromLocal8Bit(input.takeField()));
    const ControlCommand command = parseCommandLine(arguments);
    if (command.kind == ControlCommand::Kind::whileCommand && command.command.isEmpty())
        std::abort();
    if (command.kind == ControlCommand::Kind::invalid && command.errorKey.isEmpty())
        std::abort();
    return 0;
}
