// The real open dialog: the default extension goes onto a typed name that does not
// exist, and a file that must exist but does not is refused with a warning.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/afx.h"
#include "platform/testing/testing.h"
#include "tests/support/test_env.h"
#include "tests/support/top_window.h"

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(RealFileDialog, OpenOfATypedNameWithoutExtensionTakesTheDefaultOne) {
  TestTopWindow w;
  ScopedTempDir dir;
  Touch(dir.file("notes.txt"));
  CFileDialog dialog(TRUE, "txt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||", &w.top);
  bool answered = false;
  AfxTestPostTask([&]() { answered = AfxTestAcceptFileDialog(dir.file("notes").c_str()); });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_TRUE(answered);
  EXPECT_EQ(dialog.GetPathName().str(), dir.file("notes.txt"));
}

TEST(RealFileDialog, OpenOfAMissingFileWarnsAndAsksAgain) {
  TestTopWindow w;
  ScopedTempDir dir;
  Touch(dir.file("there.txt"));
  CFileDialog dialog(TRUE, "txt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||", &w.top);
  std::u16string caption, text;
  bool warned = false, second = false;
  // The missing name, then (inside the warning's loop) the warning's OK, then (in the
  // dialog shown again) an existing name.
  AfxTestPostTask([&]() {
    AfxTestAcceptFileDialog(dir.file("missing").c_str());
    AfxTestPostTask([&]() {
      warned = AfxTestShownMessageBox(&caption, &text);
      AfxTestDismissMessageBox();
      AfxTestPostTask([&]() { second = AfxTestAcceptFileDialog(dir.file("there.txt").c_str()); });
    });
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_TRUE(warned);
  EXPECT_NE(text.find(u"missing.txt\nFile not found."), std::u16string::npos);
  ASSERT_TRUE(second);
  EXPECT_EQ(dialog.GetPathName().str(), dir.file("there.txt"));
}
