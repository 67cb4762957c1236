#pragma once

#include "StatusItem.h"

/// The panel: hands out tray-icon status items.
class QtStatusBar final : public StatusBar {
public:
    /// A new, still empty tray icon.
    std::unique_ptr<StatusItem> makeStatusItem() override;
    /// GNOME Shell where the session names GNOME among its desktops (`XDG_CURRENT_DESKTOP`), as GNOME's own
    /// sessions and those derived from it (Ubuntu's, GNOME Classic) do.
    PanelDesktop desktop() const override;
};
