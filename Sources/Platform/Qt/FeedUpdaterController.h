#pragma once

#include "ModalHold.h"
#include "UpdateCheck.h"
#include "UpdateFramework.h"
#include "UpdateWindow.h"

#include <memory>

/// Runs user-initiated checks of the signed feed, one at a time, each shown in the update window.
class FeedUpdaterController final : public UpdaterController {
public:
    /// A controller for checks with `settings`; the window is made on the first check and kept.
    FeedUpdaterController(UpdateCheck::Settings settings, const TextCatalog& texts, UpdateWindow::UrlOpener openUrl);
    ~FeedUpdaterController() override;

    /// Starts a check and shows its window; while one runs, only brings that window to the front.
    void checkForUpdates() override;

    /// The window, once a check has been asked for.
    UpdateWindow* window() const { return window_.get(); }
    /// True while a check runs.
    bool isChecking() const { return check_.isRunning(); }

private:
    void bringWindowToFront();

    const TextCatalog& texts_;
    QString currentVersion_;
    UpdateWindow::UrlOpener openUrl_;
    UpdateCheck check_;
    std::unique_ptr<UpdateWindow> window_;
    // The outcome arrives from the network; while a modal dialog of the application is open it waits for it.
    ModalHold::Source results_;
};
