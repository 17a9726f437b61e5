// Windows of the layer: handles, the generic window class, painting, timers, control
// messages, and the inert object that stands for "no window".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/afx.h"
#include "platform/testing/testing.h"
#include "tests/support/seams.h"

namespace {

// A plain window that records what reaches its message table.
class CProbeWnd : public CWnd {
 public:
  int paints = 0;
  std::vector<UINT_PTR> ticks;
  std::function<void(UINT_PTR)> onTick;
  std::vector<MSG> keys;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) keys.push_back(*msg);
    return FALSE;
  }
  void OnPaint() {
    ++paints;
    CPaintDC dc(this);
  }
  void OnTimer(UINT_PTR id) {
    ticks.push_back(id);
    if (onTick) onTick(id);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

struct Host {
  CProbeWnd top;
  Host() {
    EXPECT_TRUE(
        top.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(10, 20, 410, 320), nullptr, 0));
    AfxTestProcessEvents();
  }
};

// Waits (in the event loop) until the condition holds or a generous bound passes.
template <typename Pred>
bool RunUntil(Pred pred) {
  for (int i = 0; i < 400 && !pred(); ++i) AfxTestProcessEvents(5);
  return pred();
}

}  // namespace

TEST(MulDiv, RoundsToNearestLikeWindows) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {723, 6, 4, 1085},  // half rounds away from zero
      {446, 13, 8, 725},
      {434, 13, 8, 705},
      {5, 13, 8, 8},
      {-723, 6, 4, -1085},
      {7, 1, 0, -1},
      {2000000000, 4, 2, -1},          // quotient outside 32 bits
      {2000000000, 3, 4, 1500000000},  // product needs 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(InertWindow, EveryOperationOnANullHandleIsHarmless) {
  CWnd wnd;
  CWnd* item = wnd.GetDlgItem(1234);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->m_hWnd, nullptr);
  EXPECT_EQ(wnd.SetTimer(1, 100), 0u);
  EXPECT_FALSE(wnd.KillTimer(1));
  EXPECT_EQ(wnd.SendMessage(LB_GETCOUNT), 0);
  EXPECT_TRUE(wnd.UpdateData(FALSE));
  CString text("unchanged");
  wnd.GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  RECT r{1, 2, 3, 4};
  wnd.GetWindowRect(&r);
  EXPECT_EQ(CRect(r).Width(), 0);
  EXPECT_EQ(CWnd::FromHandle(nullptr)->m_hWnd, nullptr);
  EXPECT_EQ(wnd.GetSystemMenu(FALSE), nullptr);
  MessageBoxRecorder boxes;
  EXPECT_EQ(wnd.MessageBox("still asked"), IDOK);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].owner, nullptr);
}

TEST(GenericWindow, ClientEdgePutsTheClientAreaTwoPixelsInside) {
  Host host;
  CProbeWnd child;
  ASSERT_TRUE(child.CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE,
                             CRect(30, 40, 130, 90), &host.top, 1000));
  CRect client;
  child.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 96);
  EXPECT_EQ(client.Height(), 46);
  CRect window;
  child.GetWindowRect(&window);
  EXPECT_EQ(window.Width(), 100);
  EXPECT_EQ(window.Height(), 50);
  POINT origin{0, 0};
  child.ClientToScreen(&origin);
  EXPECT_EQ(origin.x, window.left + 2);
  EXPECT_EQ(origin.y, window.top + 2);
  host.top.ScreenToClient(&window);
  EXPECT_EQ(window.left, 30);
  EXPECT_EQ(window.top, 40);
  EXPECT_EQ(child.GetDlgCtrlID(), 1000);
  EXPECT_EQ(child.GetParent(), &host.top);
  EXPECT_EQ(CWnd::FromHandle(child.m_hWnd), &child);
}

TEST(GenericWindow, InvalidationsAccumulateIntoOnePaint) {
  Host host;
  ASSERT_TRUE(RunUntil([&] { return host.top.paints > 0; }));
  AfxTestProcessEvents(20);
  const int before = host.top.paints;
  EXPECT_EQ(AfxTestPaintCount(&host.top), before);
  host.top.Invalidate();
  CRect part(5, 5, 20, 20);
  host.top.InvalidateRect(&part);
  host.top.Invalidate();
  host.top.UpdateWindow();
  EXPECT_EQ(host.top.paints, before + 1);
  AfxTestProcessEvents(20);
  EXPECT_EQ(host.top.paints, before + 1);  // nothing left over for the event loop
  host.top.UpdateWindow();                 // nothing pending: no paint
  EXPECT_EQ(host.top.paints, before + 1);
}

