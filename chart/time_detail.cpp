// Placeholder: time stamp detail (owner: chart).
#include "ui/logger_dlg.h"

BOOL CLoggerDlg::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }
void CLoggerDlg::ShowTimeStampDetail(POINT) {}
