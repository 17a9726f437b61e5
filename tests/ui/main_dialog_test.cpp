// The real main dialog on the offscreen platform: its controls as made from the
// template, the keyboard and close rules, and the data exchange.
#include <array>
#include <string>

#include "platform/controls.h"
#include "ui_fixture.h"

namespace {

struct LiveControl {
  int id;
  const char* className;
  const char* text;  // as shown right after start-up
  int x, y, cx, cy;  // dialog units
};

const LiveControl kControls[25] = {
    {1026, "Edit", kDevicePrompt, 12, 93, 100, 14},
    {1004, "Button", "Download Data", 16, 162, 91, 22},
    {1, "Button", "EXIT", 39, 402, 40, 20},
    {1024, "Button", "Connect", 35, 112, 48, 22},
    {1019, "ListBox", "", 9, 332, 104, 36},
    {1031, "Button", "", 118, 5, 560, 434},
    {1032, "Button", "+", 694, 35, 14, 17},
    {1033, "Button", "-", 694, 58, 14, 17},
    {1034, "Button", "Save", 19, 249, 36, 20},
    {1035, "Button", "Open", 69, 248, 35, 20},
    {1020, "ListBox", "", 9, 20, 104, 68},
    {-1, "Button", "Meter Select", 4, 5, 113, 139},
    {-1, "Button", "Time Stamp Detail", 4, 312, 113, 67},
    {-1, "Button", "Data File", 5, 228, 112, 57},
    {1038, "Button", "+", 695, 378, 14, 17},
    {1039, "Button", "-", 695, 401, 14, 17},
    {1029, "Button", "Cel.", 687, 297, 27, 10},
    {1030, "Button", "Far.", 687, 313, 27, 10},
    {-1, "Button", "Temp", 682, 282, 38, 48},
    {1040, "msctls_progress32", "Progress1", 13, 193, 97, 10},
    {-1, "Button", "", 4, 151, 113, 67},
    {-1, "Button", "CO2 Scale", 682, 16, 38, 72},
    {-1, "Button", "RH+T Scale", 682, 359, 38, 68},
    {1013, "msctls_updown32", "Spin1", 686, 176, 29, 26},
    {-1, "Static", "Time", 690, 160, 22, 12},
};

using MainDialog = LoggerDialogTest;

TEST_F(MainDialog, EveryControlWithIdClassTextRectangleAndState) {
  Start();
  std::vector<HWND> children = AfxTestChildWindows(dlg.get());
  // The chart canvas is made by start-up after the template's controls.
  ASSERT_GE(children.size(), 25u);
  for (size_t i = 0; i < 25; ++i) {
    const LiveControl& want = kControls[i];
    CWnd* control = CWnd::FromHandle(children[i]);
    SCOPED_TRACE("control #" + std::to_string(i + 1) + " \"" + want.text + "\"");
    EXPECT_EQ(control->GetDlgCtrlID(), want.id);
    EXPECT_EQ(control->GetClassName(), want.className);
    EXPECT_EQ(TextOf(control), want.text);
    const CRect rect = ClientRectOf(control);
    EXPECT_EQ(rect.left, DluToPixelsX(want.x));
    EXPECT_EQ(rect.top, DluToPixelsY(want.y));
    EXPECT_EQ(rect.Width(), DluToPixelsX(want.cx));
    EXPECT_EQ(rect.Height(), DluToPixelsY(want.cy));
    EXPECT_TRUE(control->IsWindowVisible());
    // Only Download Data waits for a connected meter.
    EXPECT_EQ(control->IsWindowEnabled() != FALSE, want.id != IDC_DOWNLOAD);
  }
  for (size_t i = 25; i < children.size(); ++i) EXPECT_EQ(CWnd::FromHandle(children[i])->GetDlgCtrlID(), IDC_CANVAS);
}

TEST_F(MainDialog, ClientAreaAndChartFrameInPixels) {
  Start();
  CRect client;
  dlg->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 1085);
  EXPECT_EQ(client.Height(), 725);
  const CRect frame = ClientRectOf(Item(IDC_PLOT_FRAME));
  EXPECT_EQ((std::array<LONG, 4>{frame.left, frame.top, frame.Width(), frame.Height()}),
            (std::array<LONG, 4>{177, 8, 840, 705}));
  CString caption;
  dlg->GetWindowText(caption);
  EXPECT_EQ(caption, "Tamberlin  R1.36");
  EXPECT_EQ(dlg->GetStyle() & WS_SYSMENU, 0u);
  EXPECT_EQ(dlg->GetSystemMenu(FALSE), nullptr);
  EXPECT_NE(dlg->GetExStyle() & WS_EX_APPWINDOW, 0u);
}

