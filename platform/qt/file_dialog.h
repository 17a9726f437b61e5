// Inside the layer only: the slot where a stand-in may answer a file dialog instead of
// the user (empty in the program).
#pragma once

#include <functional>
#include <optional>

#include "platform/cstring.h"
#include "platform/types.h"

struct AfxFileDialogCall {
  BOOL open;
  CString title;
  CString defExt;
  CString initialName;
  CString filter;
  DWORD flags;
  HWND owner;
};

// Answers every file dialog instead of the user while set: a path confirms it,
// nullopt cancels.
std::function<std::optional<CString>(const AfxFileDialogCall&)>& AfxFileDialogStandIn();
