// CWinApp: the application object, command-line parsing, profile strings, help, and
// the process entry that runs it.
#pragma once

#include "platform/cstring.h"
#include "platform/msgmap.h"
#include "platform/types.h"

class CWnd;

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // Called for each argument after the executable; flag: it began with "-" or "/"
  // (which is removed). The base recognises "Embedding" and "Automation" (any case).
  virtual void ParseParam(const char* param, BOOL flag, BOOL last);
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  CString m_strFileName;
};

enum : UINT { HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_FINDER = 0x000B };
inline constexpr DWORD HID_BASE_RESOURCE = 0x00020000;

class CWinApp : public CCmdTarget {
 public:
  // appName null: the title is the executable file's name (whatever started it).
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  // TRUE enters the message loop (Run); FALSE makes the layer call ExitInstance.
  virtual BOOL InitInstance();
  // Runs the event loop until it is told to quit (including SIGTERM, SIGINT, SIGHUP),
  // then returns ExitInstance().
  virtual int Run();
  virtual int ExitInstance();

  void ParseCommandLine(CCommandLineInfo& info);
  void Enable3dControlsStatic() {}

  // Profile strings of the INI file "<exe name>.INI" in $XDG_CONFIG_HOME (default
  // ~/.config). The default is returned only when the key is absent. Values of any
  // bytes survive a round trip.
  CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
  CString GetProfilePath() const;

  HICON LoadIcon(UINT id) const;

  // Shows the help file m_pszHelpFilePath (<executable path>.HLP) in the layer's help
  // window; a missing file gives a message box naming it.
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);
  // ID_HELP handler: WinHelp with the active dialog's help context.
  void OnHelp();
  // Message boxes raised through the class library: the application title as caption;
  // the warning icon when the type names none.
  virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);

  CWnd* m_pMainWnd = nullptr;
  CString m_strAppName;       // application title
  CString m_strExeName;       // the executable file's name (no extension on Linux)
  CString m_strExePath;       // full path of the executable
  CString m_strHelpFilePath;  // <executable path>.HLP
  HINSTANCE m_hInstance = nullptr;
  int m_exitCode = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The application title; the executable's name (without extension) while no
// application object exists or it was given none.
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
// Message box through the application object (caption: the application title).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
void AfxEnableControlContainer();
// Ends the current event loop of Run.
void AfxPostQuitMessage(int exitCode);

// The process entry of a program: sets up the windowing system, the executable's
// names, calls InitInstance, Run or ExitInstance of the single application object.
int AfxWinMain(int argc, char** argv);
