// Test seam: what Qt's accessibility interface reports for a window of the layer.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/window_state.h"
#include "platform/testing/testing.h"
#include "platform/wnd.h"

AfxAccessibleText AfxTestAccessibleText(CWnd* window, LONG childId) {
  HWND hwnd = window ? window->m_hWnd : nullptr;
  QWidget* widget = childId == CHILDID_SELF ? AfxWidgetOf(hwnd) : AfxUpDownArrow(hwnd, childId == 1);
  if (!widget || (childId != CHILDID_SELF && childId != 1 && childId != 2)) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface || !iface->isValid()) return {};
  return {AfxFromQt(iface->text(QAccessible::Name)), AfxFromQt(iface->text(QAccessible::Description)), true};
}
