// Placeholder: log text and data file (owner: logdata).
#include "ui/logger_dlg.h"

void CLoggerDlg::buildSaveText() {}
void CLoggerDlg::OnSave() {}
void CLoggerDlg::OnOpen() {}
