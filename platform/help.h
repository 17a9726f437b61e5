// The help viewer: a small window of the layer that shows a help file's text.
#pragma once

#include "platform/types.h"

class CWnd;

// Shows the file; FALSE (and a message box naming the file) when it cannot be read.
BOOL AfxShowHelpFile(const char* path, DWORD context);
