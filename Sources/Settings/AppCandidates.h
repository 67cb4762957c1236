#pragma once

#include "AppWatchRules.h"
#include "Workspace.h"

#include <QList>
#include <QString>

/// A running application that can be added as a watch rule.
struct AppCandidate {
    /// The application's name as the desktop shows it.
    QString name;
    /// The application's identifier (its desktop-entry ID).
    QString bundleIdentifier;

    friend bool operator==(const AppCandidate&, const AppCandidate&) = default;
};

/// The running applications that can be added: regular applications with an identifier and a name, one per
/// identifier (named after its first instance), none that a rule already watches, sorted by name for the user's
/// language, ignoring case; the sort is stable.
QList<AppCandidate> appCandidates(const QList<RunningApplication>& running, const QList<AppWatchRule>& rules);

/// The name of an application chosen on disk: its own name, or else the file name without its extension.
QString chosenApplicationName(const ApplicationBundle& application, const QString& location);
