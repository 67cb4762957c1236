#pragma once

// Runs one of the fixed system tools as a child of the helper and reports its failure as one line.

#include <string>
#include <vector>

namespace ChildCommand {

/// Runs `program` (an absolute path) with `arguments`, no shell, standard input and output on /dev/null and a
/// fixed environment; waits for it. Empty on exit status 0, else one line that starts with `what` and says how
/// the program ended and the first line of its error output.
std::string run(const char* program, const std::vector<std::string>& arguments, const std::string& what);

/// Like run(), but only tells whether the program exited with status 0; its error output is dropped.
bool succeeds(const char* program, const std::vector<std::string>& arguments);

} // namespace ChildCommand
