// The program's own modules (lib/tamberlin/ beside it): found there and nowhere else,
// loaded when a command first needs one and kept to the end.
#pragma once

#include <string>

namespace cli {

// <exe dir>/../lib/tamberlin/<name>, in the build tree as installed.
std::string OwnModulePath(const std::string& name, const std::string& purpose);

// The entry point of the module at path; fails the command with purpose ("drawing
// cannot be set up") when it is missing, cannot be loaded or is not a module of kind.
void* OwnModuleEntry(const std::string& path, const char* entry, const std::string& purpose, const std::string& kind);

}  // namespace cli
