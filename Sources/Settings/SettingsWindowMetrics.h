#pragma once

/// Sizes of the settings window, in device-independent pixels.
namespace SettingsWindowMetrics {
/// The window's content area.
inline constexpr int windowWidth = 500;
inline constexpr int windowHeight = 830;
/// The least the window shrinks to on a short screen, and what a window frame's borders add to its title bar
/// before the window manager has said.
inline constexpr int smallestWindowHeight = 200;
inline constexpr int guessedFrameBorder = 8;
/// What a Wayland compositor's own title bar and borders are taken to add, since it tells no client their size
/// (KWin's Breeze: 37 px; sway: 28 px).
inline constexpr int guessedCompositorFrame = 48;
/// What the panels of a desktop that tells neither its work area nor bounds for new windows (a wlroots compositor
/// before xdg-shell 4) are taken to cover of the screen's height: one panel up to 64 px high, or two of 32.
inline constexpr int panelAllowance = 64;
/// The column: spacing between its items, its insets at top and bottom and at either side.
inline constexpr int columnSpacing = 9;
inline constexpr int columnInsetVertical = 22;
inline constexpr int columnInsetHorizontal = 24;
/// Items of a group (label and control) and items of a row.
inline constexpr int groupSpacing = 5;
inline constexpr int rowSpacing = 8;
/// Wrapping labels.
inline constexpr int descriptionWidth = 440;
inline constexpr int closedLidNoteWidth = 420;
/// The applications group: its description, rule area and candidate pop-up.
inline constexpr int applicationsWidth = 400;
inline constexpr int rulesVisibleHeight = 120;
/// Single controls.
inline constexpr int pickerWidth = 105;
inline constexpr int batteryPopupWidth = 75;
inline constexpr int batteryCheckWidth = 400;
/// A rule row: its height in the rule area, its spacing, its name and condition.
inline constexpr int ruleRowHeight = 32;
inline constexpr int ruleRowSpacing = 7;
inline constexpr int ruleRowsSpacing = 6;
inline constexpr int ruleNameWidth = 205;
inline constexpr int ruleConditionWidth = 110;
} // namespace SettingsWindowMetrics
