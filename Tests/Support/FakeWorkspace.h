#pragma once

#include "ModalHold.h"
#include "Workspace.h"

#include <QHash>

#include <memory>

/// A scripted snapshot of running applications; notify() plays a launch, quit or activation.
class FakeWorkspace final : public Workspace {
public:
    QList<RunningApplication> runningApplications() const override {
        ++enumerations;
        return running;
    }
    std::optional<RunningApplication> frontmostApplication() const override { return frontmost; }
    std::optional<QString> applicationLocation(const QString& identifier) const override {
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

    /// Delivers one change notification to every observer; while a modal holds `hold`, after it closes.
    void notify() {
        const auto deliver = [this] {
            for (const auto& observer : observers)
                observer();
        };
        if (changes)
            changes->deliver(deliver);
        else
            deliver();
    }
    /// Holds notifications while a modal dialog holds `hold`, as the real workspace does.
    void holdChangesWith(ModalHold& hold) { changes = std::make_unique<ModalHold::Source>(hold); }

    QList<RunningApplication> running;
    std::optional<RunningApplication> frontmost;
    bool fullscreen = false;
    bool frontmostKnown = true;
    QHash<QString, QString> locations;
    QHash<QString, ApplicationBundle> bundles;
    std::vector<std::function<void()>> observers;
    mutable int enumerations = 0;
    std::unique_ptr<ModalHold::Source> changes;
};
