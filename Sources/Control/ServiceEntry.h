#pragma once

#include <optional>

class ControlService;
class SingleInstance;
class TextCatalog;

/// Makes this process the one tray instance and publishes `service`; when another instance runs, hands the
/// launch over to it (its settings window opens) and gives the exit status this process ends with.
std::optional<int> becomeSingleInstance(SingleInstance& instance, ControlService& service, const TextCatalog& texts);
