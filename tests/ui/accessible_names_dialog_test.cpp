// What a screen reader is told about the live main dialog, read back through Qt's
// accessibility interface: every control's name, and the chart's description of the
// page it shows.
#include <set>
#include <string>

#include "ui_fixture.h"

namespace {

using AccessibleNames = LoggerDialogTest;

struct Named {
  int id;
  LONG child;
  const char* name;
};

const Named kNames[] = {
    {IDC_DEVICE_EDIT, 0, "Chosen meter"},
    {IDC_DOWNLOAD, 0, "Download Data"},
    {IDOK, 0, "Exit"},
    {IDC_CONNECT, 0, "Connect"},
    {IDC_DETAIL_LIST, 0, "Time stamp detail"},
    {IDC_CO2_UP, 0, "CO2 scale up"},
    {IDC_CO2_DOWN, 0, "CO2 scale down"},
    {IDC_SAVE, 0, "Save data file"},
    {IDC_OPEN, 0, "Open data file"},
    {IDC_METER_LIST, 0, "Attached meters"},
    {IDC_RHT_UP, 0, "RH and temperature scale up"},
    {IDC_RHT_DOWN, 0, "RH and temperature scale down"},
    {IDC_CELSIUS, 0, "Temperature in Celsius"},
    {IDC_FAHRENHEIT, 0, "Temperature in Fahrenheit"},
    {IDC_PROGRESS, 0, "Download progress"},
    {IDC_TIME_SPIN, 0, "Time"},
    {IDC_TIME_SPIN, 1, "Earlier"},  // the left arrow pages one page earlier
    {IDC_TIME_SPIN, 2, "Later"},
    {IDC_CANVAS, 0, "Chart"},
};

TEST_F(AccessibleNames, EveryControlIsNamedForWhatItDoes) {
  Start();
  for (const Named& want : kNames) {
    SCOPED_TRACE(want.name);
    const AfxAccessibleText got = AfxTestAccessibleText(Item(want.id), want.child);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.name, want.name);
  }
  // Nothing visible changes: the scale buttons still show their signs.
  EXPECT_EQ(TextOf(Item(IDC_CO2_UP)), "+");
  EXPECT_EQ(TextOf(Item(IDC_RHT_DOWN)), "-");
  EXPECT_EQ(TextOf(Item(IDC_CELSIUS)), "Cel.");
}

TEST_F(AccessibleNames, NoTwoControlsSoundAlike) {
  Start();
  // Every window but the group boxes and the static label, which only frame and
  // caption the others.
  std::set<std::string> seen;
  for (HWND hwnd : AfxTestChildWindows(dlg.get())) {
    CWnd* child = CWnd::FromHandle(hwnd);
    const int id = child->GetDlgCtrlID();
    if (id == static_cast<int>(IDC_STATIC) || id == IDC_PLOT_FRAME) continue;
    const std::string name = AfxTestAccessibleText(child).name.GetString();
    SCOPED_TRACE("control " + std::to_string(id));
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(seen.insert(name).second) << "named twice: " << name;
  }
  EXPECT_EQ(seen.size(), 17u);  // 16 controls of the template and the chart
  EXPECT_NE(AfxTestAccessibleText(Item(IDC_TIME_SPIN), 1).name, AfxTestAccessibleText(Item(IDC_TIME_SPIN), 2).name);
}

TEST_F(AccessibleNames, TheChartDescribesTheSpanAndTheFirstHourOfItsPage) {
  Start();
  auto description = [&] { return std::string(AfxTestAccessibleText(Item(IDC_CANVAS)).description.GetString()); };
  EXPECT_EQ(description(), "CO2, temperature and relative humidity over 6 hours from 0:00 (First day)");

  // 1000 samples up to 14:00 start at 5:40; the later arrow moves three hours on.
  dlg->m_recordCount = 1000;
  dlg->m_dlHour = 14;
  dlg->RedrawChart();
  EXPECT_EQ(description(), "CO2, temperature and relative humidity over 6 hours from 5:00 (First day)");
  AfxTestSpinArrow(Item(IDC_TIME_SPIN), false);
  ASSERT_EQ(dlg->m_page, 1u);
  EXPECT_EQ(description(), "CO2, temperature and relative humidity over 6 hours from 8:00 (First day)");

  // A day's samples up to 12:00 start the day before.
  dlg->m_recordCount = 2880;
  dlg->m_dlHour = 12;
  dlg->m_page = 0;
  dlg->RedrawChart();
  EXPECT_EQ(description(), "CO2, temperature and relative humidity over 6 hours from 12:00 (1 day ago)");
}

}  // namespace
