// CLoggerDlg: the controls' accessible names and the chart's description.
#include "ui/logger_dlg.h"
#include "ui/resources.h"

void CLoggerDlg::NameControls() {
  const AccessibleNameTable& table = LoggerAccessibleNames();
  for (int i = 0; i < table.count; ++i) {
    const AccessibleNameResource& entry = table.names[i];
    AfxSetAccessibleName(GetDlgItem(static_cast<int>(entry.controlId))->GetSafeHwnd(), entry.childId, entry.name);
  }
}

void CLoggerDlg::DescribeChart(std::uint32_t spanHours, const CString& firstHour, const CString& dayText) {
  // A dialog without a window (tests, benchmarks) has no one to tell.
  if (!m_canvas.GetSafeHwnd()) return;
  CString description;
  description.Format(LoggerAccessibleNames().chartDescription, static_cast<unsigned>(spanHours),
                     static_cast<const char*>(firstHour), static_cast<const char*>(dayText));
  AfxSetAccessibleDescription(m_canvas.GetSafeHwnd(), CHILDID_SELF, description);
}
