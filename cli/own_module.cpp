// The program's own modules, found beside it and loaded once.
#include "cli/own_module.h"

#include "cli/failure.h"
#include "platform/library.h"

namespace cli {

std::string OwnModulePath(const std::string& name, const std::string& purpose) {
  const CString program = AfxGetModulePath(nullptr);
  const int slash = program.ReverseFind('/');
  if (slash < 0) Fail(purpose + ": the program's own folder is unknown");
  return program.Left(slash).str() + "/../lib/tamberlin/" + name;
}

void* OwnModuleEntry(const std::string& path, const char* entry, const std::string& purpose, const std::string& kind) {
  HMODULE module = LoadLibrary(path.c_str());
  if (!module) Fail(purpose + ": " + path + " is missing or cannot be loaded");
  void* found = reinterpret_cast<void*>(GetProcAddress(module, entry));
  if (!found) Fail(purpose + ": " + path + " is no " + kind);
  return found;
}

}  // namespace cli
