// The one place where Qt input becomes the system's messages: every input event for a
// layer window (or a Qt-internal child of one) is turned into a MSG and offered to
// PreTranslateMessage of the top-level window's object first; control notifications
// go to the parent window as WM_COMMAND.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/qt/window_state.h"
#include "platform/wnd.h"
#include "platform/qt/event_routing.h"

namespace {

// Translates mouse, wheel and key events into MSG structures. An application-wide filter finds the
// layer window behind the receiving widget, builds the message and offers it to
// PreTranslateMessage of the top-level window; if that takes it, the widget never gets the event.
// g_modifiers is stored before the offer so that handlers can read it, and g_last keeps an event
// from being translated again while Qt passes it up the parents. Control notifications go another
// way, straight into the parent's WindowProc.
Qt::KeyboardModifiers g_modifiers;

// Letters and digits have their ASCII codes as virtual keys, so Qt::Key_C becomes 'A' + 2 = 'C'. A
// key without a mapping gives 0, and its message is still offered with wParam 0.
UINT VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it is a plain Tab, and Shift is found in the
    // modifiers.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  return flags;
}

UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
  const bool right = button == Qt::RightButton;
  switch (type) {
    case QEvent::MouseMove:
      return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click, so it has to count as a button
    // down or that press would be lost.
    case QEvent::MouseButtonDblClick:
      return right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    case QEvent::MouseButtonRelease:
      return right ? WM_RBUTTONUP : WM_LBUTTONUP;
    default:
      return WM_NULL;
  }
}

// Qt hands an ignored mouse or key event on to the parent widgets; each event is
// translated once, at its first receiver.
struct EventKey {
  int type = 0;
  quint64 timestamp = 0;
  QPointF global;
  int key = 0;
  // Not part of operator==; only the key branch of the filter compares it, separately.
  const QEvent* event = nullptr;
  bool operator==(const EventKey& o) const {
    return type == o.type && timestamp == o.timestamp && global == o.global && key == o.key;
  }
};
EventKey g_last;

class AfxEventRouter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The filter sees every event of the application, so the type is tested before any window
    // lookup.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::Wheel)
      return false;
    // Qt also sends input events to QWindow objects, for which the cast below would be wrong.
    if (!object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    HWND h = AfxHandleOfAncestor(widget);
    if (!h) return false;
    HWND top = AfxTopLevelOf(h);
    if (!top) return false;

    MSG msg;
    msg.hwnd = h;
    EventKey key;
    key.type = type;
    key.event = event;
    const QPoint origin = AfxClientOrigin(h);
    QWidget* hostWidget = AfxWidgetOf(h);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      auto* e = static_cast<QKeyEvent*>(event);
      key.timestamp = e->timestamp();
      key.key = e->key();
      // Qt hands the same QKeyEvent object on to the parents, so the address must match too. Two
      // separate key events with equal time and code are thus both translated.
      if (g_last.event == event && g_last == key) return false;
      g_modifiers = e->modifiers();
      const bool alt = e->modifiers() & Qt::AltModifier;
      // With Alt held a press becomes WM_SYSKEYDOWN, which CDialog::PreTranslateMessage passes by,
      // as it handles WM_KEYDOWN only.
      msg.message = type == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : WM_KEYUP;
      msg.wParam = VirtualKeyOf(e->key());
      msg.lParam = 1;  // repeat count
      msg.time = static_cast<DWORD>(e->timestamp());
      const QPoint cursor = QCursor::pos();
      msg.pt = POINT{cursor.x(), cursor.y()};
    } else if (type == QEvent::Wheel) {
      auto* e = static_cast<QWheelEvent*>(event);
      key.timestamp = e->timestamp();
      key.global = e->globalPosition();
      if (g_last == key) return false;
      g_modifiers = e->modifiers();
      msg.message = WM_MOUSEWHEEL;
      // The wheel delta goes into the high word as a signed 16-bit value: -120 is stored as 0xFF88
      // and has to be read back as a short.
      msg.wParam = MAKEWPARAM(static_cast<unsigned>(MouseKeyFlags(e->buttons(), e->modifiers())),
                              static_cast<unsigned>(static_cast<short>(e->angleDelta().y())));
      // Wheel messages carry screen coordinates in lParam, unlike the other mouse messages below,
      // which use client coordinates.
      const QPoint g = e->globalPosition().toPoint();
      msg.lParam = MAKELPARAM(static_cast<unsigned>(g.x()), static_cast<unsigned>(g.y()));
      msg.pt = POINT{g.x(), g.y()};
      msg.time = static_cast<DWORD>(e->timestamp());
    } else {
      auto* e = static_cast<QMouseEvent*>(event);
      key.timestamp = e->timestamp();
      key.global = e->globalPosition();
      key.key = static_cast<int>(e->button());
      // No address test here: Qt builds a new mouse event for each parent it passes an ignored one
      // to, so time, position and button have to identify it.
      if (g_last == key) return false;
      g_modifiers = e->modifiers();
      msg.message = MouseMessage(type, e->button());
      msg.wParam = MouseKeyFlags(e->buttons(), e->modifiers());
      const QPoint g = e->globalPosition().toPoint();
      // Can be negative while a drag leaves the window; -5 is packed as 0xFFFB and must be read
      // back as signed.
      QPoint local = hostWidget ? hostWidget->mapFromGlobal(g) - origin : QPoint();
      msg.lParam = MAKELPARAM(static_cast<unsigned>(static_cast<unsigned short>(local.x())),
                              static_cast<unsigned>(static_cast<unsigned short>(local.y())));
      msg.pt = POINT{g.x(), g.y()};
      msg.time = static_cast<DWORD>(e->timestamp());
    }
    // Set before the offer, because a handler may run a nested event loop; storing it afterwards
    // would overwrite the key of a newer event.
    g_last = key;
    if (CWnd::FromHandle(top)->PreTranslateMessage(&msg)) {
      event->accept();
      return true;
    }
    return false;
  }
};

}  // namespace

Qt::KeyboardModifiers AfxCurrentModifiers() { return g_modifiers; }

void AfxInstallEventRouting() {
  static AfxEventRouter* router = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing is installed, and a later call can still do it.
  if (!app || router) return;
  router = new AfxEventRouter;
  router->setParent(app);
  app->installEventFilter(router);
  // The router is a child of the application and is deleted with it. Resetting the pointer lets a
  // new application object get its own router.
  QObject::connect(app, &QObject::destroyed, []() { router = nullptr; });
}

bool AfxParentNotificationsLocked(HWND control) {
  AfxWindowState* parent = AfxStateOf(AfxParentOf(control));
  return parent && parent->notificationsLocked > 0;
}

void AfxNotifyParent(HWND control, UINT code) {
  AfxWindowState* st = AfxStateOf(control);
  if (!st) return;
  HWND parent = AfxParentOf(control);
  if (!parent) return;
  // A direct call: the parent's handlers have finished when it returns and may have destroyed the
  // control by then.
  CWnd::FromHandle(parent)->WindowProc(WM_COMMAND, MAKEWPARAM(st->id, code), reinterpret_cast<LPARAM>(control));
}
