#pragma once

#include "AppWatchRules.h"
#include "Platform.h"
#include "PreferencesWindow.h"
#include "SleepSettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class FlippedSettingsView;
class WheelGuard;
class QCheckBox;
class QEvent;
class QLabel;
class QComboBox;
class QPushButton;
class QScrollArea;
class QTimeEdit;
class QVBoxLayout;
class QWidget;

/// The settings window: every user setting in one scrolling column, each change written to the settings store at
/// once, followed by `onSave`. The window is built once and hidden, not destroyed, when closed.
class PreferencesWindowController final : public QObject, public PreferencesWindow {
    Q_OBJECT

    // The services come first: the controls below are made with their texts.
    Platform& platform_;
    SleepSettings settings_;

public:
    /// Creates the controls, the window and its layout, then loads every value.
    PreferencesWindowController(Platform& platform, std::function<void()> onSave);
    ~PreferencesWindowController() override;
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    /// Fills every control from the store; fires no save.
    void reloadValues() override;
    /// Writes every value, asks the login-item service to match the checkbox, then calls `onSave` on success.
    void saveImmediately();
    /// Today at the given hour and minute (second 0), or now when there is no such time.
    QDateTime date(int hour, int minute) const;
    /// Shows the window, activates it and brings it to the front.
    void showWindow() override;
    /// Shows `notice` in a line above the settings (with the keyboard focus, so that a screen reader reads it when
    /// the window opens); an empty text hides the line.
    void setNotice(const QString& notice) override;
    /// The line at the top of the window, hidden while there is no notice.
    QLabel* noticeLabel() const { return notice_; }
    /// The window.
    QWidget* window() const;
    /// Gives the window its full height where the screen has room, else the room's height less the window frame
    /// (growing it only when `mayGrow`), and, where the work area is known, moves it up until its bottom is in it.
    void fitToScreen(bool mayGrow);
    /// The window's height on a screen whose available height is `availableHeight`, with a frame (title bar and
    /// borders) `frameHeight` high.
    static int fittedHeight(int availableHeight, int frameHeight);
    /// The height a window's frame may take on a screen `screenHeight` high: the compositor's recommended `bounds`
    /// where it sends them, else the work area where the desktop tells it (`workAreaKnown`: an X11 window manager
    /// does, a Wayland compositor does not), else the screen less an allowance for panels.
    static int roomHeight(int screenHeight, int workAreaHeight, bool workAreaKnown, std::optional<QSize> bounds);

    // Application rule editor.

    /// Rebuilds the rule rows from `appRules`, or shows the empty note.
    void renderAppRules();
    /// Takes every rule row (and the empty note) out of the rule area; they are deleted once control is back in the
    /// event loop.
    void clearAppRuleRows();
    /// The row of `rule`: its name, condition pop-up, frontmost note and remove button, which carry `tag`.
    QWidget* makeAppRuleRow(const AppWatchRule& rule, int tag);
    /// Refills the candidate pop-up from the running applications and enables the add button when it can add.
    void populateCandidateApplications();
    /// Adds the selected candidate as a `running` rule.
    void addSelectedApp();
    /// Lets the user choose an application on disk and adds it as a `running` rule.
    void chooseApplication();
    /// Removes the rule whose index the sender (a row's remove button) carries in its "tag" property.
    void removeAppRule(QObject* sender);
    /// Sets the rule whose index the sender (a row's condition pop-up) carries in its "tag" property to the
    /// condition of the pop-up's selected item.
    void appRuleConditionChanged(QComboBox* sender);

    // Fields, in declaration order; the widgets belong to the window once it is built.

