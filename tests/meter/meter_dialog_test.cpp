// The meter list, the device box and its setting, the start-up open, Connect and EXIT
// on the real dialog (modeless, offscreen), talking to the simulated meter.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/logger_app.h"
#include "platform/testing/testing.h"
#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

using Texts = std::vector<std::string>;

// The tests compare this text exactly, so a changed wording in the dialog must be changed here
// too.
const char kRefusal[] = "Please select a meter in the Meter Select list";

// Drives one real dialog window per test. Creating the dialog already reads the stored device text
// and makes the start-up open, so a test prepares the simulator and the settings first, calls
// Start, and then clears the trace or the boxes if it wants to judge a later step alone.
class MeterDialog : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE returns only from Start, not from the test that called it.
  void Start() {
    dlg = std::make_unique<CLoggerDlg>();
    ASSERT_TRUE(dlg->Create(IDD_MAIN));
  }
  // The application object and the config home stay the same, so a stored setting survives while
  // everything held in the old dialog object is lost. That makes a value seen afterwards proof
  // that it went through the settings.
  void Restart() {
    Stop();
    Start();
  }
  // Can be called repeatedly and on a dialog that has already ended: the window is destroyed only
  // if it still exists. Events left over from that are run before the reset, while the C++ object
  // is still there to receive them.
  void Stop() {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    AfxTestProcessEvents();
    dlg.reset();
  }
  // Runs before the members are destroyed, so the window closes while the simulator, the recorder
  // and the application object still exist.
  void TearDown() override { Stop(); }

  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }
  std::string TextOf(int id) const {
    CString text;
    Item(id)->GetWindowText(text);
    return text.str();
  }
  Texts Lines(const CListBox& list) const {
    Texts lines;
    for (int i = 0; i < list.GetCount(); ++i) {
      CString line;
      list.GetText(i, line);
      lines.push_back(line.str());
    }
    return lines;
  }
  // Tells a setting that was never written (nullopt) from one stored as empty text (""), a
  // difference the dialog's start-up depends on.
  std::optional<std::string> StoredDevice() {
    // The default must be a text no test stores. The literal is split after \x01 because the a and
    // b of "absent" are hex digits and would otherwise be read as part of the escape.
    const CString absent =
        "\x01"
        "absent";
    CString value = app.GetProfileString(kSettingsSection, kSettingsDeviceKey, absent);
    if (value == absent) return std::nullopt;
    return value.str();
  }

  // Members are destroyed in reverse order, so the config home and the simulator outlast the
  // application object and the dialog.
  ScopedConfigHome home;
  ScopedSimEnv sim;
  MessageBoxRecorder boxes;
  CLoggerApp app;
  std::unique_ptr<CLoggerDlg> dlg;
};

struct ListCase {
  int meters;
  Texts lines;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.meters << " meters"; }

// MeterDialog already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MeterListRefresh : public MeterDialog, public ::testing::WithParamInterface<ListCase> {};

TEST_P(MeterListRefresh, ShowsTheCountLineThenOneLinePerMeterInOrder) {
  sim.setMeters(GetParam().meters);
  Start();
  EXPECT_TRUE(Lines(dlg->m_meterList).empty());  // nothing before the first tick
  sim.clearTrace();
  dlg->RefreshMeterList();
  EXPECT_EQ(Lines(dlg->m_meterList), GetParam().lines);
  // The number is FT_LIST_NUMBER_ONLY: the driver is asked once, and only for a count. The lines
  // "Meter COM1" to "Meter COM3" are therefore made from the count 3, not from names the driver
  // returned.
  EXPECT_EQ(sim.trace(), Texts{"FT_ListDevices ptr null 2147483648"});
  // A second refresh rebuilds rather than appends.
  dlg->RefreshMeterList();
  EXPECT_EQ(Lines(dlg->m_meterList), GetParam().lines);
}

// With no meter attached the count line still appears, unlike the run without a library, where the
// list stays empty.
INSTANTIATE_TEST_SUITE_P(Counts, MeterListRefresh,
                         ::testing::Values(ListCase{0, {"0 meter(s) attached:"}},
                                           ListCase{
                                               3, {"3 meter(s) attached:", "Meter COM1", "Meter COM2", "Meter COM3"}}));

TEST_F(MeterDialog, RefreshDropsTheHighlightAndKeepsTheDeviceText) {
  sim.setMeters(2);
  Start();
  dlg->RefreshMeterList();
  AfxTestSelectListItem(&dlg->m_meterList, 2);
  ASSERT_EQ(dlg->m_meterList.GetCurSel(), 2);
  dlg->RefreshMeterList();
  EXPECT_EQ(dlg->m_meterList.GetCurSel(), LB_ERR);
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Meter COM2");
  EXPECT_EQ(dlg->m_deviceText, CString("Meter COM2"));
}

