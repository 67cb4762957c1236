#pragma once

// The password-free sudo rule hands root rights to whoever can change the helper: it is only safe while the helper
// and every folder above it belong to root and nobody else may write to them.

#include <string>

namespace SafePlace {

/// Empty when the program file at `path` (absolute) and every folder above it are owned by root and writable by
/// no one else; otherwise one line naming the first place, from the top, that is not.
std::string problemWith(const std::string& path);

/// The absolute path of the running program, from /proc/self/exe; empty when it cannot be read.
std::string runningProgram();

} // namespace SafePlace
