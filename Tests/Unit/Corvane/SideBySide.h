#pragma once

#include "SequenceScript.h"

#include <QString>

#include <optional>

/// Runs a script on the reference model and on the application's own logic over the fake platform, side by side,
/// and compares what a user sees. The application may act up to the latency of the tick the reference waits for
/// (31 s: the automation's 30 s and a margin, counted in the time the machine is awake) earlier or later, but:
/// - wherever the reference has been quiet for that long, both show the same session: running or not, who started
///   it, its end, the kinds held and the closed-lid flag;
/// - every state the application enters, unless an event follows within the latency, the reference shows within
///   it (a session begun and ended again at once, say, is one it never shows);
/// - the icon's time left, and the open menu's when it shows one, are those of a moment within the last second.
/// Returns the first disagreement, described, or nothing.
std::optional<QString> disagreementSideBySide(const SequenceScript& script);

/// The shortest script found by dropping events one at a time from one that disagrees, that still disagrees.
SequenceScript shrinkWhileDisagreeing(const SequenceScript& script);
