#include "AppDelegate.h"

void AppDelegate::setPreferencesWindowFactory(PreferencesWindowFactory factory) {
    preferencesWindowFactory_ = std::move(factory);
}

void AppDelegate::showPreferences() {
    if (!preferencesWindowController) {
        if (!preferencesWindowFactory_)
            return;
        // The window may outlive the delegate on the way out of the process: the callback holds it weakly.
        const std::weak_ptr<int> alive = lifetime_;
        preferencesWindowController = preferencesWindowFactory_([this, alive] {
            if (alive.expired())
                return;
            applyStandalonePreferenceToActiveSession();
            if (alive.expired())
                return;
            rebuildMenu();
            // The icon may show the time left now, or no longer.
            rearmCountdown();
            if (alive.expired())
                return;
            evaluateAutomation();
        });
        if (!preferencesWindowController)
            return;
    }
    preferencesWindowController->reloadValues();
    preferencesWindowController->setNotice(panelHostNotice.value_or(QString()));
    platform_.application.activateIgnoringOtherApps();
    preferencesWindowController->showWindow();
}
