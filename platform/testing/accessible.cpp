// Test seam: what Qt's accessibility interface reports for a window of the layer.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include "platform/qt_bridge.h"
#include "platform/testing.h"
#include "platform/window_state.h"
#include "platform/wnd.h"

AfxAccessibleText AfxTestAccessibleText(CWnd* window, LONG childId) {
  HWND hwnd = window ? window->m_hWnd : nullptr;
  QWidget* widget = childId == CHILDID_SELF ? AfxWidgetOf(hwnd) : AfxUpDownArrow(hwnd, childId == 1);
  if (!widget || (childId != CHILDID_SELF && childId != 1 && childId != 2)) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface || !iface->isValid()) return {};
  return {CString(iface->text(QAccessible::Name).toUtf8().toStdString()),
          CString(iface->text(QAccessible::Description).toUtf8().toStdString()), true};
}
