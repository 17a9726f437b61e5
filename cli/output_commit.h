// The command line's outputs, written completely or not at all: each file is first
// written whole beside its target, then renamed into place; an output that exists is
// refused unless --force replaces it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli {

// Writes outputs all or none: every file is first written completely beside its
// target, and only when all are there are they renamed into place. An output that
// exists is refused unless replace is set. Failing, nothing is left behind.
void WriteOutputs(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes, bool replace);
// Refuses early, before any work, an output that exists.
void CheckOutputFree(const std::string& path, bool replace);

// Whether something exists at path (or cannot be looked at, which counts as existing).
bool PathTaken(const std::string& path);

}  // namespace cli
