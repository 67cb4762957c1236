#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

/// How an application takes part in the desktop.
enum class ActivationPolicy {
    regular,    ///< an ordinary application with windows and a launcher entry
    accessory,  ///< no launcher entry, may show windows
    prohibited, ///< a background process
};

/// One running application; an empty identifier means it has none.
struct RunningApplication {
    /// The application's identifier (on Linux its desktop-entry ID), or empty.
    QString identifier;
    /// The name shown to the user, or empty.
    QString localizedName;
    /// How it takes part in the desktop.
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
};

/// An application found on disk (on Linux a .desktop file).
struct ApplicationBundle {
    /// Its identifier, or empty when it has none.
    QString identifier;
    /// Its display name, or empty.
    QString displayName;
};

/// The running applications, the frontmost one, and notifications when they change.
class Workspace {
public:
    virtual ~Workspace() = default;
    /// The applications running now.
    virtual QList<RunningApplication> runningApplications() const = 0;
    /// The frontmost application, or nothing when there is none or it cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    /// Where the application with the identifier lives on disk, or nothing.
    virtual std::optional<QString> applicationLocation(const QString& identifier) const = 0;
    /// Reads an application from its location on disk, or nothing when it is not an application.
    virtual std::optional<ApplicationBundle> applicationAt(const QString& location) const = 0;
    /// Calls `handler` on the main thread after every application launch, quit and activation, and whenever a
    /// window enters or leaves fullscreen.
    virtual void observeApplicationChanges(std::function<void()> handler) = 0;
    /// True while some window of the desktop is shown fullscreen.
    virtual bool hasFullscreenWindow() const = 0;
    /// False where the desktop does not tell which application is in front (`frontmostApplication` is then empty).
    virtual bool knowsFrontmostApplication() const = 0;
};
