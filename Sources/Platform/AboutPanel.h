#pragma once

#include <QString>

/// What the standard about panel shows.
struct AboutPanelOptions {
    /// The application name.
    QString applicationName;
    /// The version text (may be empty).
    QString applicationVersion;
    /// Unstyled credits text.
    QString credits;
    /// The copyright line (may be empty).
    QString copyright;
    /// The line that names the licence (may be empty).
    QString license;
};

/// The standard about panel.
class AboutPanel {
public:
    virtual ~AboutPanel() = default;
    /// Opens the panel (or brings it forward) with exactly these options.
    virtual void show(const AboutPanelOptions& options) = 0;
};
