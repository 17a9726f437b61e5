#include "tests/cli/cli_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/tamberlin_log.h"
#include "tests/support/test_env.h"

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args, bool sim) {
  std::string command = "cd " + Quote(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  (void)sim;  // the library path is the one the test's simulator environment set
  command += Quote(BuildPath("bin/tamberlin-log"));
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >.tool-out 2>.tool-err";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(folder + "/.tool-out");
  run.err = ReadFileBytes(folder + "/.tool-err");
  std::remove((folder + "/.tool-out").c_str());
  std::remove((folder + "/.tool-err").c_str());
  return run;
}

ToolRun RunInProcess(const std::string& folder, const std::vector<std::string>& args) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  if (chdir(folder.c_str()) != 0) return {};
  std::vector<std::string> copies = args;
  copies.insert(copies.begin(), "tamberlin-log");
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(stderr);
  const int saved = dup(2);
  const std::string errPath = folder + "/.tool-err";
  const int fd = open(errPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  dup2(fd, 2);
  close(fd);
  ToolRun run;
  run.code = TamberlinLogMain(static_cast<int>(copies.size()), argv.data());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  run.err = ReadFileBytes(errPath);
  std::remove(errPath.c_str());
  if (cwd[0] && chdir(cwd) != 0) run.code = -1;
  return run;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