TEST_F(MainDialog, TabStopsAndTheDefaultButton) {
  Start();
  const std::vector<int> tabStops = {1026, 1004, 1, 1024, 1019, 1032, 1033, 1034, 1035, 1020, 1038, 1039};
  std::vector<int> seen;
  std::vector<HWND> children = AfxTestChildWindows(dlg.get());
  ASSERT_GE(children.size(), 25u);
  for (size_t i = 0; i < 25; ++i) {
    CWnd* control = CWnd::FromHandle(children[i]);
    if (control->GetStyle() & WS_TABSTOP) seen.push_back(control->GetDlgCtrlID());
  }
  EXPECT_EQ(seen, tabStops);
  EXPECT_EQ(Item(IDOK)->GetStyle() & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
}

// The left four columns of a button as the screen shows it: its frame and fill, no text.
std::vector<COLORREF> LeftEdge(CWnd* button) {
  AfxTestProcessEvents();
  int width = 0, height = 0;
  const std::vector<COLORREF> pixels = AfxTestGrabScreen(button, width, height);
  std::vector<COLORREF> edge;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 4 && x < width; ++x) edge.push_back(pixels[static_cast<size_t>(y * width + x)]);
  return edge;
}

TEST_F(MainDialog, ExitShowsTheDefaultButtonLookWhileNoOtherButtonHasTheFocus) {
  Start();
  // Save and Open are as tall as EXIT, so their frames compare column by column.
  CWnd* exitButton = Item(IDOK);
  CWnd* save = Item(IDC_SAVE);
  ASSERT_EQ(ClientRectOf(exitButton).Height(), ClientRectOf(save).Height());
  ASSERT_FALSE(exitButton->GetFocus() == exitButton || save->GetFocus() == save);
  const std::vector<COLORREF> defaultLook = LeftEdge(exitButton);
  const std::vector<COLORREF> plainLook = LeftEdge(save);
  ASSERT_FALSE(defaultLook.empty());
  EXPECT_NE(defaultLook, plainLook);
  EXPECT_EQ(LeftEdge(Item(IDC_OPEN)), plainLook);

  // As the dialog manager shows it: the focused push button takes the look ...
  save->SetFocus();
  EXPECT_EQ(LeftEdge(save), defaultLook);
  EXPECT_EQ(LeftEdge(exitButton), plainLook);
  // ... and EXIT has it back once the focus is on a control that is no push button.
  Item(IDC_DEVICE_EDIT)->SetFocus();
  EXPECT_EQ(LeftEdge(exitButton), defaultLook);
  EXPECT_EQ(LeftEdge(save), plainLook);
}

TEST_F(MainDialog, EscapeAndCloseRequestChangeNothing) {
  Start();
  CWnd* edit = Item(IDC_DEVICE_EDIT);
  const size_t boxesBefore = boxes.calls.size();
  AfxTestKey(edit, VK_ESCAPE);
  AfxTestProcessEvents();
  ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  AfxTestCloseRequest(dlg.get());
  AfxTestProcessEvents();
  ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // A cancel command sent directly is swallowed too.
  dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
  ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  EXPECT_EQ(TextOf(edit), kDevicePrompt);
  EXPECT_EQ(boxes.calls.size(), boxesBefore);
}

TEST_F(MainDialog, CancelDropHandlesOnlyTheWholeCancelCommand) {
  Start();
  EXPECT_FALSE(dlg->OnCommand(IDCANCEL, 0));
  // Another command still reaches the routing: a click of Connect runs its handler
  // (the routing answers TRUE when a table entry ran).
  EXPECT_TRUE(
      dlg->OnCommand(MAKEWPARAM(IDC_CONNECT, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_CONNECT)->GetSafeHwnd())));
}

TEST_F(MainDialog, EnterInTheDeviceBoxEndsTheDialogAsExitDoes) {
  dlg = std::make_unique<CLoggerDlg>();
  long result = 0;
  AfxTestPostTask([&] {
    AfxTestKey(dlg->GetDlgItem(IDC_DEVICE_EDIT), VK_RETURN);
    // Should Enter not end it, end it with a mark instead of hanging.
    AfxTestPostTask([&] {
      if (dlg->GetSafeHwnd() && dlg->IsWindowVisible()) dlg->EndDialog(-7);
    });
  });
  result = dlg->DoModal();
  EXPECT_EQ(result, IDOK);
}

