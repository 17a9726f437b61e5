// tamberlin-log meters and download against the simulated meter: the same bytes as
// the dialog's Save of the same download, the name Save proposes, a meter lost
// mid-way, and the meter and driver failures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/logger_app.h"
#include "cli/tamberlin_log.h"
#include "platform/testing/testing.h"
#include "tests/support/tool_run.h"
#include "tests/logdata/fake_meter.h"
#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

// TamberlinLogMain in this process, in folder, so that the test's clock applies;
// standard error captured.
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

// A meter log of n records whose fields follow the index, with a header field.
std::string MeterLog(int n) {
  std::string log = "SIMHDR," + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i)
    log += std::to_string(420 + i % 900) + "," + std::to_string(-15 + i % 40) + "," + std::to_string(300 + i % 7) +
           ",9,\r\n";
  return log;
}

class CliDownload : public ::testing::Test {
 protected:
  void SetUp() override { AfxTestSetCurrentTime(LocalTimeOfDay(14, 5, 9)); }
  void TearDown() override {
    AfxTestSetCurrentTime(std::nullopt);
    g_connected = 0;
    g_commandBusy = 0;
  }
  ScopedConfigHome home;
  ScopedSimEnv sim;
  ScopedTempDir dir;
};

TEST_F(CliDownload, WritesTheBytesTheDialogsSaveWritesForTheSameDownload) {
  sim.setLog(MeterLog(301));

  // The dialog: Connect, Download Data, the ticks, Save.
  std::string dialogBytes;
  {
    MessageBoxRecorder boxes;
    CLoggerApp app;
    auto dlg = std::make_unique<CLoggerDlg>();
    ASSERT_TRUE(dlg->Create(IDD_MAIN));
    dlg->LoadDriver();
    dlg->m_deviceText = "Meter COM1";
    dlg->UpdateData(FALSE);
    dlg->OnConnect();
    ASSERT_EQ(g_connected, 1);
    dlg->OnDownloadData();
    for (int i = 0; i < 1000 && dlg->m_downloading; ++i) dlg->pollDownload();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Download complete!"});
    FileDialogScript files;
    files.push(dir.file("dialog.txt"));
    dlg->OnSave();
    dialogBytes = ReadFileBytes(dir.file("dialog.txt"));
    dlg->DestroyWindow();
    AfxTestProcessEvents();
  }
  ASSERT_EQ(dialogBytes.compare(0, 18, "14,5,9,SIMHDR,301\r"), 0);

  // The command line, same meter, same clock; without -o the name is Save's proposal.
  const ToolRun run = RunInProcess(dir.path(), {"download"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.file("2026-12-18-14-05-09.txt")), dialogBytes);
  EXPECT_NE(run.err.find("2026-12-18-14-05-09.txt: 301 records"), std::string::npos) << run.err;
  // The request and the line settings as the dialog sends them.
  const auto trace = TraceWithout(sim.trace(), "FT_ListDevices");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "FT_SetBaudRate 57600"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "FT_Write 8 SAN-0001"), trace.end());

  // Not replaced without --force; replaced with it.
  const ToolRun again = RunInProcess(dir.path(), {"download"});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("the file exists"), std::string::npos) << again.err;
  EXPECT_EQ(RunInProcess(dir.path(), {"download", "--force"}).code, 0);
}

