#pragma once

// The helper's record of what it changed to set the flag, so that clearing undoes exactly that: a sleep target an
// administrator had masked before stays masked. Kept under /run, owned by root, gone with a reboot like the masks.

#include <string>
#include <vector>

/// What the helper changed: the sleep targets it masked and whether it wrote the logind drop-in.
struct FlagRecord {
    /// The record's place.
    static constexpr const char* path = "/run/corvane-website/sleep-flag";
    /// The folder that holds it.
    static constexpr const char* directory = "/run/corvane-website";

    /// The sleep targets this helper masked, in the fixed order of the targets.
    std::vector<std::string> maskedTargets;
    /// True when the helper wrote its logind drop-in.
    bool dropIn = false;

    /// The record on disk; empty when there is none, or when the file is not a regular file owned by root. Lines
    /// that do not name one of `knownTargets` are ignored.
    static FlagRecord read(const std::vector<std::string>& knownTargets);
    /// The record's text.
    std::string text() const;
    /// True when the record names nothing.
    bool empty() const { return maskedTargets.empty() && !dropIn; }
};
