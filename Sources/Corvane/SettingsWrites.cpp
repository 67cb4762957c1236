#include "AppDelegate.h"

void AppDelegate::observeSettingsWrites() {
    // The store outlives the delegate, and a write may come from the middle of any handler: the menu is rebuilt
    // once that handler has returned, and the user hears of it by a notification and the menu's line.
    const std::weak_ptr<int> alive = lifetime_;
    platform_.settings.observeWriteFailures([this, alive](const std::optional<QString>& failingFile) {
        if (alive.expired())
            return;
        if (failingFile) {
            settingsNotice = platform_.texts.format(QStringLiteral("error.settings.write"), *failingFile);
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
