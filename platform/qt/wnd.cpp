// CWnd on Qt widgets: window life (FromHandle, CreateEx, DestroyWindow, Attach),
// children and geometry.
#include <QWidget>

#include <algorithm>

#include "platform/controls.h"
#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

namespace {

// The inert object that stands for "no window".
CWnd& InertWindow() {
  static CWnd* inert = new CWnd;
  return *inert;
}

std::unique_ptr<CWnd> MakeStandIn(AfxWindowKind kind) {
  switch (kind) {
    case AfxWindowKind::Edit:
      return std::make_unique<CEdit>();
    case AfxWindowKind::PushButton:
    case AfxWindowKind::RadioButton:
    case AfxWindowKind::GroupBox:
      return std::make_unique<CButton>();
    case AfxWindowKind::ListBox:
      return std::make_unique<CListBox>();
    case AfxWindowKind::Progress:
      return std::make_unique<CProgressCtrl>();
    case AfxWindowKind::Static:
      return std::make_unique<CStatic>();
    default:
      return std::make_unique<CWnd>();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CWnd: life

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {AFX_MSGMAP_ENTRY{}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (AfxWindowState* st = AfxStateOf(m_hWnd)) {
    if (st->owner == this) {
      st->owner = nullptr;
      AfxDestroyWindowState(m_hWnd);
    } else if (st->attached == this) {
      st->attached = nullptr;
    }
  }
  m_hWnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  if (!st) return &InertWindow();
  if (st->owner) return st->owner;
  if (st->attached) return st->attached;
  if (!st->temp) {
    st->temp = MakeStandIn(st->kind);
    st->temp->m_hWnd = hwnd;
  }
  return st->temp.get();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
  if (m_hWnd || !AfxHaveGuiApplication()) return FALSE;
  HWND parentHandle = parent ? parent->m_hWnd : nullptr;
  QWidget* parentWidget = AfxWidgetOf(parentHandle);
  if ((style & WS_CHILD) && !parentWidget) return FALSE;

  auto state = std::make_unique<AfxWindowState>();
  AfxWindowState* st = state.get();
  st->owner = this;
  st->id = id;
  st->style = style;
  st->exStyle = exStyle;
  st->parent = (style & WS_CHILD) ? parentHandle : nullptr;
  if (exStyle & WS_EX_CLIENTEDGE) st->clientOrigin = QPoint(2, 2);

  QWidget* w = nullptr;
  if (className) w = AfxCreateControlWidget(st, className, windowName, (style & WS_CHILD) ? parentWidget : nullptr, 0);
  if (!w) {
    st->kind = AfxWindowKind::Generic;
    st->className = className ? className : "AfxWnd";
    if (style & WS_CHILD) {
      w = AfxCreateGenericWidget(parentWidget, Qt::Widget);
      st->text = windowName ? windowName : "";
    } else {
      w = AfxCreateGenericWidget(parentWidget, Qt::Window);
      w->setWindowTitle(AfxToQt(windowName));
    }
  }
  st->widget = w;
  const CRect r(rect);
  QPoint topLeft(r.left, r.top);
  if (st->parent) topLeft += AfxClientOrigin(st->parent);
  w->setGeometry(QRect(topLeft, QSize(std::max<LONG>(0, r.Width()), std::max<LONG>(0, r.Height()))));
  if (style & WS_DISABLED) w->setEnabled(false);
  m_hWnd = AfxRegisterWindow(std::move(state));
  if (style & WS_VISIBLE) w->show();
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!AfxStateOf(m_hWnd)) {
    m_hWnd = nullptr;
    return FALSE;
  }
  FromHandle(m_hWnd)->WindowProc(WM_DESTROY, 0, 0);
  AfxDestroyWindowState(m_hWnd);
  m_hWnd = nullptr;
  return TRUE;
}

BOOL CWnd::Attach(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  if (m_hWnd || !st) return FALSE;
  m_hWnd = hwnd;
  if (!st->owner && !st->attached) st->attached = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (AfxWindowState* st = AfxStateOf(h))
    if (st->attached == this) st->attached = nullptr;
  m_hWnd = nullptr;
  return h;
}

// ---------------------------------------------------------------------------
// Children and geometry

CWnd* CWnd::GetDlgItem(int id) const {
  for (HWND child : AfxChildrenOf(m_hWnd))
    if (child->id == static_cast<UINT>(id)) return FromHandle(child);
  return &InertWindow();
}

int CWnd::GetDlgCtrlID() const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  return st ? static_cast<int>(st->id) : 0;
}

CWnd* CWnd::GetParent() const {
  HWND p = AfxParentOf(m_hWnd);
  return p ? FromHandle(p) : nullptr;
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{};
  QWidget* w = AfxWidgetOf(m_hWnd);
  if (!w) return;
  QRect g;
  if (w->isWindow()) {
    g = w->frameGeometry();
  } else {
    g = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  }
  *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  const QSize s = AfxClientSize(m_hWnd);
  *rect = RECT{0, 0, s.width(), s.height()};
}

void CWnd::ScreenToClient(POINT* point) const {
  QWidget* w = AfxWidgetOf(m_hWnd);
  if (!w || !point) return;
  const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y)) - AfxClientOrigin(m_hWnd);
  point->x = p.x();
  point->y = p.y();
}

void CWnd::ScreenToClient(RECT* rect) const {
  if (!rect || !AfxWidgetOf(m_hWnd)) return;
  POINT a{rect->left, rect->top};
  POINT b{rect->right, rect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* point) const {
  QWidget* w = AfxWidgetOf(m_hWnd);
  if (!w || !point) return;
  const QPoint p = w->mapToGlobal(QPoint(point->x, point->y) + AfxClientOrigin(m_hWnd));
  point->x = p.x();
  point->y = p.y();
}

void CWnd::ClientToScreen(RECT* rect) const {
  if (!rect || !AfxWidgetOf(m_hWnd)) return;
  POINT a{rect->left, rect->top};
  POINT b{rect->right, rect->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return;
  QPoint topLeft(x, y);
  if (HWND p = AfxParentOf(m_hWnd)) topLeft += AfxClientOrigin(p);
  st->widget->setGeometry(QRect(topLeft, QSize(std::max(0, width), std::max(0, height))));
  if (repaint) st->widget->update();
}
