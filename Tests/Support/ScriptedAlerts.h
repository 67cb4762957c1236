#pragma once

#include "Alerts.h"
#include "ModalHold.h"

#include <QList>

#include <deque>
#include <functional>
#include <optional>

/// Alerts that record what was shown and answer as scripted. Like the real ones, each holds `hold` (when set) while
/// it is open, and `whileOpen` runs in that time, as the events of a dialog's own event loop would.
class ScriptedAlerts final : public Alerts {
public:
    void presentError(const Error& error) override {
        presentedErrors.append(error);
        const Open open(*this);
        if (onPresent)
            onPresent();
    }
    AlertResponse runModal(const AlertRequest& request) override {
        requests.append(request);
        const Open open(*this);
        if (responses.empty())
            return {alertFirstButtonReturn + 1, request.textField ? request.textField->initialText : QString()};
        AlertResponse response = responses.front();
        responses.pop_front();
        return response;
    }
    std::optional<QString> chooseApplication(const QString&, const QString&) override {
        ++chooserRuns;
        const Open open(*this);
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
    /// What an open alert holds back; none holds nothing.
    ModalHold* hold = nullptr;
    /// Runs while any alert or panel is open (for example, moving the clock on).
    std::function<void()> whileOpen;

private:
    // The hold for the alert's lifetime, and what happens meanwhile.
    struct Open {
        explicit Open(ScriptedAlerts& alerts) {
            if (alerts.hold)
                scope.emplace(*alerts.hold);
            if (alerts.whileOpen)
                alerts.whileOpen();
        }
        std::optional<ModalHold::Scope> scope;
    };
};
