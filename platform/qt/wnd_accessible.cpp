// Accessible names and descriptions on Qt's widgets, which Qt's accessibility bridge
// hands to the desktop's screen reader.
#include <QString>
#include <QWidget>

#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

namespace {

// The widget that stands for the window's child: the window itself, or an arrow of
// an up-down control.
QWidget* AccessibleWidget(HWND hwnd, LONG childId) {
  if (childId == CHILDID_SELF) return AfxWidgetOf(hwnd);
  if (childId == 1 || childId == 2) return AfxUpDownArrow(hwnd, childId == 1);
  return nullptr;
}

// Qt tells the screen reader of every change, so an unchanged text is not set again
// (a redraw that keeps the chart's page says nothing).
BOOL SetAccessibleText(HWND hwnd, LONG childId, LPCSTR text, bool description) {
  QWidget* widget = AccessibleWidget(hwnd, childId);
  if (!widget) return FALSE;
  const QString value = AfxToQt(text ? text : "");
  if ((description ? widget->accessibleDescription() : widget->accessibleName()) == value) return TRUE;
  if (description)
    widget->setAccessibleDescription(value);
  else
    widget->setAccessibleName(value);
  return TRUE;
}

}  // namespace

BOOL AfxSetAccessibleName(HWND hwnd, LONG childId, LPCSTR name) {
  return SetAccessibleText(hwnd, childId, name, false);
}

BOOL AfxSetAccessibleDescription(HWND hwnd, LONG childId, LPCSTR description) {
  return SetAccessibleText(hwnd, childId, description, true);
}
