// Placeholder: chart frame (owner: chart).
#include "ui/logger_dlg.h"

void CLoggerDlg::DrawChartFrame() {}
