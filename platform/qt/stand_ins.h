// Inside the layer only: the slots where something may take the user's place at a
// message box or a file dialog, and the clock's place. The program leaves them empty;
// the test library (platform/testing/) fills them.
#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include "platform/cstring.h"
#include "platform/types.h"

struct AfxMessageBoxCall {
  CString text;
  CString caption;
  UINT type;  // MB_… buttons and icon as shown (the icon the layer chose included)
  HWND owner;
};

struct AfxFileDialogCall {
  BOOL open;
  CString title;
  CString defExt;
  CString initialName;
  CString filter;
  DWORD flags;
  HWND owner;
};

// Answers every message box instead of the user while set (IDOK …).
std::function<int(const AfxMessageBoxCall&)>& AfxMessageBoxStandIn();
// Answers every file dialog instead of the user while set: a path confirms it,
// nullopt cancels.
std::function<std::optional<CString>(const AfxFileDialogCall&)>& AfxFileDialogStandIn();
// The time CTime::GetCurrentTime reads instead of the clock (nullopt: the clock).
void AfxSetFixedTime(std::optional<std::time_t> time);
