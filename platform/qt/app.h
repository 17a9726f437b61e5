// Inside the layer only: the application object's names, and the name its settings
// files take.
#pragma once

#include <string>

#include "platform/cstring.h"

class CWinApp;

// The executable's file name without its extension.
CString AfxExecutableName();
// Fills the application object's names (exe path and name, title, help file).
void AfxSetApplicationNames(CWinApp* app);
// The name the settings files are named after: the application object's
// m_strExeName, or, without one, the executable file's whole name.
std::string AfxSettingsBaseName();
