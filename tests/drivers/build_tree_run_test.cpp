// The programs started straight from the build tree, as the Quick start names them,
// with no LD_LIBRARY_PATH: they must bind the serial driver from
// <exe dir>/../lib/tamberlin, as the installed programs do, instead of reporting a
// missing driver.

#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tests/drivers/serial_support.h"
#include "tests/support/tool_run.h"

namespace {

using serial_test::ScopedEnv;

// The path of the mapped file named libftd2xx.so in the process's memory map, or "".
std::string MappedDriver(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.size() >= 13 && path.compare(path.size() - 13, 13, "/libftd2xx.so") == 0) return path;
  }
  return "";
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

TEST(BuildTreeRun, TheProgramFindsTheSerialDriverBesideItWithoutLdLibraryPath) {
  ScopedConfigHome home;
  ScopedEnv noPath("LD_LIBRARY_PATH", std::nullopt);
  ScopedEnv noMeters("TAMBERLIN_SERIAL_DEVICES", "");  // never touch a real tty here
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");

  std::string program = BuildPath("bin/tamberlin");
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << program;

  // Start-up loads the driver before the window shows; without one the program sits
  // in its "Can't Load" message box and never maps a libftd2xx.so.
  std::string mapped;
  for (int round = 0; round < 300 && mapped.empty(); ++round) {
    mapped = MappedDriver(pid);
    if (mapped.empty()) usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  ASSERT_FALSE(mapped.empty()) << "bin/tamberlin loaded no D2XX library within 15 s";
  const std::string ours = RealPath(BuildPath("lib/tamberlin/libftd2xx.so"));
  if (RealPath(mapped) != ours && mapped.rfind(RealPath(BuildPath("")), 0) != 0)
    GTEST_SKIP() << "a D2XX library of the system is installed and wins, as it should: " << mapped;
  EXPECT_EQ(RealPath(mapped), ours);
}

TEST(BuildTreeRun, TheCommandLineListsAMeterThroughTheSerialDriverBesideIt) {
  serial_test::Pty pty;
  ASSERT_TRUE(pty.ok());
  ScopedTempDir dir;
  ScopedEnv noPath("LD_LIBRARY_PATH", std::nullopt);
  ScopedEnv devices("TAMBERLIN_SERIAL_DEVICES", pty.slavePath);
  const ToolRun run = RunTool(dir.path(), {"meters"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "1 meter(s) attached:\nMeter COM1  (no serial number)\n");
}

}  // namespace
