// Placeholder: sample store and time base (owner: logdata).
#include "ui/logger_dlg.h"

bool CLoggerDlg::takeLine(CString&) { return false; }
void CLoggerDlg::decodeRecordLine(const CString&, std::uint32_t) {}
int CLoggerDlg::toFahrenheit10(int) { return 0; }
void CLoggerDlg::computeTimeBase() {}
void CLoggerDlg::clearSamples() {}
std::uint32_t CLoggerDlg::storedCount() const { return 0; }
CString CLoggerDlg::takeField(CString&) { return CString(); }
int CLoggerDlg::readNumber(const char*) { return 0; }
