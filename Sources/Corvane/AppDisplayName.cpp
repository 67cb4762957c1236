/*
 * Finds an application's display name, first from a running instance whose identifier matches
 * after Unicode normalisation, then from the bundle installed under that identifier.
 */
#include "AppDisplayName.h"

#include "AppWatchRules.h"

std::optional<QString> appDisplayName(const Workspace& workspace, const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    const QList<RunningApplication> running = workspace.runningApplications();
    for (const RunningApplication& application : running) {
        if (!sameText(application.identifier, bundleIdentifier))
            continue;
        if (!application.localizedName.isEmpty())
            return application.localizedName;
        // Only the first matching running instance is consulted; when it has no name, the search
        // goes to the installed bundle and skips later instances.
        break;
    }
    const std::optional<QString> location = workspace.applicationLocation(bundleIdentifier);
    if (!location)
        return std::nullopt;
    const std::optional<ApplicationBundle> bundle = workspace.applicationAt(*location);
    if (!bundle || bundle->displayName.isEmpty())
        return std::nullopt;
    return bundle->displayName;
}
