// The event routing: Qt input becomes MSGs offered to PreTranslateMessage of the
// top-level window first; control notifications arrive as WM_COMMAND.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx.h"
#include "platform/testing/testing.h"

namespace {

class CTopWnd : public CWnd {
 public:
  std::vector<MSG> seen;
  UINT swallowKey = 0;
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  BOOL PreTranslateMessage(MSG* msg) override {
    seen.push_back(*msg);
    return msg->message == WM_KEYDOWN && msg->wParam == swallowKey;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(wParam, lParam);
    return CWnd::OnCommand(wParam, lParam);
  }
};

struct RoutingTest : ::testing::Test {
  CTopWnd top;
  CWnd canvas;
  CEdit edit;
  CButton button;
  void SetUp() override {
    ASSERT_TRUE(
        top.CreateEx(0, AfxRegisterWndClass(0), "top", WS_POPUP | WS_VISIBLE, CRect(50, 60, 450, 360), nullptr, 0));
    ASSERT_TRUE(canvas.CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE,
                                CRect(100, 100, 300, 200), &top, 1000));
    ASSERT_TRUE(edit.CreateEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 95, 25), &top, 20));
    ASSERT_TRUE(button.CreateEx(0, "Button", "Go", WS_CHILD | WS_VISIBLE, CRect(5, 30, 95, 50), &top, 21));
    AfxTestProcessEvents();
  }
};

}  // namespace

TEST_F(RoutingTest, MouseMoveOverAChildReachesTheTopLevelWithItsScreenPoint) {
  CRect r;
  canvas.GetWindowRect(&r);
  const POINT screen{r.left + 12, r.top + 7};
  AfxTestMouseMove(&canvas, screen);
  ASSERT_EQ(top.seen.size(), 1u);
  const MSG& m = top.seen[0];
  EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(m.hwnd, canvas.m_hWnd);
  EXPECT_EQ(m.pt.x, screen.x);
  EXPECT_EQ(m.pt.y, screen.y);
  // The point in the child's client area, inside its 2-pixel edge.
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(m.lParam)), 10);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(m.lParam)), 5);
}

TEST_F(RoutingTest, AConsumedKeyNeverReachesTheControl) {
  top.swallowKey = 'B';
  AfxTestTypeText(&edit, "abc");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "ac");
  int keyDowns = 0;
  for (const MSG& m : top.seen)
    if (m.message == WM_KEYDOWN) {
      ++keyDowns;
      EXPECT_EQ(m.hwnd, edit.m_hWnd);
    }
  EXPECT_EQ(keyDowns, 3);  // each key offered once, however Qt propagates it
}

TEST_F(RoutingTest, ControlNotificationsArriveAsWmCommandWithIdCodeAndHandle) {
  AfxTestClick(&button);
  AfxTestTypeText(&edit, "x");
  ASSERT_EQ(top.commands.size(), 2u);
  EXPECT_EQ(top.commands[0].first, MAKEWPARAM(21, BN_CLICKED));
  EXPECT_EQ(top.commands[0].second, reinterpret_cast<LPARAM>(button.m_hWnd));
  EXPECT_EQ(top.commands[1].first, MAKEWPARAM(20, EN_CHANGE));
  EXPECT_EQ(top.commands[1].second, reinterpret_cast<LPARAM>(edit.m_hWnd));
}
