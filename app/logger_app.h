// CLoggerApp: the application object. Sets up COM and the server module, answers
// the registration switches, and otherwise runs the main dialog modally.
#pragma once

#include "platform/app.h"
#include "platform/com.h"

// The out-of-process server module; its class table is empty.
extern CComModule _Module;

// Which registration switch ends the command line: 0 none, 1 "RegServer",
// -1 "UnregServer". The switch counts only as the last thing on the line, after
// "-" or "/", in any case; the scan goes on after a "-" or "/" that does not match.
int FindRegistrationSwitch(const char* commandLine);

class CLoggerApp : public CWinApp {
 public:
  CLoggerApp();
  BOOL InitInstance() override;
  // InitInstance on a given raw command line (InitInstance passes GetCommandLineA()),
  // so that the switch handling can be run on any command line.
  BOOL InitInstanceFrom(const char* commandLine);
  int ExitInstance() override;

  bool m_comInitialized = false;

 protected:
  DECLARE_MESSAGE_MAP()
};
