#pragma once

#include "Workspace.h"

#include <QString>

#include <optional>

/// The name of the application with an identifier: the name of its first running instance that has one, else the
/// display name of the application installed under that identifier; nothing for an empty identifier or when
/// neither gives a name.
std::optional<QString> appDisplayName(const Workspace& workspace, const QString& bundleIdentifier);
