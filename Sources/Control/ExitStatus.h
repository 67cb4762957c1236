#pragma once

/// The exit statuses of CorvaneWebsite's command line and launch, besides 0 for success and a `--while` command's own.
namespace ExitStatus {
/// The request failed: no instance, an error of the instance, a refusal.
inline constexpr int failed = 1;
/// The command line was wrong.
inline constexpr int usage = 2;
/// A launch found no graphical session to run the tray in. The session bus passes it on when it started the program,
/// which is how the command line tells this cause from others.
inline constexpr int noGraphicalSession = 3;
} // namespace ExitStatus
