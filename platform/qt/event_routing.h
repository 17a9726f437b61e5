// Inside the layer only: the one event filter that turns Qt input into messages, and
// the control notifications it delivers.
#pragma once

#include <Qt>

#include "platform/types.h"

// Sends WM_COMMAND with a control notification to the control's parent window
// (dropped by OnCommand while UpdateData runs there).
void AfxNotifyParent(HWND control, UINT code);
// True while UpdateData runs on the parent of control.
bool AfxParentNotificationsLocked(HWND control);

// Keyboard modifiers of the input message being routed now (the dialog keyboard
// handling asks for Shift, Ctrl and Alt).
Qt::KeyboardModifiers AfxCurrentModifiers();

// Installs the one event filter that turns Qt input into MSGs (idempotent).
void AfxInstallEventRouting();