TEST_F(MeterDialog, TimerTickRefreshesTheList) {
  sim.setMeters(1);
  Start();
  // SendMessage returns only after the tick is handled, so the list can be checked at once without
  // waiting for the real timer.
  dlg->SendMessage(WM_TIMER, 1);
  EXPECT_EQ(Lines(dlg->m_meterList), (Texts{"1 meter(s) attached:", "Meter COM1"}));
}

TEST_F(MeterDialog, WithoutLibraryTheListStaysEmptyAndEachRefreshReports) {
  sim.useNoDriver();
  Start();
  // Drops the report of the failed library load made during Start.
  boxes.calls.clear();
  dlg->RefreshMeterList();
  dlg->RefreshMeterList();
  EXPECT_TRUE(Lines(dlg->m_meterList).empty());
  EXPECT_EQ(boxes.texts(), (Texts{"FT_ListDevices is not valid!", "FT_ListDevices is not valid!"}));
}

// A list tick that falls due while the previous tick's report is still open re-enters
// through the box's message loop; it must not open a second box on top.
TEST_F(MeterDialog, TickDuringAnOpenReportDoesNotStackAnother) {
  sim.useNoDriver();
  Start();
  Texts texts;
  // Takes the place of the fixture's recorder for the length of the test.
  AfxTestSetMessageBoxHandler([&](const AfxMessageBoxCall& call) {
    texts.push_back(call.text.str());
    // Only the first report sends nested ticks. If the guard failed, the nested reports would show
    // up as extra texts instead of recursing without end.
    if (texts.size() == 1) {
      dlg->SendMessage(WM_TIMER, 1);
      dlg->SendMessage(WM_TIMER, 1);
    }
    return IDOK;
  });
  dlg->SendMessage(WM_TIMER, 1);
  EXPECT_EQ(texts, Texts{"FT_ListDevices is not valid!"});
  // Once it is closed, the next tick reports again.
  dlg->SendMessage(WM_TIMER, 1);
  EXPECT_EQ(texts, (Texts{"FT_ListDevices is not valid!", "FT_ListDevices is not valid!"}));
  // The handler above refers to the local texts, so it must not stay installed until TearDown.
  // This one records into the fixture's boxes again.
  AfxTestSetMessageBoxHandler([this](const AfxMessageBoxCall& call) {
    boxes.calls.push_back(call);
    return IDOK;
  });
}

// Run modally, as the application does, so that the dialog's focus is the one that
// counts; the checks run from inside its message loop.
TEST_F(MeterDialog, FirstRunPutsTheFocusIntoThePromptWithItsTextSelected) {
  // Start is not used here because DoModal creates the window itself.
  dlg = std::make_unique<CLoggerDlg>();
  bool checked = false;
  HWND focus = nullptr, edit = nullptr;
  // No selection yields -1, so a value that was never filled in cannot pass the checks below.
  int start = -1, end = -1, restart = -1, reend = -1;
  HWND refocus = nullptr;
  FT_STATUS reopenStatus = 0;
  std::string shown;
  // Posted before DoModal and run by its loop. It only copies state into locals, which are checked
  // once the loop has ended: a fatal assertion in here would return before EndDialog and leave
  // DoModal running.
  AfxTestPostTask([&] {
    checked = true;
    CWnd* box = dlg->GetDlgItem(IDC_DEVICE_EDIT);
    edit = box->GetSafeHwnd();
    if (CWnd* f = CWnd::GetFocus()) focus = f->GetSafeHwnd();
    // A temporary CEdit view of the dialog's own control, used to read the selection. It has to be
    // detached before it is destroyed, or its destructor would take the real control's window with
    // it.
    CEdit view;
    if (view.Attach(edit)) {
      view.GetSel(start, end);
      view.Detach();
    }
    CString text;
    box->GetWindowText(text);
    shown = text.str();
    // OpenMeter itself takes the focus back and selects the whole prompt again.
    dlg->GetDlgItem(IDC_CONNECT)->SetFocus();
    // Focus on another control and a selection of one character give OpenMeter something to undo,
    // so the second set of values cannot be left over from the first.
    dlg->SendDlgItemMessage(IDC_DEVICE_EDIT, EM_SETSEL, 2, 3);
    reopenStatus = dlg->OpenMeter();
    if (CWnd* f = CWnd::GetFocus()) refocus = f->GetSafeHwnd();
    if (view.Attach(edit)) {
      view.GetSel(restart, reend);
      view.Detach();
    }
    dlg->EndDialog(IDCANCEL);
  });
  dlg->DoModal();
  // Without this, a loop that ended before the task ran would be reported as wrong focus and
  // selection values.
  ASSERT_TRUE(checked);
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(shown, kDevicePrompt);
  EXPECT_NE(edit, nullptr);
  EXPECT_EQ(focus, edit);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, static_cast<int>(std::string(kDevicePrompt).size()));
  EXPECT_EQ(reopenStatus, 3u);
  EXPECT_EQ(refocus, edit);
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(reend, static_cast<int>(std::string(kDevicePrompt).size()));
  EXPECT_FALSE(StoredDevice().has_value());  // reading the default writes nothing
  // A search with rfind at position 0 matches only a prefix, so the check is that no trace line
  // begins with FT_Open.
  for (const std::string& line : sim.trace()) EXPECT_NE(line.rfind("FT_Open", 0), 0u) << line;
}

