// The chart in the live main dialog: the canvas over the chart area, the time stamp
// detail under the mouse, the Time control's arrows, and the scale buttons stopping
// the download poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/chart/chart_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace {

class ChartDialogTest : public LoggerDialogTest {
 protected:
  void SetUp() override { Start(); }

  // Samples 0 … n−1 with values that name their index.
  void Fill(std::uint32_t n, int dlHour, int dlMinute) {
    dlg->m_recordCount = n;
    dlg->m_dlHour = dlHour;
    dlg->m_dlMinute = dlMinute;
    for (std::uint32_t k = 0; k < n; ++k) {
      dlg->m_co2[k] = static_cast<std::int32_t>(400 + k);
      dlg->m_tempF10[k] = 720;
      dlg->m_rh10[k] = 455;
    }
    dlg->RedrawChart();  // computes the time base the detail uses
  }

  std::vector<std::string> DetailLines() {
    std::vector<std::string> lines;
    const int count = dlg->m_detailList.GetCount();
    for (int i = 0; i < count; ++i) {
      CString text;
      dlg->m_detailList.GetText(i, text);
      lines.emplace_back(text.GetString());
    }
    return lines;
  }

  // The screen point of chart column col (0 = left axis) at canvas row y.
  POINT ColumnPoint(int col, int y = 300) {
    CRect frame;
    Item(IDC_PLOT_FRAME)->GetWindowRect(&frame);
    return POINT{frame.left + 92 + col, frame.top + 2 + y};
  }
};

}  // namespace

TEST_F(ChartDialogTest, CanvasLiesInsideTheChartGroupBoxAndShowsTheEmptyFrame) {
  CRect frame, canvas;
  Item(IDC_PLOT_FRAME)->GetWindowRect(&frame);
  dlg->m_canvas.GetWindowRect(&canvas);
  EXPECT_EQ(canvas.left, frame.left);
  EXPECT_EQ(canvas.top, frame.top);
  EXPECT_EQ(canvas.Width(), frame.Width());
  EXPECT_EQ(canvas.Height(), frame.Height());
  ASSERT_TRUE(dlg->m_canvas.HasSurface());
  EXPECT_EQ(dlg->m_canvas.GetSurfacePixel(90, 300), charttest::kWhite);   // left axis
  EXPECT_EQ(dlg->m_canvas.GetSurfacePixel(810, 615), charttest::kWhite);  // RH band corner
}

TEST_F(ChartDialogTest, MouseOverThePageZeroChartListsTheSampleAndTheColumnsTime) {
  Fill(1000, 16, 20);  // 8 h 20 min of samples: start 8:00
  AfxTestMouseMove(&dlg->m_canvas, ColumnPoint(75));
  EXPECT_EQ(DetailLines(),
            (std::vector<std::string>{"CO2= 475 PPM", "Temperature=72.0 F", "RH=45.5 %", "Time: 8:37:30"}));
}

TEST_F(ChartDialogTest, PageOneLookupInCelsius) {
  Fill(1000, 16, 30);  // start 8:10, shift 20 columns
  dlg->m_page = 1;
  dlg->m_fahrenheit = false;
  dlg->ShowTimeStampDetail(ColumnPoint(0));
  EXPECT_EQ(DetailLines(),
            (std::vector<std::string>{"CO2= 740 PPM", "Temperature=22.2 C", "RH=45.5 %", "Time: 11:0:0"}));
}

TEST_F(ChartDialogTest, ColumnsBeyondTheSamplesShowTheEndSamplesWithTheColumnsTime) {
  Fill(100, 0, 50);  // start 0:00
  dlg->ShowTimeStampDetail(ColumnPoint(300));
  EXPECT_EQ(DetailLines()[0], "CO2= 499 PPM");
  EXPECT_EQ(DetailLines()[3], "Time: 2:30:0");

  Fill(1000, 16, 40);  // start 8:20, shift 40
  dlg->ShowTimeStampDetail(ColumnPoint(39));
  EXPECT_EQ(DetailLines()[0], "CO2= 400 PPM");  // left of the first sample: sample 0
  dlg->ShowTimeStampDetail(ColumnPoint(41));
  EXPECT_EQ(DetailLines()[0], "CO2= 401 PPM");
}