TEST(Timers, DeliverWmTimerAndRestartOnTheSameId) {
  Host host;
  EXPECT_EQ(host.top.SetTimer(7, 10), 7u);
  EXPECT_NE(host.top.SetTimer(0, 10), 0u);  // id 0 is a valid timer of a window
  EXPECT_EQ(host.top.SetTimer(7, 10), 7u);  // restart, not a second timer
  std::vector<UINT_PTR> running = AfxTestRunningTimers(&host.top);
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, (std::vector<UINT_PTR>{0, 7}));
  ASSERT_TRUE(RunUntil([&] {
    return std::count(host.top.ticks.begin(), host.top.ticks.end(), 7u) >= 2 &&
           std::count(host.top.ticks.begin(), host.top.ticks.end(), 0u) >= 1;
  }));
  EXPECT_TRUE(host.top.KillTimer(7));
  EXPECT_FALSE(host.top.KillTimer(7));
  EXPECT_EQ(AfxTestRunningTimers(&host.top), std::vector<UINT_PTR>{0});
  host.top.DestroyWindow();
  EXPECT_EQ(host.top.m_hWnd, nullptr);
  EXPECT_TRUE(AfxTestRunningTimers(&host.top).empty());
}

TEST(Timers, KeepRunningWhileAMessageBoxWaits) {
  Host host;
  int ticksInsideBox = 0;
  bool inBox = false;
  host.top.onTick = [&](UINT_PTR) {
    if (!inBox) return;
    // The user answers only after the timer has ticked inside the box's own loop.
    if (++ticksInsideBox == 3) {
      EXPECT_TRUE(AfxTestDismissMessageBox());
    }
  };
  host.top.SetTimer(3, 10);
  inBox = true;
  const int answer = host.top.MessageBox("waiting", "caption", MB_OKCANCEL);
  inBox = false;
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(ticksInsideBox, 3);
  EXPECT_TRUE(host.top.keys.empty());  // the box's Enter was the box's, not its owner's
  EXPECT_FALSE(AfxTestDismissMessageBox());
}

TEST(Controls, ProgressRangeTravelsAsUnsigned16BitWords) {
  Host host;
  CProgressCtrl bar;
  ASSERT_TRUE(bar.CreateEx(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &host.top, 5));
  struct Case {
    const char* name;
    LPARAM range;
    int lower, upper;
  } cases[] = {
      {"plain", MAKELPARAM(0, 130), 0, 130},
      {"above 32767 via a short", MAKELPARAM(0, static_cast<unsigned short>(static_cast<short>(40030))), 0, 40030},
      {"maximum modulo 65536", static_cast<LPARAM>(0x00010000u * 3u + 0u), 0, 3},
      {"low word is the minimum", MAKELPARAM(7, 65535), 7, 65535},
  };
  for (const Case& c : cases) {
    bar.SendMessage(PBM_SETRANGE, 0, c.range);
    int lower = -1, upper = -1;
    AfxTestProgressRange(&bar, lower, upper);
    EXPECT_EQ(lower, c.lower) << c.name;
    EXPECT_EQ(upper, c.upper) << c.name;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, c.lower) << c.name;
    EXPECT_EQ(upper, c.upper) << c.name;
  }
  bar.SetRange(0, static_cast<short>(40030));
  EXPECT_EQ(bar.SendMessage(PBM_GETRANGE, FALSE), 40030);
  bar.SetPos(100);
  EXPECT_EQ(bar.SetPos(50000), 100);  // previous position
  EXPECT_EQ(bar.GetPos(), 40030);     // clamped into the range
  bar.SetPos(-5);
  EXPECT_EQ(bar.GetPos(), 0);
}

TEST(Controls, ProgressRange32KeepsBothEndsWhole) {
  Host host;
  CProgressCtrl bar;
  ASSERT_TRUE(bar.CreateEx(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &host.top, 5));
  bar.SetRange32(0, 65550);  // beyond 16 bits: no wrap
  int lower = -1, upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 65550);
  bar.SetPos(65540);
  EXPECT_EQ(bar.GetPos(), 65540);
  // The answer is the previous range as two 16-bit words, as PBM_SETRANGE's.
  EXPECT_EQ(bar.SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(-5), 2000000000), MAKELPARAM(0, 65550 & 0xFFFF));
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 2000000000);
  EXPECT_EQ(bar.GetPos(), 65540);
  bar.SetRange32(0, 100);
  EXPECT_EQ(bar.GetPos(), 100);  // clamped into the new range
}

