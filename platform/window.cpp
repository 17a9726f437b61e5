// CWnd on Qt widgets: handles and their state, the generic window class, messages,
// geometry, text, painting, timers, icons, the system menu and data exchange.
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>
#include <qdrawutil.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/icon_state.h"
#include "platform/window_state.h"
#include "platform/wnd.h"

struct CMenu::Impl {
  std::vector<CMenu::Item> items;
};

namespace {

std::unordered_set<AfxWindowState*>& LiveStates() {
  static auto* states = new std::unordered_set<AfxWindowState*>;
  return *states;
}

std::unordered_map<const QWidget*, HWND>& HandleByWidget() {
  static auto* map = new std::unordered_map<const QWidget*, HWND>;
  return *map;
}

int g_nextSerial = 1;

QString ToQ(const char* text) { return QString::fromUtf8(text ? text : ""); }
CString FromQ(const QString& text) { return CString(text.toUtf8().toStdString()); }

// The inert object that stands for "no window".
CWnd& InertWindow() {
  static CWnd* inert = new CWnd;
  return *inert;
}

// The generic window: its paint goes to the owner's WM_PAINT with the painter
// published for CPaintDC; a close request becomes SC_CLOSE.
class AfxGenericWidget : public QWidget {
 public:
  AfxGenericWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    HWND h = AfxHandleOf(this);
    AfxWindowState* st = AfxStateOf(h);
    if (!st) return;
    QPainter painter(this);
    if (st->exStyle & WS_EX_CLIENTEDGE) qDrawWinPanel(&painter, rect(), palette(), true);
    const QSize client = AfxClientSize(h);
    painter.setClipRect(QRect(st->clientOrigin, client) & event->rect());
    painter.translate(st->clientOrigin);
    QPainter* previous = st->painter;
    st->painter = &painter;
    st->pendingUpdate = QRegion();
    st->wholePending = false;
    ++st->paintCount;
    CWnd::FromHandle(h)->WindowProc(WM_PAINT, 0, 0);
    if (AfxWindowState* still = AfxStateOf(h)) still->painter = previous;
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    HWND h = AfxHandleOf(this);
    if (AfxStateOf(h)) CWnd::FromHandle(h)->WindowProc(WM_SYSCOMMAND, SC_CLOSE, 0);
  }
};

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
// Handles and their state

AfxWindowState::~AfxWindowState() {
  if (systemMenu) {
    delete systemMenu->m_impl;
    systemMenu->m_impl = nullptr;
  }
}

// The handle last found alive: drawing asks about the same window thousands of times
// in a row. Cleared when that window's state goes.
static AfxWindowState* g_lastLive = nullptr;

AfxWindowState* AfxStateOf(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (hwnd == g_lastLive) return hwnd;
  if (!LiveStates().count(hwnd)) return nullptr;
  g_lastLive = hwnd;
  return hwnd;
}

HWND AfxRegisterWindow(std::unique_ptr<AfxWindowState> state) {
  AfxWindowState* st = state.release();
  st->serial = g_nextSerial++;
  LiveStates().insert(st);
  QWidget* w = st->widget;
  if (w) {
    HandleByWidget()[w] = st;
    w->setMouseTracking(true);
    // A widget deleted behind the layer's back (its parent went, the application
    // ended) takes its handle with it.
    // The lookup is by widget: a handle value may be reused once its window is gone.
    QObject::connect(w, &QObject::destroyed, [w]() {
      if (HWND h = AfxHandleOf(w)) AfxDestroyWindowState(h);
    });
  }
  return st;
}

std::vector<HWND> AfxChildrenOf(HWND hwnd) {
  std::vector<HWND> out;
  if (!AfxStateOf(hwnd)) return out;
  for (AfxWindowState* st : LiveStates())
    if (st->parent == hwnd) out.push_back(st);
  std::sort(out.begin(), out.end(), [](HWND a, HWND b) { return a->serial < b->serial; });
  return out;
}

void AfxDestroyWindowState(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  if (!st) return;
  for (HWND child : AfxChildrenOf(hwnd)) AfxDestroyWindowState(child);
  LiveStates().erase(st);
  if (g_lastLive == st) g_lastLive = nullptr;
  for (auto& [id, timer] : st->timers) {
    timer->stop();
    timer->deleteLater();
  }
  st->timers.clear();
  if (st->owner) st->owner->m_hWnd = nullptr;
  if (st->attached) st->attached->m_hWnd = nullptr;
  if (st->temp) st->temp->m_hWnd = nullptr;
  if (QWidget* w = st->widget) {
    HandleByWidget().erase(w);
    w->hide();
    // Deferred: the window may be destroyed from inside one of its own signals.
    w->deleteLater();
  }
  delete st;
}