// Sees every EN_CHANGE of the device box that reaches the message table.
class ChangeProbeDlg : public CLoggerDlg {
 public:
  int changes = 0;
  void OnProbeChange() { ++changes; }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ChangeProbeDlg, CLoggerDlg)
ON_EN_CHANGE(IDC_DEVICE_EDIT, &ChangeProbeDlg::OnProbeChange)
END_MESSAGE_MAP()

TEST_F(MainDialog, DataExchangeRaisesNoChangeNotificationButTypingDoes) {
  auto probe = std::make_unique<ChangeProbeDlg>();
  ASSERT_TRUE(probe->Create(IDD_MAIN));
  EXPECT_EQ(probe->changes, 0) << "start-up's exchanges are no user changes";
  probe->m_deviceText = "Meter COM2";
  probe->UpdateData(FALSE);
  CString shown;
  probe->GetDlgItem(IDC_DEVICE_EDIT)->GetWindowText(shown);
  EXPECT_EQ(shown, "Meter COM2");
  EXPECT_EQ(probe->changes, 0);
  AfxTestTypeText(probe->GetDlgItem(IDC_DEVICE_EDIT), "x");
  EXPECT_GT(probe->changes, 0);
  probe->DestroyWindow();
  AfxTestProcessEvents();
}

TEST_F(MainDialog, DataExchangeLeavesTheStoredSettingAlone) {
  Start();
  const std::string ini = app.GetProfilePath().str();
  const std::string before = ReadFileBytes(ini);
  dlg->m_deviceText = "Meter COM5";
  dlg->UpdateData(FALSE);
  EXPECT_EQ(TextOf(Item(IDC_DEVICE_EDIT)), "Meter COM5");
  EXPECT_EQ(ReadFileBytes(ini), before);
}

TEST_F(MainDialog, UnchangedTextKeepsCaretAndSelection) {
  Start();
  dlg->m_deviceText = "Meter COM12";
  dlg->UpdateData(FALSE);
  CEdit edit;
  ASSERT_TRUE(edit.Attach(Item(IDC_DEVICE_EDIT)->GetSafeHwnd()));
  edit.SetSel(2, 7);
  dlg->UpdateData(FALSE);
  int start = -1;
  int end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 7);
  EXPECT_EQ(TextOf(&edit), "Meter COM12");
  edit.Detach();
}

TEST_F(MainDialog, ButtonStateCodes) {
  Start();
  dlg->UpdateCommandButtons(kButtonsReady);
  EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_CONNECT)->IsWindowEnabled());
  dlg->UpdateCommandButtons(kButtonsNotReady);
  EXPECT_FALSE(Item(IDC_DOWNLOAD)->IsWindowEnabled());
  EXPECT_TRUE(Item(IDC_CONNECT)->IsWindowEnabled());
  // Ready enables Connect as well.
  Item(IDC_CONNECT)->EnableWindow(FALSE);
  dlg->UpdateCommandButtons(kButtonsReady);
  EXPECT_TRUE(Item(IDC_CONNECT)->IsWindowEnabled());
  // Other codes change nothing.
  Item(IDC_CONNECT)->EnableWindow(FALSE);
  for (int code : {0, 99, 102, -1}) {
    dlg->UpdateCommandButtons(code);
    EXPECT_TRUE(Item(IDC_DOWNLOAD)->IsWindowEnabled()) << code;
    EXPECT_FALSE(Item(IDC_CONNECT)->IsWindowEnabled()) << code;
  }
}

TEST_F(MainDialog, DragIconIsTheApplicationIcon) {
  Start();
  EXPECT_NE(dlg->m_appIcon, nullptr);
  EXPECT_EQ(dlg->SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg->m_appIcon));
}

}  // namespace

namespace {

// F1 goes from the dialog's routing to the application object's help command, which
// looks for the help file beside the executable (absent beside the test program).
TEST_F(MainDialog, F1AsksForTheHelpFileBesideTheExecutable) {
  Start();
  boxes.calls.clear();
  AfxTestKey(Item(IDC_DEVICE_EDIT), VK_F1);
  AfxTestProcessEvents();
  ASSERT_EQ(boxes.calls.size(), 1u);
  const std::string expectedPath = app.m_strHelpFilePath.str();
  ASSERT_FALSE(expectedPath.empty());
  EXPECT_NE(boxes.calls[0].text.str().find(expectedPath), std::string::npos) << boxes.calls[0].text.str();
  EXPECT_NE(dlg->GetSafeHwnd(), nullptr);
}

}  // namespace

