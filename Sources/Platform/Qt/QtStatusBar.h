#pragma once

#include "StatusItem.h"

/// The panel: hands out tray-icon status items.
class QtStatusBar final : public StatusBar {
public:
    /// A new, still empty tray icon.
    std::unique_ptr<StatusItem> makeStatusItem() override;
};
