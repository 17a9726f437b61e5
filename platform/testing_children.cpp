// Test seam: the child windows of a window in template order.
#include "platform/testing.h"
#include "platform/window_state.h"
#include "platform/wnd.h"

std::vector<HWND> AfxTestChildWindows(CWnd* window) {
  if (!window) return {};
  return AfxChildrenOf(window->GetSafeHwnd());
}
