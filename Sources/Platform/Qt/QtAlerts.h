#pragma once

#include "Alerts.h"

class QDialog;

/// Modal alerts and the application chooser, as Qt dialogs.
class QtAlerts final : public Alerts {
public:
    /// Shows the error's description and informative text in a modal critical message box.
    void presentError(const Error& error) override;
    /// Runs the alert as a modal dialog: message, informative text, optional field, buttons in the given order.
    AlertResponse runModal(const AlertRequest& request) override;
    /// A file dialog over /usr/share/applications that accepts desktop entries.
    std::optional<QString> chooseApplication(const QString& title, const QString& prompt) override;

    /// The folder the application chooser starts in.
    static QString applicationsDirectory();
    /// Builds the dialog `runModal` runs, without running it (object names: "message", "informative", "field",
    /// "button0", "button1", ...). The dialog's result is the answer's result code.
    static QDialog* makeAlertDialog(const AlertRequest& request);
};
