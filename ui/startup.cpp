// Placeholder: start-up, reset and exit (owner: ui).
#include "ui/logger_dlg.h"

BOOL CLoggerDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
void CLoggerDlg::ResetDataAndChart() {}
void CLoggerDlg::OnOK() { CDialog::OnOK(); }
