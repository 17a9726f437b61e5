// Dialog data exchange: UpdateData (notifications held while it runs), DDX_Control
// and DDX_Text.
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

// ---------------------------------------------------------------------------
// Data exchange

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
