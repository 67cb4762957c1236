#pragma once

#include "Alerts.h"

#include <QList>

#include <deque>
#include <functional>

/// Alerts that record what was shown and answer as scripted.
class ScriptedAlerts final : public Alerts {
public:
    void presentError(const Error& error) override {
        presentedErrors.append(error);
        if (onPresent)
            onPresent();
    }
    AlertResponse runModal(const AlertRequest& request) override {
        requests.append(request);
        if (responses.empty())
            return {alertFirstButtonReturn + 1, request.textField ? request.textField->initialText : QString()};
        AlertResponse response = responses.front();
        responses.pop_front();
        return response;
    }
    std::optional<QString> chooseApplication(const QString&, const QString&) override {
        ++chooserRuns;
        return chosenApplication;
    }

    /// Answers to runModal in order; once used up an alert is cancelled.
    std::deque<AlertResponse> responses;
    QList<Error> presentedErrors;
    QList<AlertRequest> requests;
    std::optional<QString> chosenApplication;
    int chooserRuns = 0;
    /// Runs while an error alert is up, to see what the user could see.
    std::function<void()> onPresent;
};
