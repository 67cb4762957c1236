#pragma once

// The one definition of the command that switches the machine-wide sleep-disable flag, shared by the application
// and the watchdog agent. Plain C++ without Qt, so that the agent links nothing of the application.

#ifndef CORVANE_SLEEP_FLAG_HELPER_PATH
#error "CORVANE_SLEEP_FLAG_HELPER_PATH must be defined by the build"
#endif

namespace SleepFlagCommand {

/// The privilege tool; a fixed absolute path, never looked up on PATH.
inline constexpr const char* executable = "/usr/bin/sudo";
/// Makes the privilege tool fail at once instead of asking for a password.
inline constexpr const char* nonInteractive = "-n";
/// The root-run helper that masks the sleep targets and tells logind to ignore the lid.
inline constexpr const char* helper = CORVANE_SLEEP_FLAG_HELPER_PATH;
/// The helper's argument that sets the flag.
inline constexpr const char* setArgument = "1";
/// The helper's argument that clears the flag.
inline constexpr const char* clearArgument = "0";

} // namespace SleepFlagCommand
