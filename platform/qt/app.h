// Inside the layer only: the process's arguments and the application object's names.
#pragma once

#include <vector>

#include "platform/cstring.h"

class CWinApp;

// Names of the executable (set by AfxWinMain or AfxTestInit).
void AfxSetProcessArguments(int argc, char** argv);
const std::vector<CString>& AfxProcessArguments();
// The executable's file name without its extension.
CString AfxExecutableName();
// Fills the application object's names (exe path and name, title, help file).
void AfxSetApplicationNames(CWinApp* app);
