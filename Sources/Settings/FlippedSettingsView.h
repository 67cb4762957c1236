#pragma once

#include <QWidget>

/// The document of the settings window's scroll area. Qt widgets already lay out from the top-left corner, so the
/// column starts at the top; the view's height is fixed once when the window is built and its width follows the
/// scroll area.
class FlippedSettingsView final : public QWidget {
    Q_OBJECT

public:
    /// An empty view.
    explicit FlippedSettingsView(QWidget* parent = nullptr);
    /// Whether y grows downwards from the top edge; always true for a Qt widget.
    static constexpr bool isFlipped() { return true; }
};
