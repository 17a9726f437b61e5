// The fuzz targets' shared pieces: the windowless dialog made fresh per input, the user's stand-ins.
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>

#include "platform/testing/testing.h"

namespace fuzz {
namespace {

alignas(CLoggerDlg) unsigned char g_storage[sizeof(CLoggerDlg)];
CLoggerDlg* g_dialog = nullptr;
std::vector<std::string> g_boxTexts;

}  // namespace

CLoggerDlg& FreshDialog() {
  if (g_dialog) g_dialog->~CLoggerDlg();
  g_boxTexts.clear();
  g_connected = 0;
  g_commandBusy = 0;
  g_dialog = new (g_storage) CLoggerDlg;
  return *g_dialog;
}

const std::vector<std::string>& MessageBoxTexts() { return g_boxTexts; }

const std::string& TempDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamberlin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
    return pattern;
  }();
  return dir;
}

void Init(int* argc, char*** argv) {
  // The dialog never gets a window here; the layer still wants its process set up.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string config = TempDir() + "/config";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  AfxTestInit(*argc, *argv);
  // A fixed clock: the download stamps its header with it, and a finding must replay.
  AfxTestSetCurrentTime(std::time_t{1766066709});
  AfxTestSetMessageBoxHandler([](const AfxMessageBoxCall& call) {
    g_boxTexts.push_back(call.text.str());
    return static_cast<int>(IDOK);
  });
  static std::string dir = TempDir();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

bool LongLogs() {
  static const bool on = std::getenv("FUZZ_LONG_LOGS") != nullptr;
  return on;
}

std::string RepeatRecords(const std::string& input) {
  const size_t header = input.find("\r\n");
  if (header == std::string::npos) return input;
  const std::string body = input.substr(header + 2);
  size_t lines = 0;
  for (size_t p = body.find("\r\n"); p != std::string::npos; p = body.find("\r\n", p + 1)) ++lines;
  if (lines == 0) return input;
  std::string out = input;
  for (size_t total = lines; total <= kSampleCapacity + 16; total += lines) out += body;
  return out;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::fflush(stderr);
  abort();
}

}  // namespace fuzz
