// Inside the layer only: the state behind an HWND and the table of live handles,
// shared by the window, dialog, control, routing and testing services.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;
class CMenu;
class CDialog;

// The kinds of widget the layer makes; the class name is kept for GetClassName.
enum class AfxWindowKind {
  Generic,  // CreateEx windows and dialogs: a plain area painted through WM_PAINT
  Edit,
  PushButton,
  RadioButton,
  GroupBox,
  ListBox,
  Static,
  Progress,
  UpDown,
};

struct AfxWindowState {
  QPointer<QWidget> widget;
  AfxWindowKind kind = AfxWindowKind::Generic;
  CWnd* owner = nullptr;       // the object that created the window (its permanent CWnd)
  CWnd* attached = nullptr;    // an object bound later by DDX_Control / Attach
  std::unique_ptr<CWnd> temp;  // layer-owned stand-in for FromHandle when neither exists
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  CString className;
  QPoint clientOrigin;  // (2, 2) with WS_EX_CLIENTEDGE
  std::map<UINT_PTR, QTimer*> timers;
  QPainter* painter = nullptr;  // set while the window's WM_PAINT runs
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  int paintCount = 0;
  int notificationsLocked = 0;  // > 0 while UpdateData runs on this window
  std::unique_ptr<CMenu> systemMenu;
  bool isDialog = false;
  int serial = 0;         // creation order: template order for a dialog's controls
  HWND parent = nullptr;  // the parent window, null for a top-level window
  CString text;           // window text of windows whose widget shows none
  QRegion pendingUpdate;  // invalidated since the last paint (for UpdateWindow)
  // The whole window is already marked for the next paint (generic windows only, whose
  // paint clears it): further invalidations have nothing to add.
  bool wholePending = false;

  // Progress bar: range and position (PBM_SETRANGE gives unsigned 16-bit ends,
  // PBM_SETRANGE32 signed 32-bit ones).
  int progressLower = 0;
  int progressUpper = 100;
  int progressPos = 0;

  // Up-down control.
  int upDownPos = 0;
  int upDownLower = 0;
  int upDownUpper = 100;

  // The window's system menu, made (or remade on revert) with its default items.
  CMenu* SystemMenu(bool revert);
  ~AfxWindowState();
};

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

// The live state of a handle, or null when the handle is null or destroyed.
AfxWindowState* AfxStateOf(HWND hwnd);
// Registers the state of a new widget and returns its handle.
HWND AfxRegisterWindow(std::unique_ptr<AfxWindowState> state);
// Forgets the window (and its children's windows), stops its timers, clears the
// handles of the objects bound to it, and deletes its widget once control returns to
// the event loop.
void AfxDestroyWindowState(HWND hwnd);
// The handle of the layer window that contains widget (itself or a Qt-internal child).
HWND AfxHandleOfAncestor(const QWidget* widget);
// The handle of the top-level layer window around hwnd.
HWND AfxTopLevelOf(HWND hwnd);
// The parent window's handle (null for a top-level window).
HWND AfxParentOf(HWND hwnd);
// Direct child windows of hwnd, in creation (template) order.
std::vector<HWND> AfxChildrenOf(HWND hwnd);

// The layer's generic window widget (dialogs and CreateEx windows).
QWidget* AfxCreateGenericWidget(QWidget* parent, Qt::WindowFlags flags);
