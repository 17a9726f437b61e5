// Placeholder: log download (owner: logdata).
#include "ui/logger_dlg.h"

void CLoggerDlg::OnDownloadData() {}
void CLoggerDlg::pollDownload() {}
void CLoggerDlg::finishDownload() {}
void CLoggerDlg::takeHeaderLine(const CString&) {}
void CLoggerDlg::takeRecordLine(const CString&) {}
