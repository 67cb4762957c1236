#include "AppCandidates.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

QList<AppCandidate> appCandidates(const QList<RunningApplication>& running, const QList<AppWatchRule>& rules) {
    QSet<QString> taken;
    for (const AppWatchRule& rule : rules)
        taken.insert(canonicalText(rule.bundleIdentifier));

    QList<AppCandidate> candidates;
    QSet<QString> seen;
    for (const RunningApplication& application : running) {
        if (application.identifier.isEmpty() || application.localizedName.isEmpty() ||
            application.activationPolicy != ActivationPolicy::regular)
            continue;
        const QString key = canonicalText(application.identifier);
        // Several instances of one application give one candidate, named after the first.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!taken.contains(key))
            candidates.append({application.localizedName, application.identifier});
    }

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(candidates.begin(), candidates.end(), [&collator](const AppCandidate& a, const AppCandidate& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return candidates;
}

QString chosenApplicationName(const ApplicationBundle& application, const QString& location) {
    // The desktop entry's localised Name, else its Name (both already resolved by the workspace); a file without
    // either is still named after itself.
    if (!application.displayName.isEmpty())
        return application.displayName;
    return QFileInfo(location).completeBaseName();
}
