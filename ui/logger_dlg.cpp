// Placeholder: constructor, data exchange, message table, button states (owner: ui).
#include "ui/logger_dlg.h"

int g_connected = 0;
int g_commandBusy = 0;

CLoggerDlg::CLoggerDlg() : CDialog(IDD_MAIN, nullptr) {}
CLoggerDlg::~CLoggerDlg() = default;
void CLoggerDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }
void CLoggerDlg::UpdateCommandButtons(int) {}
BOOL CLoggerDlg::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }
void CLoggerDlg::OnSysCommand(UINT id, LPARAM lParam) { CDialog::OnSysCommand(id, lParam); }
void CLoggerDlg::OnPaint() { CDialog::OnPaint(); }
HCURSOR CLoggerDlg::OnQueryDragIcon() { return m_appIcon; }
void CLoggerDlg::OnTimer(UINT_PTR id) { CDialog::OnTimer(id); }

BEGIN_MESSAGE_MAP(CLoggerDlg, CDialog)
END_MESSAGE_MAP()
