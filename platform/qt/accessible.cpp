// Accessible names and descriptions on Qt's widgets, which Qt's accessibility bridge
// hands to the desktop's screen reader.
#include <QString>
#include <QWidget>

#include "platform/qt_bridge.h"
#include "platform/window_state.h"
#include "platform/wnd.h"

namespace {

// The widget that stands for the window's child: the window itself, or an arrow of
// an up-down control.
QWidget* AccessibleWidget(HWND hwnd, LONG childId) {
  if (childId == CHILDID_SELF) return AfxWidgetOf(hwnd);
  if (childId == 1 || childId == 2) return AfxUpDownArrow(hwnd, childId == 1);
  return nullptr;
}

}  // namespace

BOOL AfxSetAccessibleName(HWND hwnd, LONG childId, LPCSTR name) {
  QWidget* widget = AccessibleWidget(hwnd, childId);
  if (!widget) return FALSE;
  const QString text = QString::fromUtf8(name ? name : "");
  if (widget->accessibleName() != text) widget->setAccessibleName(text);
  return TRUE;
}

BOOL AfxSetAccessibleDescription(HWND hwnd, LONG childId, LPCSTR description) {
  QWidget* widget = AccessibleWidget(hwnd, childId);
  if (!widget) return FALSE;
  const QString text = QString::fromUtf8(description ? description : "");
  // Qt tells the screen reader of every change; a redraw that keeps the page says nothing.
  if (widget->accessibleDescription() != text) widget->setAccessibleDescription(text);
  return TRUE;
}
