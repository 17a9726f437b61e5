// The About box, opened through the system command.
#include "ui/about_dlg.h"
#include "ui_fixture.h"

namespace {

struct AboutSeen {
  bool opened = false;
  std::vector<std::string> texts;
};

// Posts a task that, once the About box runs, notes its texts and answers it.
void AnswerAboutBox(AboutSeen& seen, int answer) {
  AfxTestPostTask([&seen, answer] {
    CWnd* about = FindTopLevel("About Quillet");
    if (!about) return;
    seen.opened = true;
    for (HWND child : AfxTestChildWindows(about)) {
      CString text;
      CWnd::FromHandle(child)->GetWindowText(text);
      seen.texts.push_back(text.str());
    }
    static_cast<CDialog*>(about)->EndDialog(answer);
  });
}

class SystemCommand : public LoggerDialogTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(SystemCommand, AboutCommandsOpenTheAboutBox) {
  Start();
  AboutSeen seen;
  AnswerAboutBox(seen, IDOK);
  dlg->SendMessage(WM_SYSCOMMAND, GetParam(), 0);
  EXPECT_TRUE(seen.opened);
  ASSERT_EQ(seen.texts.size(), 4u);
  EXPECT_EQ(seen.texts[1], "Tamberlin Version 1.33");
  EXPECT_FALSE(seen.texts[2].empty());
  EXPECT_EQ(seen.texts[3], "OK");
  // The main window is as it was.
  ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_EQ(AfxTestRunningTimers(dlg.get()), std::vector<UINT_PTR>{1});
  EXPECT_EQ(FindTopLevel("About Quillet"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ids16To31, SystemCommand, ::testing::Values(16u, 17u, 24u, 31u));

class OtherSystemCommand : public LoggerDialogTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(OtherSystemCommand, DoNotOpenTheAboutBox) {
  Start();
  AboutSeen seen;
  AnswerAboutBox(seen, IDOK);
  dlg->SendMessage(WM_SYSCOMMAND, GetParam(), 0);
  AfxTestProcessEvents();
  EXPECT_FALSE(seen.opened);
  EXPECT_NE(dlg->GetSafeHwnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, OtherSystemCommand, ::testing::Values(0u, 15u, 32u, 0xF060u));

class AboutBoxEnd : public ::testing::TestWithParam<bool> {};

TEST_P(AboutBoxEnd, EscapeAndCloseEndItWithCancel) {
  const bool byEscape = GetParam();
  CAboutDlg about;
  AfxTestPostTask([&] {
    CWnd* box = FindTopLevel("About Quillet");
    ASSERT_NE(box, nullptr);
    if (byEscape)
      AfxTestKey(box->GetDlgItem(IDOK), VK_ESCAPE);
    else
      AfxTestCloseRequest(box);
    AfxTestPostTask([&] {
      if (about.GetSafeHwnd() && about.IsWindowVisible()) about.EndDialog(-7);
    });
  });
  EXPECT_EQ(about.DoModal(), IDCANCEL);
  AfxTestProcessEvents();  // the fallback runs while the box object still exists
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Escape" : "CloseRequest");
                         });

TEST(AboutBox, ShowsTheIconAndVersionLine) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX));
  std::vector<HWND> children = AfxTestChildWindows(&about);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(CWnd::FromHandle(children[0])->GetClassName(), "Static");
  CString text;
  CWnd::FromHandle(children[1])->GetWindowText(text);
  EXPECT_EQ(text, "Tamberlin Version 1.33");
  CString caption;
  about.GetWindowText(caption);
  EXPECT_EQ(caption, "About Quillet");
  EXPECT_NE(about.GetStyle() & WS_SYSMENU, 0u);
  about.DestroyWindow();
  AfxTestProcessEvents();
}

}  // namespace
