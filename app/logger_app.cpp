// CLoggerApp: COM and the server module, the registration switches, and the modal
// run of the main dialog.
#include "app/logger_app.h"

#include "platform/app.h"
#include "platform/com.h"
#include "platform/resources.h"
#include "ui/logger_dlg.h"
#include "ui/resource.h"
#include "ui/resources.h"

CComModule _Module;

namespace {

// The server offers no classes.
const AfxObjectMapEntry kObjectMap[] = {{nullptr, nullptr}};

// The registrar quotes with apostrophes, so a path that holds one needs it doubled.
CString RegistrarQuoted(const CString& path) {
  CString quoted;
  for (int i = 0; i < path.GetLength(); ++i) {
    quoted += path[i];
    if (path[i] == '\'') quoted += '\'';
  }
  return quoted;
}

}  // namespace

int FindRegistrationSwitch(const char* commandLine) {
  if (!commandLine) return 0;
  for (const char* p = commandLine; *p != '\0'; ++p) {
    if (*p != '-' && *p != '/') continue;
    // The whole rest must be the switch: a trailing blank or anything else after it
    // makes it an ordinary argument.
    if (lstrcmpiA(p + 1, "UnregServer") == 0) return -1;
    if (lstrcmpiA(p + 1, "RegServer") == 0) return 1;
  }
  return 0;
}

CLoggerApp::CLoggerApp() : CWinApp(nullptr) {}

BOOL CLoggerApp::InitInstance() { return InitInstanceFrom(GetCommandLineA()); }

BOOL CLoggerApp::InitInstanceFrom(const char* commandLine) {
  EnsureLoggerResources();

  m_comInitialized = true;
  if (FAILED(CoInitialize(nullptr))) {
    m_comInitialized = false;
    return FALSE;
  }

  _Module.Init(kObjectMap, m_hInstance);
  _Module.dwThreadID = GetCurrentThreadId();

  const int registrationSwitch = FindRegistrationSwitch(commandLine);
  if (registrationSwitch != 0) {
    const CString modulePath = RegistrarQuoted(AfxGetShortPathName(m_strExePath));
    const AfxRegMapEntry replacements[] = {{"Module", modulePath}, {nullptr, nullptr}};
    // Failures of the registrar and of the type library change nothing: the process
    // ends after the switch either way.
    if (registrationSwitch < 0) {
      _Module.UpdateRegistryFromResource(IDR_REGISTRY, FALSE, replacements);
      _Module.UnregisterServer(TRUE);
    } else {
      _Module.UpdateRegistryFromResource(IDR_REGISTRY, TRUE, replacements);
      _Module.RegisterServer(TRUE);
    }
    m_comInitialized = false;
    _Module.Term();
    CoUninitialize();
    return FALSE;
  }

  if (FAILED(_Module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE))) {
    m_comInitialized = false;
    CoUninitialize();
    return FALSE;
  }

  AfxEnableControlContainer();

  // An automation client is in charge: stay windowless until told to quit.
  CCommandLineInfo commandLineInfo;
  ParseCommandLine(commandLineInfo);
  if (commandLineInfo.m_bRunEmbedded || commandLineInfo.m_bRunAutomated) return TRUE;

  Enable3dControlsStatic();

  {
    CLoggerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object ends with this block; keep no pointer to it.
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int CLoggerApp::ExitInstance() {
  if (m_comInitialized) {
    _Module.RevokeClassObjects();
    _Module.Term();
    CoUninitialize();
    m_comInitialized = false;
  }
  return CWinApp::ExitInstance();
}

BEGIN_MESSAGE_MAP(CLoggerApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()
