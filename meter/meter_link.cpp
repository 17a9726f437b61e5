// Placeholder: meter discovery and connection (owner: meter).
#include "ui/logger_dlg.h"

void CLoggerDlg::RefreshMeterList() {}
void CLoggerDlg::OnMeterListSelChange() {}
void CLoggerDlg::OnDetailListSelChange() {}
void CLoggerDlg::OnDeviceTextChange() {}
FT_STATUS CLoggerDlg::OpenMeter() { return 3; }
void CLoggerDlg::OpenMeterAtStartup() {}
void CLoggerDlg::OnConnect() {}
