#pragma once

#include <QString>

#include <functional>
#include <memory>

/// What the delegate needs of the settings window's controller. The controller itself lives in the settings layer,
/// above this one, and is handed in by whoever wires the application together.
class PreferencesWindow {
public:
    virtual ~PreferencesWindow() = default;
    /// Fills every control from the settings store.
    virtual void reloadValues() = 0;
    /// Shows the window, activates it and brings it to the front.
    virtual void showWindow() = 0;
    /// Shows `notice` in a line at the top of the window, above every setting; an empty text removes the line.
    virtual void setNotice(const QString& notice) = 0;
};

/// Makes the settings window's controller; `onSave` runs after every successful save.
using PreferencesWindowFactory = std::function<std::shared_ptr<PreferencesWindow>(std::function<void()> onSave)>;
