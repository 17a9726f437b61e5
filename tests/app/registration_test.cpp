// The registration switches through the application object, and the real executable
// run with switches as a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/logger_app.h"
#include "platform/com.h"
#include "platform/dialog.h"
#include "platform/registry.h"
#include "platform/testing/testing.h"
#include "tests/support/seams.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

// The AppID that the registration script names.
constexpr const char kAppIdKey[] = "HKCR\\AppID\\{C439F109-0053-4217-BA1D-80B8E9A5CBF6}";
constexpr const char kExeKey[] = "HKCR\\AppID\\Quillet.EXE";
constexpr const char kAppIdValue[] = "{C439F109-0053-4217-BA1D-80B8E9A5CBF6}";

CString Value(const char* key, const char* name) {
  CString data;
  if (!AfxRegQueryValue(key, name, &data)) return CString("<missing>");
  return data;
}

void ExpectRegistered() {
  EXPECT_EQ(Value(kAppIdKey, ""), "Quillet");
  EXPECT_EQ(Value(kExeKey, "AppID"), kAppIdValue);
}

TEST(Registration, RegServerWritesBothAppIdKeysAndEndsWithoutWindow) {
  ScopedConfigHome home;
  CLoggerApp app;
  EXPECT_FALSE(app.InitInstanceFrom("/usr/bin/tamberlin /RegServer"));
  ExpectRegistered();
  std::vector<CString> keys = AfxRegEnumKeys("HKCR\\AppID");
  EXPECT_EQ(keys.size(), 2u);
  // COM and the module are torn down by the switch itself.
  EXPECT_FALSE(app.m_comInitialized);
  EXPECT_FALSE(AfxComIsInitialized());
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(Registration, UnregServerRemovesOurKeysButKeepsAppIdAndOthers) {
  ScopedConfigHome home;
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\{00000000-1111-2222-3333-444444444444}", "", "Other"));
  {
    CLoggerApp app;
    EXPECT_FALSE(app.InitInstanceFrom("/usr/bin/tamberlin -RegServer"));
  }
  ExpectRegistered();
  CLoggerApp app;
  EXPECT_FALSE(app.InitInstanceFrom("/usr/bin/tamberlin -unregserver"));
  EXPECT_FALSE(AfxRegKeyExists(kAppIdKey));
  EXPECT_FALSE(AfxRegKeyExists(kExeKey));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID"));
  EXPECT_EQ(Value("HKCR\\AppID\\{00000000-1111-2222-3333-444444444444}", ""), "Other");
  EXPECT_FALSE(AfxComIsInitialized());
}

// A registry store that cannot be written changes nothing about the ending: the
// switch is still answered, COM is torn down and no window opens.
TEST(Registration, UnwritableStoreStillEndsAfterTheSwitch) {
  ScopedConfigHome home;
  const std::string store = AfxRegistryPath().str();
  ASSERT_EQ(mkdir(store.c_str(), 0700), 0);  // a folder where the store's file would go
  CLoggerApp app;
  EXPECT_FALSE(app.InitInstanceFrom("/usr/bin/tamberlin /RegServer"));
  EXPECT_FALSE(app.m_comInitialized);
  EXPECT_FALSE(AfxComIsInitialized());
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_FALSE(AfxRegKeyExists(kExeKey));
}

// A blank behind the switch makes it an ordinary argument: the main window opens and
// the registry is left alone.
TEST(Registration, TrailingBlankOpensTheMainWindowInstead) {
  ScopedConfigHome home;
  MessageBoxRecorder boxes;  // the driver is not on the path; its report is answered
  CLoggerApp app;
  CString caption;
  bool sawWindow = false;
  AfxTestPostTask([&] {
    auto* dlg = dynamic_cast<CDialog*>(app.m_pMainWnd);
    ASSERT_NE(dlg, nullptr);
    sawWindow = dlg->GetSafeHwnd() != nullptr && dlg->IsWindowVisible();
    dlg->GetWindowText(caption);
    dlg->EndDialog(IDOK);
  });
  EXPECT_FALSE(app.InitInstanceFrom("/usr/bin/tamberlin /RegServer "));
  EXPECT_TRUE(sawWindow);
  EXPECT_EQ(caption, "Tamberlin  R1.36");
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_FALSE(AfxRegKeyExists(kAppIdKey));
  EXPECT_FALSE(AfxRegKeyExists(kExeKey));
  // No switch: COM stays up until ExitInstance.
  EXPECT_TRUE(app.m_comInitialized);
  app.ExitInstance();
  EXPECT_FALSE(app.m_comInitialized);
  EXPECT_FALSE(AfxComIsInitialized());
}

// ---- the real executable ----

std::string ExecutablePath() { return std::string(TAMBERLIN_BUILD_DIR) + "/bin/tamberlin"; }

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ExecutablePath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs program (the executable or a link to it) with an environment of its own: the
// test's, less the variables removed, plus those set.
pid_t SpawnWith(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& removed, const std::vector<std::string>& set) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : removed) drop = drop || entry.rfind(name + "=", 0) == 0;
    for (const std::string& assignment : set)
      drop = drop || entry.rfind(assignment.substr(0, assignment.find('=') + 1), 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Waits for the child; a child that is still running after the bound is killed and
// reported as such (a hang, not slowness, is what this guards against).
bool WaitExited(pid_t pid, int& status, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Waits until the process catches the signal (its SigCgt mask in /proc), or it ends.
bool WaitCatches(pid_t pid, int signal, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
  while (std::chrono::steady_clock::now() < end) {
    const std::string status = ReadFileBytes(statusPath);
    const size_t at = status.find("SigCgt:");
    if (at != std::string::npos) {
      const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
      if (caught & (1ULL << (signal - 1))) return true;
    }
    int exitStatus = 0;
    if (waitpid(pid, &exitStatus, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The child keeps its store under its own executable's name; the test reads it
// through the layer by giving it the test's name.
void AdoptChildRegistry(const ScopedConfigHome& home) {
  const std::string childStore = home.path() + "/tamberlin.registry";
  WriteFileBytes(AfxRegistryPath().str(), ReadFileBytes(childStore));
}

TEST(Executable, RegServerThenUnregServerAsLastArgument) {
  ScopedConfigHome home;
  int status = 0;
  pid_t pid = Spawn({"/RegServer"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitExited(pid, status)) << "the process opened a window instead of ending";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  AdoptChildRegistry(home);
  ExpectRegistered();

  pid = Spawn({"-unregserver"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitExited(pid, status)) << "the process opened a window instead of ending";
  ASSERT_TRUE(WIFEXITED(status));
  AdoptChildRegistry(home);
  EXPECT_FALSE(AfxRegKeyExists(kAppIdKey));
  EXPECT_FALSE(AfxRegKeyExists(kExeKey));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID"));
}

// Where no display is reachable the switches still register and end, and the
// Embedding run still waits for its quit signal: no window is ever asked for.
TEST(Executable, SwitchesAndTheEmbeddingRunNeedNoDisplay) {
  ScopedConfigHome home;
  int status = 0;
  pid_t pid = SpawnWith(ExecutablePath(), {"/RegServer"}, kNoDisplay, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitExited(pid, status));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  AdoptChildRegistry(home);
  ExpectRegistered();

  pid = SpawnWith(ExecutablePath(), {"-UnregServer"}, kNoDisplay, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitExited(pid, status));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  AdoptChildRegistry(home);
  EXPECT_FALSE(AfxRegKeyExists(kExeKey));

  pid = SpawnWith(ExecutablePath(), {"-Embedding"}, kNoDisplay, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitCatches(pid, SIGTERM)) << "the process never entered its message loop";
  kill(pid, SIGTERM);
  ASSERT_TRUE(WaitExited(pid, status));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Started through a link of another name, the process still keeps its settings and
// registry store under the executable's own name.
TEST(Executable, ALinkOfAnotherNameUsesTheExecutablesOwnNames) {
  ScopedConfigHome home;
  ScopedTempDir dir;
  const std::string link = dir.file("tb");
  ASSERT_EQ(symlink(ExecutablePath().c_str(), link.c_str()), 0);
  int status = 0;
  pid_t pid = SpawnWith(link, {"/RegServer"}, {}, {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitExited(pid, status));
  EXPECT_EQ(access((home.path() + "/tb.registry").c_str(), F_OK), -1);
  AdoptChildRegistry(home);
  ExpectRegistered();
}

// Qt's own options are the program's arguments, not Qt's: "-platform xcb" with no
// display would abort the program if Qt took it; instead the dialog starts on the
// platform of the environment (its start-up opens the simulated meter).
TEST(Executable, QtsOwnOptionsDoNotActOnTheProgram) {
  ScopedConfigHome home;
  ScopedTempDir dir;
  const std::string trace = dir.file("trace.txt");
  pid_t pid = SpawnWith(
      ExecutablePath(), {"-platform", "xcb", "-reverse"}, {"DISPLAY", "WAYLAND_DISPLAY"},
      {"QT_QPA_PLATFORM=offscreen", "LD_LIBRARY_PATH=" + BuildPath("drivers/sim"), "TAMBERLIN_SIM_TRACE=" + trace});
  ASSERT_GT(pid, 0);
  bool started = false;
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 3000 && !started && !ended; ++i) {
    started = ReadFileBytes(trace).find("FT_SetTimeouts") != std::string::npos;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(started) << (ended && WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                        : std::string("no start-up"));
}

struct EmbeddedCase {
  const char* flag;
  int quitSignal;
  const char* name;
};

void PrintTo(const EmbeddedCase& c, std::ostream* os) { *os << c.flag; }

class EmbeddedRun : public ::testing::TestWithParam<EmbeddedCase> {};

// Under an automation flag the process stays up without a window until it is told to
// quit, and then ends normally.
TEST_P(EmbeddedRun, StaysAliveUntilToldToQuitAndEndsCleanly) {
  ScopedConfigHome home;
  pid_t pid = Spawn({GetParam().flag});
  ASSERT_GT(pid, 0);
  // The quit handlers are installed when the message loop starts: only then can the
  // signal be a request rather than a kill.
  ASSERT_TRUE(WaitCatches(pid, GetParam().quitSignal)) << "the process never entered its message loop";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the process ended on its own";
  kill(pid, GetParam().quitSignal);
  ASSERT_TRUE(WaitExited(pid, status));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Neither a setting nor a registry key was written.
  EXPECT_EQ(access((home.path() + "/tamberlin.registry").c_str(), F_OK), -1);
  EXPECT_EQ(access((home.path() + "/tamberlin.INI").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Flags, EmbeddedRun,
                         ::testing::Values(EmbeddedCase{"-Embedding", SIGTERM, "EmbeddingSigterm"},
                                           EmbeddedCase{"/automation", SIGINT, "AutomationSigint"},
                                           EmbeddedCase{"/EMBEDDING", SIGHUP, "EmbeddingSighup"}),
                         [](const ::testing::TestParamInfo<EmbeddedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
