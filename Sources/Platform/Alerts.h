#pragma once

#include "Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// A single-line text field shown inside an alert.
struct AlertTextField {
    /// The text the field starts with.
    QString initialText;
    /// The placeholder shown while the field is empty.
    QString placeholder;
    /// Width and height in points.
    int width = 0;
    int height = 0;
    /// Why a text cannot be taken, or empty when it can; while it cannot, the first button is disabled and the
    /// reason shows under the field. Unset: every text can be taken.
    std::function<QString(const QString&)> problem;
};

/// A modal alert with buttons and an optional text field.
struct AlertRequest {
    /// The message (headline).
    QString messageText;
    /// The informative text below it.
    QString informativeText;
    /// Button titles in order; the first is the default.
    QStringList buttons;
    /// The accessory text field, if any.
    std::optional<AlertTextField> textField;
};

/// How a modal alert was answered.
struct AlertResponse {
    /// 1000 for the first button, 1001 for the second, and so on.
    int result = 0;
    /// The text field's final text (empty without a field).
    QString fieldText;
};

/// The first button's result code.
inline constexpr int alertFirstButtonReturn = 1000;

/// Modal alerts and panels.
class Alerts {
public:
    virtual ~Alerts() = default;
    /// Shows an error's description, and its informative text below it, in a modal alert; returns once it is
    /// dismissed.
    virtual void presentError(const Error& error) = 0;
    /// Runs an alert modally and returns the answer.
    virtual AlertResponse runModal(const AlertRequest& request) = 0;
    /// Lets the user choose one application on disk; the chosen location, or nothing when cancelled.
    virtual std::optional<QString> chooseApplication(const QString& title, const QString& prompt) = 0;
};
