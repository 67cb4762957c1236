#include "AppDelegate.h"

void AppDelegate::observeSettingsWrites() {
    // The store outlives the delegate, and a write may come from the middle of any handler: the menu is rebuilt
    // once that handler has returned, and the user hears of it by a notification and the menu's line.
    const std::weak_ptr<int> alive = lifetime_;
    platform_.settings.observeFileProblems([this, alive](const std::optional<SettingsFileProblem>& problem) {
        if (alive.expired())
            return;
        if (problem) {
            settingsNotice = platform_.texts.format(problem->kind == SettingsFileProblem::Kind::tooLarge
                                                        ? QStringLiteral("error.settings.tooLarge")
                                                        : QStringLiteral("error.settings.write"),
                                                    problem->file);
            // Once for each run of failing writes, and never a dialog: the write may be anyone's.
            platform_.notifications.notify(*settingsNotice, QString());
        } else {
            settingsNotice.reset();
        }
        platform_.timers.post([this, alive] {
            if (!alive.expired())
                rebuildMenu();
        });
    });
}
