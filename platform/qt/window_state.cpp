// The table of live window handles: the state behind each HWND, its widget, its
// relatives, and the layer's generic window class.
#include <QApplication>
#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/qt/window_state.h"
#include "platform/wnd.h"
#include "platform/qt/event_routing.h"
#include "platform/qt/app.h"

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

}  // namespace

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

QWidget* AfxCreateGenericWidget(QWidget* parent, Qt::WindowFlags flags) { return new AfxGenericWidget(parent, flags); }

LPCSTR AfxRegisterWndClass(UINT, HCURSOR, const void*, HICON) { return "AfxWnd"; }
