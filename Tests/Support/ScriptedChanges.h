#pragma once

#include "ModalHold.h"

#include <functional>
#include <memory>
#include <vector>

/// The change observers a fake service was given, and the change a test plays to them: at once, or, while a modal
/// dialog holds the hold the changes were tied to, after it closes (as the real services deliver them).
class ScriptedChanges {
public:
    /// Delivers one change to every observer; while a modal holds `hold`, after it closes.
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
    /// Holds notifications while a modal dialog holds `hold`, as the real service does.
    void holdChangesWith(ModalHold& hold) { changes = std::make_unique<ModalHold::Source>(hold); }

    std::vector<std::function<void()>> observers;
    std::unique_ptr<ModalHold::Source> changes;
};
