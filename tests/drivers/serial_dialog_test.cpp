// The real dialog (offscreen) over the serial driver and a pty meter: Connect with
// the meter's settings, a whole download, and a meter that hangs up mid-download.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/logger_app.h"
#include "platform/testing/testing.h"
#include "tests/drivers/serial_support.h"
#include "tests/support/seams.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

using serial_test::PtyMeter;
using serial_test::ScopedEnv;
using serial_test::SerialLib;

namespace {

// A small log whose records are easy to check: CO2 500 + k, temperature k - 5 tenths
// of °C, RH 400 + k, and a fourth field the tool carries along.
struct Log {
  std::string bytes;
  std::vector<std::string> records;
};
Log MakeLog(int count) {
  Log log;
  log.bytes = "TAMB-E2E," + std::to_string(count) + "\r\n";
  for (int k = 0; k < count; ++k) {
    log.records.push_back(std::to_string(500 + k) + "," + std::to_string(k - 5) + "," + std::to_string(400 + k) +
                          ",7,");
    log.bytes += log.records.back() + "\r\n";
  }
  return log;
}

class SerialDialog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.complete()) << dlerror(); }
  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    AfxTestProcessEvents();
    dlg.reset();
    g_connected = 0;
    g_commandBusy = 0;
  }
  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }

  // Starts the dialog on the meter's terminal, chooses "Meter COM1" and connects.
  void StartAndConnect(const PtyMeter& meter) {
    devices.emplace("TAMBERLIN_SERIAL_DEVICES", meter.path().c_str());
    dlg = std::make_unique<CLoggerDlg>();
    ASSERT_TRUE(dlg->Create(IDD_MAIN));
    ASSERT_NE(dlg->m_hDriver, nullptr);
    dlg->RefreshMeterList();
    ASSERT_EQ(dlg->m_meterList.GetCount(), 2);
    AfxTestSelectListItem(&dlg->m_meterList, 1);
    EXPECT_EQ(dlg->m_deviceText.str(), "Meter COM1");
    AfxTestClick(Item(IDC_CONNECT));
    ASSERT_EQ(g_connected, 1);
    EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
    boxes.calls.clear();
  }

  // Runs timer 0's ticks as the window would, but waits for the meter's bytes before
  // each tick instead of for 100 ms, until the tool has taken `records` records or
  // the meter is gone; then ticks the download out by the idle rule, whose box says
  // how it ended.
  void DownloadUntil(std::uint32_t records, const std::string& end = "Download complete!") {
    AfxTestClick(Item(IDC_DOWNLOAD));
    ASSERT_TRUE(dlg->m_downloading);
    for (int round = 0; round < 20000 && g_connected && dlg->m_recordCount < records; ++round) {
      std::uint32_t waiting = 0;
      if (lib.FT_GetQueueStatus(dlg->m_ftHandle, &waiting) == FT_OK && waiting == 0) {
        usleep(2000);
        continue;
      }
      dlg->pollDownload();
    }
    for (int i = 0; i < 100 && boxes.calls.empty(); ++i) dlg->pollDownload();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{end});
  }

  ScopedConfigHome home;
  ScopedEnv driver{"LD_LIBRARY_PATH", BuildPath("lib/tamberlin").c_str()};
  std::optional<ScopedEnv> devices;
  SerialLib lib;  // the same library the dialog loads, to watch its queue
  MessageBoxRecorder boxes;
  CLoggerApp app;
  std::unique_ptr<CLoggerDlg> dlg;
};

TEST_F(SerialDialog, ConnectSetsTheMeterLineAndADownloadTakesTheWholeLog) {
  ScopedTempDir dir;
  const Log log = MakeLog(120);
  WriteFileBytes(dir.file("meter.log"), log.bytes);
  PtyMeter meter({"--fast", "--log", dir.file("meter.log")});
  // A look at the terminal's settings, opened before the driver makes it exclusive.
  int watch = open(meter.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  StartAndConnect(meter);
  termios t{};
  ASSERT_EQ(tcgetattr(watch, &t), 0);
  close(watch);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

  DownloadUntil(120);
  EXPECT_EQ(g_connected, 1);
  EXPECT_EQ(dlg->m_expectedCount, 120u);
  EXPECT_EQ(dlg->m_recordCount, 120u);
  EXPECT_EQ(dlg->m_co2[0], 500);
  EXPECT_EQ(dlg->m_co2[119], 619);
  EXPECT_EQ(dlg->m_tempF10[0], CLoggerDlg::toFahrenheit10(-5));
  EXPECT_EQ(dlg->m_rh10[119], 519);
  for (const std::string& record : log.records)
    EXPECT_NE(dlg->m_saveText.str().find("\n" + record + "  D"), std::string::npos) << record;
  EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());
}

TEST_F(SerialDialog, AMeterHangingUpMidDownloadIsClosedAndTheReceivedPartKept) {
  ScopedTempDir dir;
  const Log log = MakeLog(200);
  WriteFileBytes(dir.file("meter.log"), log.bytes);
  // The header and 40 whole records, then half of the 41st.
  const std::size_t cut = log.bytes.find(log.records[40]) + 3;
  PtyMeter meter({"--fast", "--log", dir.file("meter.log"), "--hangup-after", std::to_string(cut)});
  StartAndConnect(meter);
  const FT_HANDLE handle = dlg->m_ftHandle;

  DownloadUntil(200, "Download incomplete!\nThe meter was lost: 40 of 200 records received.");
  EXPECT_EQ(g_connected, 0);
  std::uint32_t waiting = 0;
  EXPECT_EQ(lib.FT_GetQueueStatus(handle, &waiting), FT_INVALID_HANDLE);  // the tool closed it
  EXPECT_EQ(dlg->m_expectedCount, 200u);
  EXPECT_EQ(dlg->m_recordCount, 40u);
  EXPECT_EQ(dlg->m_co2[39], 539);
  for (int k = 0; k < 40; ++k)
    EXPECT_NE(dlg->m_saveText.str().find("\n" + log.records[k] + "  D"), std::string::npos) << k;
  EXPECT_EQ(dlg->m_saveText.str().find(log.records[41]), std::string::npos);
  EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_OPEN)->IsWindowEnabled());
}

}  // namespace