TEST_F(CliDownload, AMeterLostMidwayKeepsWhatCameAndSaysSo) {
  sim.setLog(MeterLog(200));
  // The header and the first records, then the meter is gone.
  const std::string log = MeterLog(200);
  const std::size_t cut = log.find("\r\n", log.find("\r\n") + 1 + 40 * 20);
  sim.setLoseAfter(static_cast<long>(cut + 2));
  const ToolRun run = RunInProcess(dir.path(), {"download", "-o", "part.txt"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("meter 1 was lost during the download"), std::string::npos) << run.err;
  const std::string bytes = ReadFileBytes(dir.file("part.txt"));
  ASSERT_FALSE(bytes.empty());
  // The header carries the records that came, each stamped.
  std::size_t records = 0;
  for (std::size_t p = 0; (p = bytes.find("\r\n\n", p)) != std::string::npos; ++p) ++records;
  EXPECT_GT(records, 10u);
  EXPECT_LT(records, 200u);
  EXPECT_EQ(bytes.compare(0, 14, "14,5,9,SIMHDR,"), 0);
  EXPECT_EQ(std::stoul(bytes.substr(14)), records);
}

// A meter that never ends a line is stopped at the line limit; what came is kept.
TEST_F(CliDownload, AMeterThatNeverGoesQuietIsStoppedAndSaysWhy) {
  sim.setLog(MeterLog(3));
  sim.set("TAMBERLIN_SIM_NEVER_QUIET", std::string("noeol"));
  const ToolRun run = RunInProcess(dir.path(), {"download", "-o", "day.txt"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("was stopped: the meter sent a line longer than 4096 bytes"), std::string::npos) << run.err;
  const std::string bytes = ReadFileBytes(dir.file("day.txt"));
  EXPECT_EQ(bytes.compare(0, 16, "14,5,9,SIMHDR,3\r"), 0) << bytes;
}

// No header line came: nothing is written, so no empty or headless data file is left.
struct NoLog {
  const char* name;
  std::string answer;
  const char* variable;  // a further simulator setting, or null
  const char* value;
};

void PrintTo(const NoLog& c, std::ostream* os) { *os << c.name; }

class CliNoLog : public CliDownload, public ::testing::WithParamInterface<NoLog> {};

TEST_P(CliNoLog, WritesNothing) {
  sim.setLog(GetParam().answer);
  if (GetParam().variable) sim.set(GetParam().variable, std::string(GetParam().value));
  const ToolRun run = RunTool(dir.path(), {"download", "-o", "day.txt"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("meter 1 did not answer: no log came"), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, CliNoLog,
                         ::testing::Values(NoLog{"SilentMeter", "", nullptr, nullptr},
                                           NoLog{"LostInTheHeaderLine", "SIMHDR,3\r\n", "TAMBERLIN_SIM_LOSE_AFTER",
                                                 "4"},
                                           NoLog{"HeaderLineWithoutItsEnd", "SIMHDR,3", nullptr, nullptr},
                                           NoLog{"NoLineEndEver", "", "TAMBERLIN_SIM_NEVER_QUIET", "noeol"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --driver and TAMBERLIN_DRIVER name the library when the search finds none: a path
// relative to the current folder, as a user types it, or absolute.
TEST_F(CliDownload, TheDriverOptionAndVariableNameTheLibrary) {
  sim.useNoDriver();
  sim.setLog(MeterLog(3));
  std::filesystem::create_directories(dir.file("build/drivers/sim"));
  std::filesystem::copy_file(BuildPath("drivers/sim/libftd2xx.so"), dir.file("build/drivers/sim/libftd2xx.so"));
  const ToolRun given = RunToolAlone(dir.path(), {"meters", "--driver", "build/drivers/sim/libftd2xx.so"});
  EXPECT_EQ(given.code, 0) << given.err;
  EXPECT_EQ(given.out, "1 meter(s) attached:\nMeter COM1\n");
  {
    ScopedEnv variable("TAMBERLIN_DRIVER", dir.file("build/drivers/sim/libftd2xx.so"));
    const ToolRun run = RunToolAlone(dir.path(), {"download", "-o", "day.txt"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(ReadFileBytes(dir.file("day.txt")).find(",SIMHDR,3\r\n"), std::string::npos);
  }
  const ToolRun alone = RunToolAlone(dir.path(), {"meters"});
  EXPECT_EQ(alone.code, 1);
  EXPECT_NE(alone.err.find("could not be loaded; --driver names one"), std::string::npos) << alone.err;
}

TEST_F(CliDownload, MetersAreListedAsTheMeterSelectListListsThem) {
  sim.setMeters(3);
  const ToolRun run = RunTool(dir.path(), {"meters"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "3 meter(s) attached:\nMeter COM1\nMeter COM2\nMeter COM3\n");
}

struct MeterFailure {
  const char* name;
  std::vector<std::string> args;
  bool noDriver;
  int code;
  const char* message;
};

void PrintTo(const MeterFailure& c, std::ostream* os) { *os << c.name; }

class CliMeterFailures : public CliDownload, public ::testing::WithParamInterface<MeterFailure> {};

TEST_P(CliMeterFailures, ExitWithTheReasonAndWriteNothing) {
  if (GetParam().noDriver) sim.useNoDriver();
  sim.setLog(MeterLog(3));
  const ToolRun run =
      GetParam().noDriver ? RunToolAlone(dir.path(), GetParam().args) : RunTool(dir.path(), GetParam().args);
  EXPECT_EQ(run.code, GetParam().code);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliMeterFailures,
    ::testing::Values(MeterFailure{"MeterNotAttached",
                                   {"download", "--meter", "2", "-o", "x.txt"},
                                   false,
                                   1,
                                   "meter 2 cannot be opened: no such meter is attached"},
                      MeterFailure{"NoDriverLibrary", {"meters"}, true, 1, "libftd2xx.so) could not be loaded"},
                      MeterFailure{"NoDriverForDownload", {"download", "-o", "x.txt"}, true, 1, "could not be loaded"},
                      MeterFailure{"NamedDriverMissing",
                                   {"download", "-o", "x.txt", "--driver", "gone/libftd2xx.so"},
                                   false,
                                   1,
                                   "the meter driver library gone/libftd2xx.so could not be loaded: No such file"},
                      MeterFailure{"NamedDriverNoLibrary",
                                   {"meters", "--driver", "/dev/null"},
                                   false,
                                   1,
                                   "the meter driver library /dev/null could not be loaded: not a driver library"},
                      MeterFailure{"MeterNumberOutOfRange", {"download", "--meter", "66"}, false, 2, "--meter"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
