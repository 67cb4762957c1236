/*
 * Stands in for the workspace with public fields a test sets: the running list, the frontmost
 * application, whether a fullscreen window shows, whether the frontmost application is known, and
 * lookups of locations and bundles by key. Handlers registered for application changes go into the
 * observers that notify() plays to, and enumerations counts each read of the running list.
 */
#pragma once

#include "ScriptedChanges.h"
#include "Workspace.h"

#include <QHash>

/// A scripted snapshot of running applications; notify() plays a launch, quit or activation.
class FakeWorkspace final : public Workspace, public ScriptedChanges {
public:
    QList<RunningApplication> runningApplications() const override {
        ++enumerations;
        return running;
    }
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    std::optional<QString> applicationLocation(const QString& identifier) const override {
        // The contains check comes first so an unknown identifier gives no location at all, not
        // the hash's default value; applicationAt below does the same for bundles.
        if (locations.contains(identifier))
            return locations.value(identifier);
        return std::nullopt;
    }
    std::optional<ApplicationBundle> applicationAt(const QString& location) const override {
        if (bundles.contains(location))
            return bundles.value(location);
        return std::nullopt;
    }
    void observeApplicationChanges(std::function<void()> handler) override { observers.push_back(std::move(handler)); }
    bool hasFullscreenWindow() const override { return fullscreen; }
    bool knowsFrontmostApplication() const override { return frontmostKnown; }

    QList<RunningApplication> running;
    std::optional<RunningApplication> frontmost;
    bool fullscreen = false;
    bool frontmostKnown = true;
    QHash<QString, QString> locations;
    QHash<QString, ApplicationBundle> bundles;
    mutable int enumerations = 0;
};