TEST_F(MeterDialog, TypingStoresTheTextAndTheNextStartReadsItBack) {
  sim.setMeters(3);
  Start();
  AfxTestTypeText(Item(IDC_DEVICE_EDIT), "Meter COM3");  // replaces the selected prompt
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Meter COM3");
  EXPECT_EQ(StoredDevice(), "Meter COM3");

  // Cleared before the old window goes down. With the open expected as the first entry, the check
  // also shows that destroying the window sends no driver call of its own.
  sim.clearTrace();
  Restart();
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Meter COM3");
  EXPECT_EQ(dlg->m_deviceText, CString("Meter COM3"));
  const Texts trace = sim.trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "FT_Open 2");  // the start-up open uses the stored choice
}

TEST_F(MeterDialog, ChoosingAMeterLineStoresIt) {
  sim.setMeters(3);
  Start();
  dlg->RefreshMeterList();
  sim.clearTrace();
  AfxTestSelectListItem(&dlg->m_meterList, 2);
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Meter COM2");
  EXPECT_EQ(StoredDevice(), "Meter COM2");
  EXPECT_TRUE(sim.trace().empty());  // choosing opens nothing
  Restart();
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Meter COM2");
}

TEST_F(MeterDialog, ChoosingADetailLineStoresItLikeAMeterLine) {
  Start();
  dlg->m_detailList.AddString("CO2 812 ppm");
  dlg->m_detailList.AddString("Temp 71.2 F");
  // This list has no count line, so index 1 is simply the second string added.
  AfxTestSelectListItem(&dlg->m_detailList, 1);
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "Temp 71.2 F");
  EXPECT_EQ(StoredDevice(), "Temp 71.2 F");
}

// The second choice leaves the selection where it was, so the dialog has to act on the click
// itself and not on a change of the highlighted line.
TEST_F(MeterDialog, ClickOnTheHighlightedLineTakesItAgain) {
  sim.setMeters(3);
  Start();
  dlg->RefreshMeterList();
  dlg->m_detailList.AddString("CO2 812 ppm");
  dlg->m_detailList.AddString("Temp 71.2 F");
  const struct {
    CListBox* list;
    int line;
    const char* text;
  } cases[] = {{&dlg->m_meterList, 2, "Meter COM2"}, {&dlg->m_detailList, 1, "Temp 71.2 F"}};
  for (const auto& c : cases) {
    AfxTestSelectListItem(c.list, c.line);
    ASSERT_EQ(c.list->GetCurSel(), c.line);
    AfxTestTypeText(Item(IDC_DEVICE_EDIT), "x");  // the box and the setting move on
    // Makes sure the setting really moved away; otherwise the last check would pass even if the
    // second click did nothing.
    ASSERT_NE(StoredDevice(), c.text);
    AfxTestSelectListItem(c.list, c.line);  // still highlighted
    EXPECT_EQ(c.list->GetCurSel(), c.line);
    EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), c.text);
    EXPECT_EQ(StoredDevice(), c.text);
  }
}

TEST_F(MeterDialog, StoredEmptyTextStaysEmptyAndIsRefusedAtStartAndConnect) {
  // A stored empty text is not replaced by the prompt. The two also differ when opened: the prompt
  // is refused silently, the empty text with a message, once at start and once more at Connect.
  app.WriteProfileString(kSettingsSection, kSettingsDeviceKey, "");
  Start();
  EXPECT_EQ(dlg->m_deviceText, CString(""));
  EXPECT_EQ(TextOf(IDC_DEVICE_EDIT), "");
  EXPECT_EQ(boxes.texts(), Texts{kRefusal});
  boxes.calls.clear();
  AfxTestClick(Item(IDC_CONNECT));
  EXPECT_EQ(boxes.texts(), Texts{kRefusal});
  EXPECT_EQ(g_connected, 0);
  EXPECT_EQ(StoredDevice(), "");
}