    /// Runs after every successful save.
    std::function<void()> onSave;
    /// "preventDisplay".
    QCheckBox* displayCheck = nullptr;
    /// "preventIdle".
    QCheckBox* idleCheck = nullptr;
    /// "preventDisk".
    QCheckBox* diskCheck = nullptr;
    /// The application's login item.
    QCheckBox* launchAtLoginCheck = nullptr;
    /// "showRemaining".
    QCheckBox* showRemainingCheck = nullptr;
    /// "launchBehavior": restore, off, alwaysOn.
    QComboBox* launchBehaviorPopup = nullptr;
    /// "scheduleEnabled".
    QCheckBox* scheduleCheck = nullptr;
    /// "scheduleStartHour" and "scheduleStartMinute".
    QTimeEdit* startPicker = nullptr;
    /// "scheduleEndHour" and "scheduleEndMinute".
    QTimeEdit* endPicker = nullptr;
    /// The rule list being edited, in display and stored order.
    QList<AppWatchRule> appRules;
    /// The running applications that can be added; each item's data is the application's identifier.
    QComboBox* appCandidatePopup = nullptr;
    /// Adds the selected candidate.
    QPushButton* addAppButton = nullptr;
    /// Chooses an application on disk.
    QPushButton* chooseAppButton = nullptr;
    /// One row per rule, or the empty note.
    QVBoxLayout* appRulesStack = nullptr;
    /// The fixed area the rule rows scroll in.
    QScrollArea* appRulesScroll = nullptr;
    /// "stopOnLowBattery".
    QCheckBox* batteryCheck = nullptr;
    /// "lowBatteryThreshold": 10%, 20%, 30%, 50%.
    QComboBox* batteryPopup = nullptr;
    /// "preventClosedLidSleep".
    QCheckBox* closedLidCheck = nullptr;
    /// "preventWhileFullscreen".
    QCheckBox* fullscreenCheck = nullptr;
    /// "preventWhileAudio".
    QCheckBox* audioCheck = nullptr;

protected:
    /// Turns the window's close (its close button, Escape, Ctrl+W) into hiding it, closes on an Escape no control
    /// took, and fits the window to its screen once it is framed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Puts the controls into the window and wires the value controls to `saveImmediately`.
    void buildInterface(QWidget* window);
    /// The window's content: the notice line above the scroll area and its document.
    void buildFrame(QWidget* window);
    /// The launch-behaviour label over its pop-up.
    QWidget* buildLaunchGroup();
    /// The schedule's two labelled times in a row.
    QWidget* buildScheduleRow();
    /// The applications' description, rule area, candidate pop-up and buttons.
    QWidget* buildApplicationsGroup();
    /// The low-battery check over its threshold pop-up.
    QWidget* buildBatteryGroup();
    /// Stacks the column in the document, which takes the larger of its height and `windowHeight`.
    void layOutColumn(const QList<QWidget*>& column, int windowHeight);
    /// Wires the rule buttons, the wheel guard, and every value control to `saveImmediately`.
    void connectControls();
    /// Appends a rule at the end, rebuilds the rows and the candidates, and saves.
    void appendAppRule(const AppWatchRule& rule);
    /// Keyboard focus follows the column from top to bottom, through the rule rows.
    void updateTabOrder();
    /// Gives up the typing in a focused time field that has not become its time; false when there is none.
    bool revertTimeEditing();
    /// Scrolls a control of the column into view when the focus moves to it from another.
    void focusChanged(QWidget* old, QWidget* now);
    /// Shows beside a "while in front" rule, and tells assistive technology, that this desktop cannot match it.
    void showFrontmostNote(QComboBox* condition);
    /// The text of a key.
    QString text(const char* key) const;

    std::unique_ptr<QWidget> window_;
    // The wheel edits a pop-up or a time only once it has the focus; otherwise it scrolls the column.
    WheelGuard* wheelGuard_ = nullptr;
    QLabel* notice_ = nullptr;
    QScrollArea* outerScroll_ = nullptr;
    FlippedSettingsView* documentView_ = nullptr;
    QWidget* appRulesContainer_ = nullptr;
    // What the compositor recommended when the window was last shown; asked once per showing, as each asking makes
    // a connection of its own.
    std::optional<QSize> bounds_;
    // Loading puts values into the controls from code; nothing may be saved meanwhile.
    bool loading_ = false;
};
