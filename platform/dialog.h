// Dialog templates as data tables, and CDialog (modal and modeless dialogs).
#pragma once

#include "platform/wnd.h"

// One control of a template, positions and sizes in dialog units.
struct DialogItem {
  const char* className;  // "Edit", "Button", "ListBox", "Static", "msctls_progress32", "msctls_updown32"
  const char* text;       // window text; may be null
  UINT id;                // IDC_STATIC (-1) for statics and group boxes
  int x, y, cx, cy;
  DWORD style;  // WS_… | class style bits (BS_…, ES_…, LBS_…, SS_…, UDS_…)
  DWORD exStyle;
  UINT iconId;  // for an SS_ICON static: the icon resource; else 0
};

// A dialog template: size in dialog units; the layer converts with base units 6 x 13
// pixels (x = MulDiv(dlu, 6, 4), y = MulDiv(dlu, 13, 8)).
struct DialogTemplate {
  UINT id;
  bool extended;  // extended (DIALOGEX) or classic template
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;
  const char* caption;
  const char* fontFace;
  int pointSize;
  const DialogItem* items;  // template order = tab order = z order (group boxes kept lowest)
  int itemCount;
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the window from the template, runs OnInitDialog, shows it and runs a nested
  // event loop until EndDialog. Returns the EndDialog result, or -1 when the template
  // is missing.
  virtual long DoModal();
  // Modeless creation (tests, tools): window made, OnInitDialog run, window shown.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Ends the modal loop with result (or destroys a modeless dialog's window).
  void EndDialog(int result);

  // Called once the window and its controls exist. The base runs UpdateData(FALSE).
  // TRUE lets the layer put the focus on the first tab stop.
  virtual BOOL OnInitDialog();
  // The base: UpdateData(TRUE), then EndDialog(IDOK).
  virtual void OnOK();
  // The base: EndDialog(IDCANCEL).
  virtual void OnCancel();

  // Dialog keyboard handling: Esc → WM_COMMAND IDCANCEL; Enter → click of the default
  // push button unless the focus is on another push button (which is then clicked);
  // F1 without Shift/Ctrl/Alt → WM_COMMAND ID_HELP; Tab/Shift+Tab through the tab stops.
  BOOL PreTranslateMessage(MSG* msg) override;
  // The dialog's own table first, then the application object's.
  BOOL OnCmdMsg(UINT id, int code) override;

  UINT m_nIDHelp;
  UINT GetTemplateId() const { return m_templateId; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  UINT m_templateId;
  CWnd* m_pParentWnd;
};