// The screen shows every position as a bar newly made and set to it shows it, whether
// the position moved the fill or not: a full log's range in steps of a tick's worth of
// records or of one, and a short range whose every step moves the fill; on the
// download bar's size, with its border and without.
TEST(Controls, ProgressShowsEveryPositionAsANewBarDoes) {
  struct Case {
    DWORD border;
    int upper, from, to, step;
  } cases[] = {{WS_BORDER, 65550, 0, 65550, 37},
               {WS_BORDER, 65550, 20000, 21500, 3},
               {WS_BORDER, 130, 0, 130, 1},
               {0, 65550, 0, 700, 1},
               {0, 65550, 0, 65550, 111}};
  for (const Case& c : cases) {
    Host host;
    const DWORD style = WS_CHILD | WS_VISIBLE | c.border;
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, "msctls_progress32", "", style, CRect(0, 0, 146, 16), &host.top, 5));
    bar.SetRange32(0, c.upper);
    bar.SetPos(0);
    AfxTestProcessEvents();
    int shown = 0;
    for (int pos = c.from; pos <= c.to; pos += c.step) {
      bar.SetPos(pos);
      CProgressCtrl fresh;
      ASSERT_TRUE(fresh.CreateEx(0, "msctls_progress32", "", style, CRect(0, 40, 146, 56), &host.top, 6));
      fresh.SetRange32(0, c.upper);
      fresh.SetPos(pos);
      AfxTestProcessEvents();
      int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
      const std::vector<COLORREF> screen = AfxTestGrabScreen(&bar, w1, h1);
      const std::vector<COLORREF> expected = AfxTestGrabScreen(&fresh, w2, h2);
      ASSERT_FALSE(screen.empty());
      ASSERT_EQ(screen, expected) << "position " << pos << " of " << c.upper << (c.border ? ", border" : "");
      fresh.DestroyWindow();
      ++shown;
    }
    EXPECT_GT(shown, 100);
  }
}

TEST(Controls, ListBoxAnswersItsMessages) {
  Host host;
  CListBox list;
  ASSERT_TRUE(list.CreateEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 100, 80), &host.top, 6));
  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  EXPECT_EQ(list.AddString("first"), 0);
  EXPECT_EQ(list.AddString("zweite"), 1);
  EXPECT_EQ(list.AddString("a"), 2);  // not sorted
  EXPECT_EQ(list.GetCount(), 3);
  CString text;
  list.GetText(1, text);
  EXPECT_EQ(text, "zweite");
  EXPECT_EQ(list.GetTextLen(1), 6);
  EXPECT_EQ(list.GetTextLen(3), LB_ERR);
  EXPECT_EQ(list.SetCurSel(2), 2);
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.SetCurSel(9), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  list.ResetContent();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetClassName(), "ListBox");
}

TEST(Controls, UpDownAcceleratesLikeWindowsDefaults) {
  const std::pair<int, int> steps[] = {{0, 1}, {1999, 1}, {2000, 5}, {4999, 5}, {5000, 20}, {60000, 20}};
  for (const auto& [held, step] : steps) EXPECT_EQ(AfxTestUpDownStep(held), step) << held;
}

TEST(SystemMenu, OnlyWithWsSysmenuAndItKeepsAppendedItems) {
  CProbeWnd plain;
  ASSERT_TRUE(
      plain.CreateEx(0, AfxRegisterWndClass(0), "plain", WS_POPUP | WS_CAPTION, CRect(0, 0, 50, 50), nullptr, 0));
  EXPECT_EQ(plain.GetSystemMenu(FALSE), nullptr);
  CProbeWnd boxed;
  ASSERT_TRUE(boxed.CreateEx(0, AfxRegisterWndClass(0), "boxed", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             CRect(0, 0, 50, 50), nullptr, 0));
  CMenu* menu = boxed.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  const int before = menu->GetMenuItemCount();
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, 16, "&About Quillet...");
  EXPECT_EQ(boxed.GetSystemMenu(FALSE)->GetMenuItemCount(), before + 2);
  const CMenu::Item* about = menu->GetItem(before + 1);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->id, 16u);
  EXPECT_EQ(about->text, "&About Quillet...");
}

TEST(GenericWindow, CloseOfAPlainWindowDestroysItAndIconsAreKept) {
  CProbeWnd top;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "plain", WS_POPUP | WS_VISIBLE | WS_SYSMENU, CRect(0, 0, 50, 50),
                           nullptr, 0));
  static const std::uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  static const IconImage image{2, 2, pixels};
  static const IconResource icon{128, &image, 1};
  static const AfxResourceTable table{nullptr, 0, nullptr, 0, &icon, 1, nullptr, 0};
  AfxSetResourceTable(&table);
  HICON loaded = AfxLoadIcon(128);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(top.SetIcon(loaded, TRUE), nullptr);
  EXPECT_EQ(top.SetIcon(loaded, FALSE), nullptr);
  EXPECT_EQ(top.SetIcon(loaded, TRUE), loaded);  // the previous big icon
  EXPECT_EQ(top.GetIcon(FALSE), loaded);
  top.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(top.m_hWnd, nullptr);
}

TEST(Controls, ASortedListBoxInsertsInCaseInsensitiveOrder) {
  Host host;
  CListBox list;
  ASSERT_TRUE(list.CreateEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_SORT, CRect(0, 0, 100, 80), &host.top, 7));
  EXPECT_EQ(list.AddString("b"), 0);
  EXPECT_EQ(list.AddString("A"), 0);
  EXPECT_EQ(list.AddString("c"), 2);
  EXPECT_EQ(list.AddString("B"), 2);  // after the equal "b"
  CString text;
  list.GetText(1, text);
  EXPECT_EQ(text, "b");
}