QWidget* AfxWidgetOf(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  return st ? st->widget.data() : nullptr;
}

HWND AfxHandleOf(const QWidget* widget) {
  auto& map = HandleByWidget();
  auto it = map.find(widget);
  return it == map.end() ? nullptr : it->second;
}

HWND AfxHandleOfAncestor(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (HWND h = AfxHandleOf(widget)) return h;
    // A window of Qt's own (a message box or file dialog owned by a dialog) is not
    // part of its owner: its input must not reach the owner's PreTranslateMessage.
    if (widget->isWindow()) return nullptr;
  }
  return nullptr;
}

HWND AfxParentOf(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  return st && AfxStateOf(st->parent) ? st->parent : nullptr;
}

HWND AfxTopLevelOf(HWND hwnd) {
  if (!AfxStateOf(hwnd)) return nullptr;
  while (HWND p = AfxParentOf(hwnd)) hwnd = p;
  return hwnd;
}

QPainter* AfxActivePainter(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  return st ? st->painter : nullptr;
}

QPoint AfxClientOrigin(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  return st ? st->clientOrigin : QPoint();
}

QSize AfxClientSize(HWND hwnd) {
  AfxWindowState* st = AfxStateOf(hwnd);
  if (!st || !st->widget) return QSize();
  const QSize size = st->widget->size();
  return QSize(std::max(0, size.width() - 2 * st->clientOrigin.x()),
               std::max(0, size.height() - 2 * st->clientOrigin.y()));
}

bool AfxHaveGuiApplication() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  if (QCoreApplication::instance()) return false;  // a non-GUI application exists: cannot add one
  // Made at the first need of a window, with no arguments of the command line: those
  // are the program's, not Qt's.
  static int argc = 1;
  static std::string name = AfxExecutableName().str();
  static char* argv[] = {name.data(), nullptr};
  new QApplication(argc, argv);
  AfxInstallEventRouting();
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

QWidget* AfxCreateGenericWidget(QWidget* parent, Qt::WindowFlags flags) {
  return new AfxGenericWidget(parent, flags);
}

LPCSTR AfxRegisterWndClass(UINT, HCURSOR, const void*, HICON) { return "AfxWnd"; }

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

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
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
      w->setWindowTitle(ToQ(windowName));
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
// Messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return 0;
  LRESULT result = 0;
  if (AfxControlMessage(st, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);
      HICON& slot = wParam == ICON_BIG ? st->iconBig : st->iconSmall;
      HICON old = slot;
      slot = icon;
      if (st->widget && st->widget->isWindow()) {
        QIcon qicon = AfxIconToQIcon(st->iconBig ? st->iconBig : st->iconSmall);
        if (st->iconBig && st->iconSmall && st->iconBig != st->iconSmall)
          for (const QImage& image : st->iconSmall->images) qicon.addPixmap(QPixmap::fromImage(image));
        st->widget->setWindowIcon(qicon);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_ICONERASEBKGND:
      // The icon's background is the window's own background colour.
      if (st->painter && st->widget)
        st->painter->fillRect(QRect(QPoint(0, 0), AfxClientSize(m_hWnd)), st->widget->palette().window());
      return 1;
    default:
      return FromHandle(m_hWnd)->WindowProc(message, wParam, lParam);
  }
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return GetDlgItem(id)->SendMessage(message, wParam, lParam);
}

void CWnd::CheckDlgButton(int id, UINT check) { GetDlgItem(id)->SendMessage(BM_SETCHECK, check, 0); }

