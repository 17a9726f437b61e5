// Test seams and drivers, for headless tests, benchmarks and fuzz targets only; the
// program never links them. AfxMessageBoxCall and AfxFileDialogCall come from the layer's
// msgbox.h and file_dialog.h.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/qt/msgbox.h"
#include "platform/qt/file_dialog.h"
#include "platform/types.h"

class CWnd;
class CWinApp;

// Initialises the layer for a test process: Qt's offscreen platform unless
// QT_QPA_PLATFORM is set, the executable's names from argv[0].
void AfxTestInit(int argc, char** argv);

// Takes the user's place at every message box: records and answers (IDOK …).
// An empty handler restores the real message boxes.
void AfxTestSetMessageBoxHandler(std::function<int(const AfxMessageBoxCall&)> handler);

// Takes the user's place at every file dialog: return a path to confirm it or
// nullopt to cancel. The layer applies the default extension as the real dialog does.
void AfxTestSetFileDialogHandler(std::function<std::optional<CString>(const AfxFileDialogCall&)> handler);

// Fixes the clock CTime::GetCurrentTime reads (nullopt: the real clock).
void AfxTestSetCurrentTime(std::optional<std::time_t> time);

// Runs pending events, then keeps the event loop running for ms milliseconds.
void AfxTestProcessEvents(int ms = 0);
// Runs task from inside the next event loop iteration (e.g. inside DoModal).
void AfxTestPostTask(std::function<void()> task);

// User input, delivered as the windowing system would deliver it (so it passes
// PreTranslateMessage and the dialog keyboard handling).
void AfxTestClick(CWnd* control);  // mouse click on a button or radio button
void AfxTestKey(CWnd* target, UINT vk, bool shift = false, bool ctrl = false, bool alt = false);
void AfxTestTypeText(CWnd* edit, const char* text);      // user typing, one key at a time
void AfxTestSelectListItem(CWnd* listBox, int index);    // user click on a list line
void AfxTestMouseMove(CWnd* window, POINT screenPoint);  // cursor moved over window to the screen point
void AfxTestSpinArrow(CWnd* upDown, bool leftArrow);     // one click on an arrow of the up-down control
void AfxTestCloseRequest(CWnd* topLevel);                // the window manager's close button
// The progress bar's range as last set (after PBM_SETRANGE's 16-bit conversion).
void AfxTestProgressRange(CWnd* progress, int& lower, int& upper);
// Direct child windows of the window, in template (creation) order; statics and
// group boxes included, which GetDlgItem cannot tell apart by their shared id.
std::vector<HWND> AfxTestChildWindows(CWnd* window);
// The layer's visible top-level windows (dialogs, message boxes of the layer), so that
// a test can find a modal dialog that the code under test made as a local object.
std::vector<HWND> AfxTestTopLevelWindows();
// Timers currently running on the window.
std::vector<UINT_PTR> AfxTestRunningTimers(CWnd* window);
// Number of paint messages the window has handled.
int AfxTestPaintCount(CWnd* window);
// Presses the default button of the real message box that is open now (one shown
// without a handler, inside its nested loop). False when none is open.
bool AfxTestDismissMessageBox();
// The step of the up-down control's auto-repeat after an arrow has been held for
// heldMs milliseconds (Windows' default accelerators: 1, after 2 s 5, after 5 s 20).
int AfxTestUpDownStep(int heldMs);
// Whether the layer's help window is open; markdown receives the text it shows.
bool AfxTestHelpWindow(CString* markdown = nullptr);
// A key pressed in the help window (VK_ESCAPE or a letter 'A' … 'Z'); false when the
// window is not open or the key is not one of those.
bool AfxTestHelpWindowKey(UINT vk, bool ctrl = false);
// Grabs the window's client area, drawn afresh from its present state, into pixels
// 0x00BBGGRR.
std::vector<COLORREF> AfxTestGrabClient(CWnd* window, int& width, int& height);
// The same area as the screen shows it: what has been painted so far, so that a
// missed repaint shows.
std::vector<COLORREF> AfxTestGrabScreen(CWnd* window, int& width, int& height);
// The window's title as Qt shows it (UTF-16), to check how bytes crossed into Qt.
std::u16string AfxTestShownTitle(CWnd* window);
// The caption and text of the real message box open now, as Qt shows them (UTF-16).
// False when none is open.
bool AfxTestShownMessageBox(std::u16string* caption, std::u16string* text);
// Types path into the real file dialog open now and confirms it, as the user would.
// False when none is open.
bool AfxTestAcceptFileDialog(const char* path);

// What Qt's accessibility interface reports for the window (CHILDID_SELF) or an arrow
// of an up-down control (1 left, 2 right); found is false when it reports nothing.
struct AfxAccessibleText {
  CString name;
  CString description;
  bool found = false;
};
AfxAccessibleText AfxTestAccessibleText(CWnd* window, LONG childId = 0);
