// `cmake --install` into a staging folder: the program, its help, the desktop entry,
// the icons, the udev rule, the pty meter and the serial driver where the tool looks.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/drivers/serial_support.h"

namespace {

class StagedInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage = new ScopedTempDir;
    const std::string command = std::string("\"") + TAMBERLIN_CMAKE_COMMAND + "\" --install \"" + BuildPath("") +
                                "\" --prefix \"" + stage->path() + "\" >/dev/null";
    // The install rewrites the build tree's list of installed files, which the user's
    // own install left there for uninstalling: it is put back at once. The lock keeps
    // the suite's test processes from taking each other's list for the user's.
    const int lock = open(BuildPath("install_manifest.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    const std::string manifest = ReadFileBytes(BuildPath("install_manifest.txt"));
    status = std::system(command.c_str());
    if (manifest.empty())
      std::remove(BuildPath("install_manifest.txt").c_str());
    else
      WriteFileBytes(BuildPath("install_manifest.txt"), manifest);
    if (lock >= 0) close(lock);
  }
  static void TearDownTestSuite() {
    delete stage;
    stage = nullptr;
  }
  void SetUp() override { ASSERT_EQ(status, 0) << "cmake --install failed"; }
  static std::string At(const std::string& relative) { return stage->path() + "/" + relative; }
  static inline ScopedTempDir* stage = nullptr;
  static inline int status = -1;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST_F(StagedInstall, LaysOutProgramHelpAndPtyMeter) {
  EXPECT_TRUE(IsExecutableFile(At("bin/tamberlin")));
  EXPECT_TRUE(IsExecutableFile(At("bin/tamberlin-pty-meter")));
  EXPECT_EQ(ReadFileBytes(At("bin/tamberlin.HLP")),
            ReadFileBytes(std::string(TAMBERLIN_SOURCE_DIR) + "/docs/tamberlin.HLP"));
}

TEST_F(StagedInstall, PutsTheSerialDriverWhereTheProgramFindsItLast) {
  // <exe dir>/../lib/tamberlin: after every system folder, so a vendor library wins.
  void* dl = dlopen(At("lib/tamberlin/libftd2xx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dl, nullptr) << dlerror();
#define STAGED_RESOLVES(name, params) EXPECT_NE(dlsym(dl, #name), nullptr) << #name;
  TAMBERLIN_D2XX_OPERATIONS(STAGED_RESOLVES)
#undef STAGED_RESOLVES
  dlclose(dl);
}

TEST_F(StagedInstall, DesktopEntryNamesTheProgramAndItsIcon) {
  std::istringstream in(ReadFileBytes(At("share/applications/tamberlin.desktop")));
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, "[Desktop Entry]");
  std::map<std::string, std::string> keys;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << "not a key: " << line;
    EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "twice: " << line;
  }
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Exec"], "tamberlin");
  EXPECT_EQ(keys["Icon"], "tamberlin");
  EXPECT_EQ(keys["Terminal"], "false");
  EXPECT_FALSE(keys["Name"].empty());
  EXPECT_EQ(keys["Categories"].back(), ';');
  // The freedesktop validator, where it is installed (desktop-file-utils).
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
    const std::string validate = "desktop-file-validate \"" + At("share/applications/tamberlin.desktop") + "\"";
    EXPECT_EQ(std::system(validate.c_str()), 0);
  }
}

TEST_F(StagedInstall, IconsSitInTheHicolorThemeAtTheirSizes) {
  EXPECT_NE(ReadFileBytes(At("share/icons/hicolor/scalable/apps/tamberlin.svg")).find("<svg"), std::string::npos);
  for (unsigned size : {32u, 48u, 64u, 128u}) {
    const std::string s = std::to_string(size);
    const std::string png = ReadFileBytes(At("share/icons/hicolor/" + s + "x" + s + "/apps/tamberlin.png"));
    ASSERT_GE(png.size(), 24u) << s;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << s;
    auto be32 = [&](std::size_t at) {
      return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
             (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
             (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) |
             unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), size) << "width of " << s;
    EXPECT_EQ(be32(20), size) << "height of " << s;
  }
}

TEST_F(StagedInstall, UdevRuleGivesTheSeatAccessKeepsModemManagerOffAndLowersLatency) {
  const std::string rules = ReadFileBytes(At("lib/udev/rules.d/70-tamberlin-ftdi.rules"));
  // The meter's bridge only: its USB ids and product string, on the tty and the USB device.
  EXPECT_NE(rules.find("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                       "ATTRS{product}==\"FT232R USB UART\", ENV{TAMBERLIN_METER}=\"1\", TAG+=\"uaccess\", "
                       "ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
            std::string::npos);
  EXPECT_NE(rules.find("ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", ATTR{product}==\"FT232R USB UART\", "
                       "TAG+=\"uaccess\""),
            std::string::npos);
  EXPECT_NE(rules.find("ENV{TAMBERLIN_METER}==\"1\", DRIVERS==\"ftdi_sio\", ATTR{device/latency_timer}=\"1\""),
            std::string::npos);
}

}  // namespace
