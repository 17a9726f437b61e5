// The download on the real dialog (modeless, offscreen): progress bar, buttons and
// timer as the user sees them, and one whole download through the simulated meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/logger_app.h"
#include "platform/testing/testing.h"
#include "tests/logdata/fake_meter.h"
#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

class DownloadDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxTestSetCurrentTime(LocalTimeOfDay(14, 5, 9));
    dlg = std::make_unique<CLoggerDlg>();
    ASSERT_TRUE(dlg->Create(IDD_MAIN));
    boxes.calls.clear();
  }
  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    AfxTestProcessEvents();
    dlg.reset();
    AfxTestSetCurrentTime(std::nullopt);
    g_connected = 0;
    g_commandBusy = 0;
  }
  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }
  int ProgressMax() const {
    int lower = -1, upper = -1;
    AfxTestProgressRange(Item(IDC_PROGRESS), lower, upper);
    EXPECT_EQ(lower, 0);
    return upper;
  }
  // Columns of the (blue) chunk along the progress bar's middle row, as the screen
  // shows it (a fresh rendering would not show a missed repaint).
  int DrawnLength() const {
    int width = 0, height = 0;
    const std::vector<COLORREF> pixels = AfxTestGrabScreen(Item(IDC_PROGRESS), width, height);
    int length = 0;
    while (length < width && IsChunk(pixels[static_cast<size_t>(height / 2 * width + length)])) ++length;
    return length;
  }
  static bool IsChunk(COLORREF c) { return GetBValue(c) > GetRValue(c) + 0x40; }
  // The share of the bar's width that its position is of its maximum, in whole columns.
  int LengthForPosition() const {
    CRect r;
    Item(IDC_PROGRESS)->GetClientRect(&r);
    return static_cast<int>(std::int64_t{dlg->m_progress.GetPos()} * r.Width() / ProgressMax());
  }
  ::testing::AssertionResult BarShowsItsPosition() const {
    const int drawn = DrawnLength();
    if (drawn != LengthForPosition())
      return ::testing::AssertionFailure() << "the screen shows " << drawn << " columns for position "
                                           << dlg->m_progress.GetPos() << " of " << ProgressMax();
    return ::testing::AssertionSuccess();
  }
  bool Timer0Runs() const {
    const auto timers = AfxTestRunningTimers(dlg.get());
    return std::find(timers.begin(), timers.end(), UINT_PTR{0}) != timers.end();
  }

  ScopedConfigHome home;
  ScopedSimEnv sim;
  MessageBoxRecorder boxes;
  CLoggerApp app;
  std::unique_ptr<CLoggerDlg> dlg;
};

TEST_F(DownloadDialog, ProgressFollowsTheAnnouncedCountThenTheRecords) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  EXPECT_EQ(ProgressMax(), 100);
  EXPECT_TRUE(Timer0Runs());
  EXPECT_TRUE(Item(IDOK)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());

  Tick(*dlg, "F,2\r\n");
  EXPECT_EQ(ProgressMax(), 32);
  EXPECT_EQ(dlg->m_progress.GetPos(), 0);
  EXPECT_FALSE(Item(IDC_SAVE)->IsWindowEnabled());
  EXPECT_FALSE(Item(IDC_OPEN)->IsWindowEnabled());

  Tick(*dlg, Records(2));
  EXPECT_EQ(ProgressMax(), 32);
  EXPECT_EQ(dlg->m_progress.GetPos(), 2);
  Tick(*dlg, Records(3));  // more than announced: the maximum follows the records
  EXPECT_EQ(ProgressMax(), 35);
  EXPECT_EQ(dlg->m_progress.GetPos(), 5);

  IdleOut(*dlg);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Download complete!"});
  EXPECT_EQ(boxes.calls[0].owner, dlg->GetSafeHwnd());
  EXPECT_FALSE(Timer0Runs());
  EXPECT_EQ(ProgressMax(), 100);
  EXPECT_EQ(dlg->m_progress.GetPos(), 0);
  EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_OPEN)->IsWindowEnabled());
}

TEST_F(DownloadDialog, ProgressMaximumIsTheCountAnd30InTheFullRange) {
  const struct {
    const char* header;
    int maximum;
  } cases[] = {
      {"F,0\r\n", 30},         {"F,65505\r\n", 65535},  // the largest that 16 bits held
      {"F,65506\r\n", 65536},                           // wrapped to 0 in 16 bits
      {"F,65520\r\n", 65550},                           // a full meter: 14 in 16 bits
      {"F,-1\r\n", 29},                                 // counts are unsigned 32-bit: as before
      {"F,-100\r\n", INT_MAX},                          // past the signed range: the bar's largest maximum
  };
  FakeMeter::attach(*dlg);
  for (const auto& c : cases) {
    dlg->OnDownloadData();
    Tick(*dlg, c.header);
    EXPECT_EQ(ProgressMax(), c.maximum) << c.header;
    EXPECT_EQ(dlg->m_progress.GetPos(), 0) << c.header;
  }
}