TEST_F(ChartDialogTest, ColumnsOutsideTheAxesLeaveTheListAsItWas) {
  Fill(1000, 16, 20);
  dlg->ShowTimeStampDetail(ColumnPoint(720));
  const std::vector<std::string> shown = DetailLines();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "CO2= 1120 PPM");
  dlg->ShowTimeStampDetail(ColumnPoint(-1));
  EXPECT_EQ(DetailLines(), shown);
  dlg->ShowTimeStampDetail(ColumnPoint(721));
  EXPECT_EQ(DetailLines(), shown);
  // A mouse move over the group box's left edge, left of the axis, is passed on too.
  CRect frame;
  Item(IDC_PLOT_FRAME)->GetWindowRect(&frame);
  AfxTestMouseMove(&dlg->m_canvas, POINT{frame.left + 10, frame.top + 10});
  EXPECT_EQ(DetailLines(), shown);
}

TEST_F(ChartDialogTest, NoSamplesHeldListsNothing) {
  dlg->ShowTimeStampDetail(ColumnPoint(75));
  EXPECT_TRUE(DetailLines().empty());
}

TEST_F(ChartDialogTest, TimeArrowsPageEarlierAndLater) {
  Fill(1000, 16, 20);
  CWnd* spin = Item(IDC_TIME_SPIN);
  AfxTestSpinArrow(spin, false);  // right arrow: one page later
  EXPECT_EQ(dlg->m_page, 1u);
  AfxTestSpinArrow(spin, false);
  AfxTestSpinArrow(spin, false);
  EXPECT_EQ(dlg->m_page, 2u);
  AfxTestSpinArrow(spin, true);  // left arrow: one page earlier
  EXPECT_EQ(dlg->m_page, 1u);
}

TEST_F(ChartDialogTest, ScaleButtonsStopTheDownloadPollUnitButtonsDoNot) {
  dlg->SetTimer(0, 100);
  dlg->OnCelsius();
  auto timers = AfxTestRunningTimers(dlg.get());
  EXPECT_NE(std::find(timers.begin(), timers.end(), UINT_PTR{0}), timers.end());
  dlg->OnCo2ScaleUp();
  timers = AfxTestRunningTimers(dlg.get());
  EXPECT_EQ(std::find(timers.begin(), timers.end(), UINT_PTR{0}), timers.end());
  EXPECT_EQ(dlg->m_co2Scale, 5u);
}

TEST_F(ChartDialogTest, ChartLeftOfScreenZeroStillMapsColumns) {
  Fill(1000, 16, 20);  // start 8:00
  CRect window;
  dlg->GetWindowRect(&window);
  dlg->MoveWindow(-400, window.top, window.Width(), window.Height());
  CRect frame;
  Item(IDC_PLOT_FRAME)->GetWindowRect(&frame);
  ASSERT_LT(frame.left, 0);
  ASSERT_GT(frame.left + 92 + 300, 0);  // the column lies right of screen x = 0
  AfxTestMouseMove(&dlg->m_canvas, ColumnPoint(300));
  ASSERT_EQ(DetailLines().size(), 4u);
  EXPECT_EQ(DetailLines()[0], "CO2= 700 PPM");
  EXPECT_EQ(DetailLines()[3], "Time: 10:30:0");
}

TEST_F(ChartDialogTest, FullRedrawCostsOneRepaintOfTheCanvas) {
  Fill(1000, 16, 20);
  AfxTestProcessEvents();
  const int before = AfxTestPaintCount(&dlg->m_canvas);
  dlg->RedrawChart();
  dlg->m_canvas.UpdateWindow();
  AfxTestProcessEvents();
  EXPECT_EQ(AfxTestPaintCount(&dlg->m_canvas), before + 1);
}