TEST_F(MeterDialog, StartupOpenConfiguresTheMeterButLeavesItUnconnected) {
  app.WriteProfileString(kSettingsSection, kSettingsDeviceKey, "Meter COM1");
  Start();
  EXPECT_TRUE(boxes.calls.empty());
  // The first four calls are the open and its serial settings; the others belong to the start-up
  // sequence.
  const Texts expected = {
      "FT_Open 0",      "FT_SetFlowControl 0 0 0",    "FT_SetBaudRate 57600", "FT_SetDataCharacteristics 8 0 0",
      "FT_ResetDevice", "FT_SetTimeouts 10000 10000", "FT_Purge 1",           "FT_SetTimeouts 10000 10000",
      "FT_Purge 1"};  // the reset step's purge
  // List queries are left out because timer ticks can put them anywhere in the trace.
  EXPECT_EQ(TraceWithout(sim.trace(), "FT_ListDevices"), expected);
  EXPECT_EQ(g_connected, 0);
  EXPECT_FALSE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_CONNECT)->IsWindowEnabled());
}

TEST_F(MeterDialog, ConnectReopensTheChosenMeterWithTheLineSettings) {
  sim.setMeters(3);
  Start();
  dlg->RefreshMeterList();
  AfxTestSelectListItem(&dlg->m_meterList, 2);
  // Download has to be disabled here for the later check to show that Connect enabled it.
  ASSERT_FALSE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  sim.clearTrace();
  boxes.calls.clear();

  AfxTestClick(Item(IDC_CONNECT));

  // Nothing was opened at start, since the prompt is refused, yet the close still comes first.
  // "Meter COM2" then opens index 1. Unlike at start-up, there is a reset on both sides of the
  // purge.
  const Texts expected = {"FT_Close",
                          "FT_Open 1",
                          "FT_SetFlowControl 0 0 0",
                          "FT_SetBaudRate 57600",
                          "FT_SetDataCharacteristics 8 0 0",
                          "FT_ResetDevice",
                          "FT_Purge 1",
                          "FT_ResetDevice",
                          "FT_SetTimeouts 10000 10000",
                          "FT_SetTimeouts 10000 10000"};
  EXPECT_EQ(TraceWithout(sim.trace(), "FT_ListDevices"), expected);
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(g_connected, 1);
  EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_CONNECT)->IsWindowEnabled());
}

TEST_F(MeterDialog, ConnectToAnAbsentMeterFailsQuietlyAndClearsTheFlag) {
  sim.setMeters(1);
  app.WriteProfileString(kSettingsSection, kSettingsDeviceKey, "Meter COM1");
  Start();
  // A successful connect first, so that the flag has a 1 to lose and Download is already enabled.
  AfxTestClick(Item(IDC_CONNECT));
  ASSERT_EQ(g_connected, 1);
  sim.setMeters(0);  // unplugged
  sim.clearTrace();
  AfxTestClick(Item(IDC_CONNECT));
  EXPECT_EQ(g_connected, 0);
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled());  // keeps its state
  // The serial settings and one timeout call still go out after the failed open, but the reset and
  // purge steps of a successful connect do not.
  const Texts expected = {"FT_Close",
                          "FT_Open 0",
                          "FT_SetFlowControl 0 0 0",
                          "FT_SetBaudRate 57600",
                          "FT_SetDataCharacteristics 8 0 0",
                          "FT_SetTimeouts 10000 10000"};
  EXPECT_EQ(TraceWithout(sim.trace(), "FT_ListDevices"), expected);
}

TEST_F(MeterDialog, ExitClosesTheMeterLast) {
  app.WriteProfileString(kSettingsSection, kSettingsDeviceKey, "Meter COM1");
  Start();
  sim.clearTrace();
  AfxTestClick(Item(IDOK));
  // The whole remaining trace is compared, so no other driver call may come before or after the
  // close.
  EXPECT_EQ(TraceWithout(sim.trace(), "FT_ListDevices"), Texts{"FT_Close"});
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(MeterDialog, ExitWithoutLibraryReportsTheCloseAndStillEnds) {
  sim.useNoDriver();
  Start();
  boxes.calls.clear();
  AfxTestClick(Item(IDOK));
  EXPECT_EQ(boxes.texts(), Texts{"FT_Close is not valid!"});
  // The window is already gone here, a case Stop allows for in TearDown.
  EXPECT_EQ(dlg->GetSafeHwnd(), nullptr);
}

}  // namespace