UINT CWnd::IsDlgButtonChecked(int id) const {
  return static_cast<UINT>(GetDlgItem(id)->SendMessage(BM_GETCHECK, 0, 0));
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (!result) result = &local;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT notifyResult = 0;
    if (!OnNotify(wParam, lParam, &notifyResult)) return FALSE;
    *result = notifyResult;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), message, 0, 0);
  if (!e) return FALSE;
  switch (e->nSig) {
    case AfxSig_vv:
      if (!e->pfn_vv) return FALSE;
      (this->*(e->pfn_vv))();
      *result = 0;
      return TRUE;
    case AfxSig_vwl:
      if (!e->pfn_vwl) return FALSE;
      (this->*(e->pfn_vwl))(static_cast<UINT>(wParam), lParam);
      *result = 0;
      return TRUE;
    case AfxSig_vw:
      if (!e->pfn_vw) return FALSE;
      (this->*(e->pfn_vw))(static_cast<UINT_PTR>(wParam));
      *result = 0;
      return TRUE;
    case AfxSig_hv:
      if (!e->pfn_hv) return FALSE;
      *result = reinterpret_cast<LRESULT>((this->*(e->pfn_hv))());
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      if (st->isDialog) {
        // A dialog turns a close request into its cancel command.
        HWND cancel = GetDlgItem(IDCANCEL)->m_hWnd;
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      } else {
        DestroyWindow();
      }
      return 0;
    default:
      return 0;
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (lParam != 0 && st && st->notificationsLocked > 0) return FALSE;
  return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (st && st->notificationsLocked > 0) return FALSE;
  const AFX_MSGMAP_ENTRY* e =
      AfxFindMessageEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (!e || e->nSig != AfxSig_vNMHDRpl || !e->pfn_notify) return FALSE;
  LRESULT local = 0;
  (this->*(e->pfn_notify))(header, result ? result : &local);
  return TRUE;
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

// ---------------------------------------------------------------------------
// Text and state

void CWnd::SetWindowText(LPCSTR text) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return;
  const QString q = ToQ(text);
  st->text = text ? text : "";
  QWidget* w = st->widget;
  switch (st->kind) {
    case AfxWindowKind::Edit:
      static_cast<QLineEdit*>(w)->setText(q);
      break;
    case AfxWindowKind::PushButton:
    case AfxWindowKind::RadioButton:
      static_cast<QAbstractButton*>(w)->setText(q);
      break;
    case AfxWindowKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(q);
      break;
    case AfxWindowKind::Static:
      if ((st->style & 0x1F) != SS_ICON) static_cast<QLabel*>(w)->setText(q);  // an icon static keeps its icon
      break;
    default:
      if (w->isWindow()) w->setWindowTitle(q);
      break;
  }
}

void CWnd::GetWindowText(CString& text) const {
  text.Empty();
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return;
  QWidget* w = st->widget;
  switch (st->kind) {
    case AfxWindowKind::Edit:
      text = FromQ(static_cast<QLineEdit*>(w)->text());
      break;
    case AfxWindowKind::PushButton:
    case AfxWindowKind::RadioButton:
      text = FromQ(static_cast<QAbstractButton*>(w)->text());
      break;
    case AfxWindowKind::GroupBox:
      text = FromQ(static_cast<QGroupBox*>(w)->title());
      break;
    default:
      text = w->isWindow() ? FromQ(w->windowTitle()) : st->text;
      break;
  }
}

int CWnd::GetWindowTextLength() const {
  CString text;
  GetWindowText(text);
  return text.GetLength();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = AfxWidgetOf(m_hWnd);
  if (!w) return FALSE;
  const BOOL wasDisabled = !w->isEnabled();
  w->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = AfxWidgetOf(m_hWnd);
  return w && w->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = AfxWidgetOf(m_hWnd);
  return w && w->isVisible();
}

BOOL CWnd::ShowWindow(int command) {
  QWidget* w = AfxWidgetOf(m_hWnd);
  if (!w) return FALSE;
  const BOOL wasVisible = w->isVisible();
  switch (command) {
    case SW_HIDE:
      w->hide();
      break;
    case SW_MINIMIZE:
      w->showMinimized();
      break;
    case SW_RESTORE:
      w->showNormal();
      break;
    default:
      w->show();
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsIconic() const {
  QWidget* w = AfxWidgetOf(m_hWnd);
  return w && w->isWindow() && w->isMinimized();
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = GetFocus();
  if (QWidget* w = AfxWidgetOf(m_hWnd)) w->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Without an active window (the offscreen platform) the innermost dialog's own
    // focus child counts.
    QWidget* window = QApplication::activeWindow();
    if (!window)
      if (CDialog* d = AfxActiveModalDialog()) window = AfxWidgetOf(d->m_hWnd);
    if (window) focus = window->focusWidget();
  }
  HWND h = AfxHandleOfAncestor(focus);
  return h ? FromHandle(h) : nullptr;
}

DWORD CWnd::GetStyle() const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return 0;
  DWORD style = st->style & ~(WS_VISIBLE | WS_DISABLED);
  if (st->widget) {
    if (st->widget->isVisible()) style |= WS_VISIBLE;
    if (!st->widget->isEnabled()) style |= WS_DISABLED;
  }
  return style;
}

