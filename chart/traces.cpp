// Placeholder: traces, scales and paging (owner: chart).
#include "ui/logger_dlg.h"

void CLoggerDlg::RedrawChart() {}
void CLoggerDlg::OnCo2ScaleUp() {}
void CLoggerDlg::OnCo2ScaleDown() {}
void CLoggerDlg::OnRhtScaleUp() {}
void CLoggerDlg::OnRhtScaleDown() {}
void CLoggerDlg::OnCelsius() {}
void CLoggerDlg::OnFahrenheit() {}
void CLoggerDlg::OnTimeSpinDelta(NMHDR*, LRESULT* result) { *result = 0; }
