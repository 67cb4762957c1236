#pragma once

#include "ControlCommandLine.h"

class TextCatalog;

/// Carries out a command line that does not start the tray (usage, version, commands for the running instance,
/// or a wrong command line) and gives the exit status. Needs an application object, but no display.
int runCommandLine(const ControlCommand& command, const TextCatalog& texts, const QString& versionText);

/// Hands a second launch over to the running instance: its settings window opens. Gives the exit status.
int handOverLaunch(const TextCatalog& texts);
