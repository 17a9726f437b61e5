// Inside the layer only: the modal message box that every MessageBox call runs, and
// the slot where a stand-in may answer instead of the user (empty in the program).
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

struct AfxMessageBoxCall {
  CString text;
  CString caption;
  UINT type;  // MB_… buttons and icon as shown (the icon the layer chose included)
  HWND owner;
};

// Answers every message box instead of the user while set (IDOK …).
std::function<int(const AfxMessageBoxCall&)>& AfxMessageBoxStandIn();

// Runs a modal message box, or asks the stand-in when one is set. type is the final
// type (icon included).
int AfxRunMessageBox(HWND owner, const char* text, const char* caption, UINT type);