namespace {

// The help shipped beside the built executable opens in the help window on F1.
TEST_F(MainDialog, F1ShowsTheShippedHelp) {
  app.m_strHelpFilePath = std::string(TAMBERLIN_BUILD_DIR) + "/bin/tamberlin.HLP";
  Start();
  boxes.calls.clear();
  AfxTestKey(Item(IDC_DEVICE_EDIT), VK_F1);
  AfxTestProcessEvents();
  EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().text.str();
  CString markdown;
  ASSERT_TRUE(AfxTestHelpWindow(&markdown));
  for (const char* heading : {"# Tamberlin help", "## Choosing a meter", "## Connect", "## Download Data",
                              "## Reading the chart", "## Save and Open", "## The data file", "## Troubleshooting"})
    EXPECT_NE(markdown.Find(heading), -1) << heading;
}

// Esc and Ctrl+W close the help window; other keys leave it open, and the main window
// stays as it was.
TEST_F(MainDialog, TheHelpWindowClosesWithEscAndCtrlW) {
  app.m_strHelpFilePath = std::string(TAMBERLIN_BUILD_DIR) + "/bin/tamberlin.HLP";
  Start();
  boxes.calls.clear();
  const struct {
    UINT vk;
    bool ctrl;
  } closers[] = {{VK_ESCAPE, false}, {'W', true}};
  for (const auto& key : closers) {
    SCOPED_TRACE(key.vk);
    AfxTestKey(Item(IDC_DEVICE_EDIT), VK_F1);
    AfxTestProcessEvents();
    ASSERT_TRUE(AfxTestHelpWindow());
    ASSERT_TRUE(AfxTestHelpWindowKey('W'));  // a plain w is only a key
    ASSERT_TRUE(AfxTestHelpWindowKey(VK_ESCAPE, true));
    AfxTestProcessEvents();
    EXPECT_TRUE(AfxTestHelpWindow());
    ASSERT_TRUE(AfxTestHelpWindowKey(key.vk, key.ctrl));
    AfxTestProcessEvents();
    EXPECT_FALSE(AfxTestHelpWindow());
    EXPECT_TRUE(dlg->IsWindowVisible());
  }
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace

namespace {

// Minimised, the paint handler draws the application icon centred in the client area
// over the erased background. (The chart canvas would cover the centre here, where a
// minimised window shows no children at all, so it is hidden for the look.)
TEST_F(MainDialog, MinimisedPaintDrawsTheIconCentred) {
  Start();
  dlg->m_canvas.ShowWindow(SW_HIDE);
  dlg->ShowWindow(SW_MINIMIZE);
  if (!dlg->IsIconic()) GTEST_SKIP() << "the platform plugin keeps no minimised state";
  dlg->Invalidate();
  dlg->UpdateWindow();
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels = AfxTestGrabClient(dlg.get(), width, height);
  ASSERT_EQ(width, 1085);
  ASSERT_EQ(height, 725);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  // The screen's colour depth may round a channel by a few steps.
  auto near = [](COLORREF a, COLORREF b) {
    auto d = [](unsigned p, unsigned q) { return p > q ? p - q : q - p; };
    return d(GetRValue(a), GetRValue(b)) <= 8 && d(GetGValue(a), GetGValue(b)) <= 8 &&
           d(GetBValue(a), GetBValue(b)) <= 8;
  };
  const int x0 = (1085 - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y0 = (725 - GetSystemMetrics(SM_CYICON) + 1) / 2;
  // The icon's black outline (column 6 of its art), its silver body and its screen.
  EXPECT_TRUE(near(at(x0 + 6, y0 + 10), RGB(0, 0, 0))) << std::hex << at(x0 + 6, y0 + 10);
  EXPECT_TRUE(near(at(x0 + 9, y0 + 20), RGB(0xC0, 0xC0, 0xC0))) << std::hex << at(x0 + 9, y0 + 20);
  EXPECT_TRUE(near(at(x0 + 11, y0 + 5), RGB(0, 0xFF, 0))) << std::hex << at(x0 + 11, y0 + 5);
  // One column to the left of the outline is background again.
  EXPECT_FALSE(near(at(x0 + 5, y0 + 10), RGB(0, 0, 0))) << std::hex << at(x0 + 5, y0 + 10);
}

}  // namespace
