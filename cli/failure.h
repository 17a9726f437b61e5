// How a subcommand of tamberlin-log fails: a message on standard error and an exit
// code; and standard output written loudly.
#pragma once

#include <string>
#include <string_view>

namespace cli {

inline constexpr int kExitFailure = 1;  // a file, a meter or an output failed
inline constexpr int kExitUsage = 2;    // the command line is wrong

// Ends the command with a message on standard error and the exit code.
struct Failure {
  int code;
  std::string message;
};
[[noreturn]] void Fail(const std::string& message);
[[noreturn]] void UsageFail(const std::string& message);

// Standard output as the commands write it: bytes to stdout, failing loudly.
void WriteStdout(std::string_view bytes);

}  // namespace cli
