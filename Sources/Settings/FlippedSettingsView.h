#pragma once

#include <QWidget>

/// The document of the settings window's scroll area: the column starts at its top edge; the view's height is fixed
/// once when the window is built and its width follows the scroll area.
class FlippedSettingsView final : public QWidget {
    Q_OBJECT

public:
    /// An empty view.
    explicit FlippedSettingsView(QWidget* parent = nullptr);
};
