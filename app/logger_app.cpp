// Placeholder: application entry (owner: app).
#include "app/logger_app.h"

CComModule _Module;

int FindRegistrationSwitch(const char*) { return 0; }
CLoggerApp::CLoggerApp() : CWinApp(nullptr) {}
BOOL CLoggerApp::InitInstance() { return FALSE; }
int CLoggerApp::ExitInstance() { return CWinApp::ExitInstance(); }

BEGIN_MESSAGE_MAP(CLoggerApp, CWinApp)
END_MESSAGE_MAP()
