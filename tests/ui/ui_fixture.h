// The main dialog created for real (modeless) on the offscreen platform, with the
// user's place at message boxes taken, a private configuration folder, and no driver
// library on the path unless a test chooses one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/logger_app.h"
#include "platform/testing/testing.h"
#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

class LoggerDialogTest : public ::testing::Test {
 protected:
  LoggerDialogTest() {
    sim.useNoDriver();
    // What the process entry gives the application object: the help file beside the
    // executable (the test program has none).
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      app.m_strExePath = CString(path, static_cast<int>(n));
      app.m_strHelpFilePath = app.m_strExePath + ".HLP";
    }
  }

  // Makes the window; OnInitDialog runs inside.
  void Start() {
    dlg = std::make_unique<CLoggerDlg>();  // too large for a test's stack frame
    ASSERT_TRUE(dlg->Create(IDD_MAIN));
    ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  }

  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    AfxTestProcessEvents();
    dlg.reset();
  }

  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }

  CString TextOf(CWnd* wnd) const {
    CString text;
    wnd->GetWindowText(text);
    return text;
  }

  // A child's rectangle in the dialog's client coordinates.
  CRect ClientRectOf(CWnd* child) const {
    CRect rect;
    child->GetWindowRect(&rect);
    dlg->ScreenToClient(&rect);
    return rect;
  }

  ScopedConfigHome home;
  ScopedSimEnv sim;
  MessageBoxRecorder boxes;
  CLoggerApp app;  // profile strings and the help command go through it
  std::unique_ptr<CLoggerDlg> dlg;
};

// The visible top-level window with this caption, or null.
inline CWnd* FindTopLevel(const char* caption) {
  for (HWND hwnd : AfxTestTopLevelWindows()) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    CString text;
    wnd->GetWindowText(text);
    if (text == caption) return wnd;
  }
  return nullptr;
}

// Dialog units to pixels with the 8-point dialog font's base units (6 × 13).
inline int DluToPixelsX(int dlu) { return MulDiv(dlu, 6, 4); }
inline int DluToPixelsY(int dlu) { return MulDiv(dlu, 13, 8); }
