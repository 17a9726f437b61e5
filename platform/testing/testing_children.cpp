// Test seams: the child windows of a window in template order, and the visible
// top-level windows.
#include <QApplication>

#include "platform/testing/testing.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

std::vector<HWND> AfxTestChildWindows(CWnd* window) {
  if (!window) return {};
  return AfxChildrenOf(window->GetSafeHwnd());
}

std::vector<HWND> AfxTestTopLevelWindows() {
  std::vector<HWND> out;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return out;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    if (HWND hwnd = AfxHandleOf(widget)) out.push_back(hwnd);
  }
  return out;
}
