// Text crossing into Qt as UTF-8: a file name with a non-ASCII letter and a blank in
// the caption, in a real message box, and through a real file dialog and CFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/afx.h"
#include "platform/testing/testing.h"
#include "tests/support/test_env.h"
#include "tests/support/top_window.h"

namespace {

// "Köln 1.txt" as its file name bytes (UTF-8) and as Qt must show it.
const std::string kName = "K\xc3\xb6ln 1.txt";
const std::u16string kShown = u"K\u00f6ln 1.txt";

}  // namespace

TEST(TextCrossing, CaptionShowsTheNameAndGivesBackItsBytes) {
  TestTopWindow w;
  const std::string path = "/data/" + kName;
  w.top.SetWindowText(path.c_str());
  EXPECT_EQ(AfxTestShownTitle(&w.top), u"/data/" + kShown);
  CString back;
  w.top.GetWindowText(back);
  EXPECT_EQ(back.str(), path);
}

TEST(TextCrossing, MessageBoxShowsTheNameInCaptionAndText) {
  TestTopWindow w;
  std::u16string caption, text;
  bool seen = false;
  AfxTestPostTask([&]() {
    seen = AfxTestShownMessageBox(&caption, &text);
    AfxTestDismissMessageBox();
  });
  w.top.MessageBox(("Cannot read\n" + kName).c_str(), kName.c_str(), MB_OK);
  ASSERT_TRUE(seen);
  EXPECT_EQ(caption, kShown);
  EXPECT_EQ(text, u"Cannot read\n" + kShown);
}

TEST(TextCrossing, FileDialogAndFileKeepTheNameBytes) {
  TestTopWindow w;
  ScopedTempDir dir;
  const std::string path = dir.file(kName);
  for (const BOOL open : {FALSE, TRUE}) {
    SCOPED_TRACE(open ? "open" : "save");
    CFileDialog dialog(open, "txt", nullptr, OFN_HIDEREADONLY, "All Files (*.*)|*.*||", &w.top);
    bool answered = false;
    AfxTestPostTask([&]() { answered = AfxTestAcceptFileDialog(path.c_str()); });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(answered);
    EXPECT_EQ(dialog.GetPathName().str(), path);
    EXPECT_EQ(dialog.GetFileName().str(), kName);
    if (!open) {
      CFile file;
      ASSERT_TRUE(file.Open(dialog.GetPathName(), CFile::modeCreate | CFile::modeWrite));
      file.Write("x", 1);
      file.Close();
      ASSERT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename().string(), kName);
    } else {
      CFile file;
      ASSERT_TRUE(file.Open(dialog.GetPathName(), CFile::modeRead));
      char c = 0;
      EXPECT_EQ(file.Read(&c, 1), 1L);
      EXPECT_EQ(c, 'x');
    }
  }
}
