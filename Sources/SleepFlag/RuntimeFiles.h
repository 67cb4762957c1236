#pragma once

// Files the helper keeps under /run: written next to their place and renamed over it, so that no reader ever sees
// half a file, and the temporary files of a write that was cut short are cleared away at the next run.

#include <string>

namespace RuntimeFiles {

/// Creates the folder and its missing parents with mode 0755. Empty on success, else one line.
std::string makeDirectories(const std::string& path);

/// Writes `content` to `path` (in `directory`, which must exist) through a temporary file "<path>.XXXXXX" that is
/// synced and renamed over it; the file gets `mode`. Empty on success, else one line.
std::string writeAtomically(const std::string& path, const std::string& content, unsigned mode);

/// Removes the regular files named "<path>.XXXXXX" (six characters after the dot) that an interrupted
/// writeAtomically() left next to `path`; anything else there stays.
void removeLeftovers(const std::string& path);

/// Removes the file; a missing file is success. Empty on success, else one line.
std::string remove(const std::string& path);

} // namespace RuntimeFiles