TEST_F(DownloadDialog, ProgressBarShowsEveryStepToThePixel) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  Tick(*dlg, "F,90\r\n");
  AfxTestProcessEvents();
  // One record a tick: each step is narrower than the style's chunk.
  for (std::uint32_t i = 0; i < 70; ++i) {
    Tick(*dlg, Records(1, i));
    AfxTestProcessEvents();
    EXPECT_TRUE(BarShowsItsPosition()) << "after record " << i + 1;
  }
  EXPECT_EQ(DrawnLength(), 85);  // 70 of 120 on 146 columns
}

TEST_F(DownloadDialog, ProgressBarStandsAtTheLastRecordWhileDownloadCompleteIsOpen) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  Tick(*dlg, "F,42\r\n");
  for (std::uint32_t i = 0; i < 42; ++i) {
    Tick(*dlg, Records(1, i));
    AfxTestProcessEvents();
  }
  // The real box, looked at from inside its own message loop.
  AfxTestSetMessageBoxHandler({});
  std::optional<::testing::AssertionResult> shown;
  int drawn = -1;
  AfxTestPostTask([&]() {
    shown = BarShowsItsPosition();
    drawn = DrawnLength();
    AfxTestDismissMessageBox();
  });
  IdleOut(*dlg);
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(*shown);
  EXPECT_EQ(drawn, 85);  // 42 of 72 on 146 columns
  EXPECT_FALSE(dlg->m_downloading);
  EXPECT_EQ(dlg->m_progress.GetPos(), 0);  // after the box
}

TEST_F(DownloadDialog, FullMeterProgressKeepsItsWholeRangeToTheEnd) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  Tick(*dlg, "F,65520\r\n");
  EXPECT_EQ(ProgressMax(), 65550);
  for (const std::uint32_t upTo : {8u, 32760u, 65520u}) {
    Tick(*dlg, Records(upTo - dlg->m_writeIndex, dlg->m_writeIndex));
    Drain(*dlg);
    AfxTestProcessEvents();
    ASSERT_EQ(dlg->m_writeIndex, upTo);
    EXPECT_EQ(ProgressMax(), 65550);
    EXPECT_TRUE(BarShowsItsPosition()) << upTo << " records";
  }
}

TEST_F(DownloadDialog, SaveAndOpenComeBackAfterADownloadWithoutHeader) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  IdleOut(*dlg);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"No log arrived: the meter did not answer."});
  EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_OPEN)->IsWindowEnabled());
}

// The data file for a log of the given records received at 14:05:09, computed from
// clock seconds rather than by stepping a stamp.
std::string ExpectedFile(const std::string& header, const std::vector<std::string>& records) {
  const long n = static_cast<long>(records.size());
  const long received = 14 * 3600 + 5 * 60 + 9;
  // Whole minutes of the span come off the minute, an odd half minute moves only the second.
  long start = received - (n / 2) * 60;
  long startSecond = (n % 2) ? (9 + 30) % 60 : 9;
  start = start - start % 60 + startSecond;
  std::string out = "14,5,9," + header + "," + std::to_string(n) + "\r\n";
  const long day = 24 * 3600;
  long startDay = start < 0 ? -((-start + day - 1) / day) : start / day;
  for (long k = 1; k <= n; ++k) {
    const long t = start + 30 * k;
    const long d = (t < 0 ? -((-t + day - 1) / day) : t / day) - startDay + 1;
    const long s = ((t % day) + day) % day;
    out += "\n" + records[static_cast<std::size_t>(k - 1)] + "  D" + std::to_string(d) + " " +
           std::to_string(s / 3600) + ":" + std::to_string(s / 60 % 60) + ":" + std::to_string(s % 60) + "\r\n";
  }
  return out;
}

