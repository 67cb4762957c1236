#pragma once

#include "AboutPanel.h"

#include <QPointer>

class QDialog;

/// The about dialog: the application's icon, name, version and credits.
class QtAboutPanel final : public AboutPanel {
public:
    /// Closes and deletes the dialog.
    ~QtAboutPanel() override;
    /// Opens the dialog, or refreshes and raises it when already open.
    void show(const AboutPanelOptions& options) override;
    /// The dialog once shown, for inspection (object names "name", "version", "credits").
    QDialog* dialog() const;

private:
    QPointer<QDialog> dialog_;
};