DWORD CWnd::GetExStyle() const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  return st ? st->exStyle : 0;
}

CString CWnd::GetClassName() const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  return st ? st->className : CString();
}

// ---------------------------------------------------------------------------
// Painting

void CWnd::Invalidate(BOOL) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return;
  // A redraw of the chart invalidates thousands of times; once the whole window is
  // pending, the rest would only repeat Qt's update bookkeeping.
  if (st->wholePending) return;
  st->pendingUpdate = QRegion(st->widget->rect());
  st->widget->update();
  st->wholePending = st->kind == AfxWindowKind::Generic;
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return;
  if (!rect) {
    Invalidate(erase);
    return;
  }
  if (st->wholePending) return;
  const QRect r = QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                      .translated(st->clientOrigin);
  st->pendingUpdate += r;
  st->widget->update(r);
}

void CWnd::UpdateWindow() {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget || st->pendingUpdate.isEmpty()) return;
  const QRegion region = st->pendingUpdate;
  st->widget->repaint(region);
}

// ---------------------------------------------------------------------------
// Timers

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !st->widget) return 0;
  QTimer*& timer = st->timers[id];
  if (!timer) {
    timer = new QTimer(st->widget);
    QWidget* owner = st->widget;
    QObject::connect(timer, &QTimer::timeout, timer, [owner, id]() {
      if (HWND h = AfxHandleOf(owner)) CWnd::FromHandle(h)->WindowProc(WM_TIMER, id, 0);
    });
  }
  // Windows raises periods below 10 ms to 10 ms.
  timer->start(static_cast<int>(std::max<UINT>(elapseMs, 10)));
  return id ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return FALSE;
  auto it = st->timers.find(id);
  if (it == st->timers.end()) return FALSE;
  it->second->stop();
  it->second->deleteLater();
  st->timers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Icons and the system menu

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return nullptr;
  return bigIcon ? st->iconBig : st->iconSmall;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !(st->style & WS_SYSMENU)) return nullptr;
  return st->SystemMenu(revert != FALSE);
}

CMenu* AfxWindowState::SystemMenu(bool revert) {
  if (!systemMenu || revert) {
    if (systemMenu) delete systemMenu->m_impl;
    systemMenu = std::make_unique<CMenu>();
    systemMenu->m_impl = new CMenu::Impl;
    systemMenu->m_impl->items.push_back(CMenu::Item{MF_STRING, SC_CLOSE, CString("&Close")});
  }
  return systemMenu.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) {
  // A menu object made by the caller keeps its items for the life of the process
  // (the class has no destructor of its own); the system menu's items are freed with
  // its window.
  if (!m_impl) m_impl = new Impl;
  m_impl->items.push_back(Item{flags, id, CString(text ? text : "")});
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_impl ? static_cast<int>(m_impl->items.size()) : 0; }

const CMenu::Item* CMenu::GetItem(int index) const {
  if (!m_impl || index < 0 || index >= static_cast<int>(m_impl->items.size())) return nullptr;
  return &m_impl->items[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Data exchange and default handlers

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return TRUE;
  HWND h = m_hWnd;
  ++st->notificationsLocked;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  if (AfxWindowState* still = AfxStateOf(h)) --still->notificationsLocked;
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (!dx || !dx->m_pDlgWnd || control.m_hWnd) return;
  CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
  if (item->m_hWnd) control.Attach(item->m_hWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
  if (!item->m_hWnd) return;
  if (dx->m_bSaveAndValidate) {
    item->GetWindowText(value);
  } else {
    CString current;
    item->GetWindowText(current);
    // Setting equal text would move the caret and drop the selection.
    if (current != value) item->SetWindowText(value);
  }
}

void CWnd::OnPaint() {}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }

void CWnd::OnTimer(UINT_PTR id) { DefWindowProc(WM_TIMER, id, 0); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0)); }
