// Inside the layer only: how the layer's services reach the windows' Qt widgets.
// Included by platform/*.cpp, never by the system's code.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QWidget>

#include "platform/types.h"

// The widget that shows the window, or null for a null or destroyed handle.
QWidget* AfxWidgetOf(HWND hwnd);
// The handle of a widget made by the layer, or null.
HWND AfxHandleOf(const QWidget* widget);
// The painter of the paint that is running now for the window (inside its WM_PAINT),
// already translated to the client origin; null outside a paint.
QPainter* AfxActivePainter(HWND hwnd);
// Offset of the client area inside the widget: (2, 2) with WS_EX_CLIENTEDGE, else (0, 0).
QPoint AfxClientOrigin(HWND hwnd);
// Size of the client area in pixels.
QSize AfxClientSize(HWND hwnd);
// Makes sure a QApplication exists (offscreen tests create it through AfxTestInit).
bool AfxHaveGuiApplication();
