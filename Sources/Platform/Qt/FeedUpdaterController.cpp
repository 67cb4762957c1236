/*
 * Owns one UpdateCheck and, from the first request on, one UpdateWindow. Each result passes
 * through the ModalHold source before the window shows it. Cancelling from the window or
 * destroying the controller stops the check and drops any held result.
 */
#include "FeedUpdaterController.h"

FeedUpdaterController::FeedUpdaterController(UpdateCheck::Settings settings, const TextCatalog& texts,
                                             UpdateWindow::UrlOpener openUrl)
    : texts_(texts), currentVersion_(settings.currentVersion), openUrl_(std::move(openUrl)),
      check_(std::move(settings)) {
    QObject::connect(&check_, &UpdateCheck::finished, &check_, [this](const UpdateCheckResult& result) {
        results_.deliver([this, result] {
            if (window_)
                window_->showResult(result);
        });
    });
}

FeedUpdaterController::~FeedUpdaterController() {
    results_.drop();
    check_.cancel();
}

void FeedUpdaterController::checkForUpdates() {
    if (!window_) {
        window_ = std::make_unique<UpdateWindow>(texts_, currentVersion_, openUrl_);
        QObject::connect(window_.get(), &UpdateWindow::cancelRequested, &check_, [this] {
            check_.cancel();
            results_.drop();
        });
    }
    // A result still held counts as a check in progress, so no new check starts until that result
    // has been delivered.
    if (!check_.isRunning() && !results_.isHeld()) {
        window_->showChecking();
        check_.start();
    }
    bringWindowToFront();
}

void FeedUpdaterController::bringWindowToFront() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}
