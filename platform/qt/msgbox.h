// Inside the layer only: the modal message box that every MessageBox call runs.
#pragma once

#include "platform/types.h"

// Runs a modal message box, or asks the stand-in when one is set. type is the final
// type (icon included).
int AfxRunMessageBox(HWND owner, const char* text, const char* caption, UINT type);
