#pragma once

#include "ControlCommandLine.h"

#include <optional>

class ControlService;
class SingleInstance;
class TextCatalog;

/// Carries out a command line that does not start the tray (usage, version, commands for the running instance,
/// or a wrong command line) and gives the exit status. Needs an application object, but no display.
int runCommandLine(const ControlCommand& command, const TextCatalog& texts, const QString& versionText);

/// Hands a second launch over to the running instance: its settings window opens. Gives the exit status.
int handOverLaunch(const TextCatalog& texts);

/// Makes this process the one tray instance and publishes `service`; when another instance runs, hands the
/// launch over to it (its settings window opens) and gives the exit status this process ends with.
std::optional<int> becomeSingleInstance(SingleInstance& instance, ControlService& service, const TextCatalog& texts);
