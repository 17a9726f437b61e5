// CWnd messages: sending, the window procedure and its message table, the default
// handlers, and window timers.
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "platform/qt/controls.h"
#include "platform/qt/resources.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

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
      if ((wParam & SC_IDMASK) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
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
// Default handlers

void CWnd::OnPaint() {}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }

void CWnd::OnTimer(UINT_PTR id) { DefWindowProc(WM_TIMER, id, 0); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0)); }
