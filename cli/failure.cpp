// Failures and standard output.
#include "cli/failure.h"

#include <cstdio>

namespace cli {

void Fail(const std::string& message) { throw Failure{kExitFailure, message}; }
void UsageFail(const std::string& message) { throw Failure{kExitUsage, message}; }

void WriteStdout(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    Fail("standard output cannot be written");
  if (std::fflush(stdout) != 0) Fail("standard output cannot be written");
}

}  // namespace cli