TEST_F(DownloadDialog, WholeDownloadThroughTheSimulatedMeterSavesTheDataFile) {
  std::vector<std::string> records;
  std::string log = "SIMHDR,301\r\n";
  for (int i = 0; i < 301; ++i) {
    records.push_back(std::to_string(420 + i) + "," + std::to_string(-15 + i % 40) + "," + std::to_string(300 + i % 7) +
                      ",9,");
    log += records.back() + "\r\n";
  }
  sim.setLog(log);
  dlg->RefreshMeterList();
  AfxTestSelectListItem(&dlg->m_meterList, 1);
  AfxTestClick(Item(IDC_CONNECT));
  ASSERT_EQ(g_connected, 1);
  boxes.calls.clear();
  sim.clearTrace();

  AfxTestClick(Item(IDC_DOWNLOAD));
  ASSERT_TRUE(dlg->m_downloading);
  const auto sent = TraceWithout(sim.trace(), "FT_ListDevices");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "FT_Purge 1");
  EXPECT_EQ(sent[1], "FT_Write 8 SAN-0001");
  // The ticks are run here rather than waited for.
  for (int i = 0; i < 1000 && boxes.calls.empty(); ++i) dlg->pollDownload();
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Download complete!"});

  EXPECT_EQ(dlg->m_recordCount, 301u);
  EXPECT_EQ(dlg->m_co2[300], 720);
  EXPECT_EQ(dlg->m_tempF10[0], CLoggerDlg::toFahrenheit10(-15));
  const std::string expected = ExpectedFile("SIMHDR", records);
  EXPECT_EQ(dlg->m_saveText.str(), expected);

  ScopedTempDir dir;
  FileDialogScript files;
  files.push(dir.file("day.txt"));
  AfxTestClick(Item(IDC_SAVE));
  ASSERT_EQ(files.calls.size(), 1u);
  EXPECT_EQ(ReadFileBytes(dir.file("day.txt")), expected);
  CString caption;
  dlg->GetWindowText(caption);
  EXPECT_EQ(caption.str(), dir.file("day.txt"));

  // Open of the saved file gives the same samples back.
  const std::int32_t co2 = dlg->m_co2[150], temp = dlg->m_tempF10[150], rh = dlg->m_rh10[150];
  dlg->clearSamples();
  files.push(dir.file("day.txt"));
  AfxTestClick(Item(IDC_OPEN));
  EXPECT_EQ(dlg->m_recordCount, 301u);
  EXPECT_EQ(dlg->m_co2[150], co2);
  EXPECT_EQ(dlg->m_tempF10[150], temp);
  EXPECT_EQ(dlg->m_rh10[150], rh);
  EXPECT_EQ(dlg->m_saveText.str(), expected);
}

// A simulated meter that never goes quiet: the download ends at the time limit (or,
// for a meter that never ends a line, at the line limit) and says so.
TEST_F(DownloadDialog, ANeverQuietSimulatedMeterEndsAtTheLimitWithItsMessage) {
  sim.setLog("SIMHDR,2\r\n450,235,456,\r\n451,236,457,\r\n");
  sim.set("TAMBERLIN_SIM_TRACE", std::nullopt);  // some ten thousand ticks
  struct Case {
    const char* setting;
    std::string message;
  };
  for (const Case& c : {Case{"records",
                             "Download stopped: the meter kept sending for more than twice the time its announced "
                             "records take on the line, and 60 seconds more.\n"},
                        Case{"noeol",
                             "Download stopped: the meter sent a line longer than 4096 bytes.\n2 of 2 "
                             "records received."}}) {
    sim.set("TAMBERLIN_SIM_NEVER_QUIET", std::string(c.setting));
    dlg->RefreshMeterList();
    AfxTestSelectListItem(&dlg->m_meterList, 1);
    AfxTestClick(Item(IDC_CONNECT));
    ASSERT_EQ(g_connected, 1);
    boxes.calls.clear();
    AfxTestClick(Item(IDC_DOWNLOAD));
    ASSERT_TRUE(dlg->m_downloading);
    for (int i = 0; i < 20000 && boxes.calls.empty(); ++i) dlg->pollDownload();
    ASSERT_FALSE(boxes.calls.empty()) << c.setting;
    EXPECT_EQ(boxes.calls[0].text.str().substr(0, c.message.size()), c.message) << c.setting;
    EXPECT_EQ(boxes.calls[0].caption, "Download Data");
    EXPECT_FALSE(dlg->m_downloading);
    EXPECT_FALSE(Timer0Runs());
    EXPECT_TRUE(Item(IDC_SAVE)->IsWindowEnabled());
    EXPECT_LE(dlg->m_rawLog.GetLength(), static_cast<int>(kDownloadByteLimit));
    EXPECT_EQ(dlg->m_co2[1], 451);
  }
}

std::vector<COLORREF> Surface(const CPlotCanvas& canvas) {
  const SIZE size = canvas.GetSurfaceSize();
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) pixels.push_back(canvas.GetSurfacePixel(x, y));
  return pixels;
}

TEST_F(DownloadDialog, CancelledOpenKeepsTheDrawnLogAndItsSamples) {
  FakeMeter::attach(*dlg);
  dlg->OnDownloadData();
  Tick(*dlg, "F,4\r\n" + Records(4));
  IdleOut(*dlg);
  const std::vector<COLORREF> drawn = Surface(dlg->m_canvas);
  ASSERT_FALSE(drawn.empty());
  const int co2 = dlg->m_co2[3];
  ASSERT_NE(co2, 0);

  FileDialogScript files;
  files.push(std::nullopt);
  AfxTestClick(Item(IDC_OPEN));
  ASSERT_EQ(files.calls.size(), 1u);
  EXPECT_EQ(dlg->m_co2[3], co2);
  EXPECT_EQ(Surface(dlg->m_canvas), drawn);

  // An opened file is drawn: the chart changes.
  ScopedTempDir dir;
  WriteFileBytes(dir.file("other.txt"), "14,5,9,F,1\r\n\n2000,-100,900,\r\n");
  files.push(dir.file("other.txt"));
  AfxTestClick(Item(IDC_OPEN));
  EXPECT_EQ(dlg->m_co2[3], 0);
  EXPECT_NE(Surface(dlg->m_canvas), drawn);
}

}  // namespace
