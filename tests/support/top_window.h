// A plain visible top-level window for tests that need an owner for a real message
// box or file dialog.
#pragma once

#include <gtest/gtest.h>

#include "platform/afx.h"
#include "platform/testing/testing.h"

struct TestTopWindow {
  CWnd top;
  TestTopWindow() {
    EXPECT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(10, 20, 410, 320),
                             nullptr, 0));
    AfxTestProcessEvents();
  }
};
