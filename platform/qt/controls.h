// Inside the layer only: the table of control kinds. Each kind lives in a file of its
// own (controls_<kind>.cpp) that makes its Qt widget and answers its own messages.
#pragma once

#include <QWidget>

#include "platform/qt/window_state.h"

struct AfxControlKind {
  const char* className;         // the Win32 window class of the template
  bool (*matches)(DWORD style);  // which styles of the class are this kind; null: all
  AfxWindowKind kind;
  // Makes the widget inside parent (st->style and st->exStyle are already set).
  QWidget* (*create)(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
  // Answers the kind's own messages; false for a message that is not one of them.
  bool (*message)(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

// The kinds, one file each.
QWidget* AfxCreateEdit(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
bool AfxEditMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool AfxIsRadioButtonStyle(DWORD style);
QWidget* AfxCreateRadioButton(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
QWidget* AfxCreatePushButton(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
bool AfxButtonMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool AfxIsGroupBoxStyle(DWORD style);
QWidget* AfxCreateGroupBox(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
QWidget* AfxCreateListBox(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
bool AfxListBoxMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
QWidget* AfxCreateStatic(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
QWidget* AfxCreateProgress(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);
bool AfxProgressMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
QWidget* AfxCreateUpDown(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId);

// Creates the widget for a control of class className (Win32 name) inside parent.
// Returns the widget and fills state->kind and the class name; null for an unknown class.
QWidget* AfxCreateControlWidget(AfxWindowState* state, const char* className, const char* text, QWidget* parent,
                                UINT iconId);
// Messages the controls answer themselves; false when the message is not a control's.
bool AfxControlMessage(AfxWindowState* state, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The left or right arrow button of an up-down control (null for another window).
QWidget* AfxUpDownArrow(HWND upDown, bool leftArrow);
// Windows' default up-down accelerators: the step after an arrow has been held for
// heldMs milliseconds.
int AfxUpDownStep(qint64 heldMs);
