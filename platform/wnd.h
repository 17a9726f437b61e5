// CWnd: a window of the layer, and the data exchange between dialog controls and members.
//
// A CWnd without a window (m_hWnd null) is inert: every operation on it does nothing
// and returns a neutral value (0, FALSE, an empty text, an empty rectangle). The
// dialog's operations can therefore run on a constructed dialog that has no window.
#pragma once

#include "platform/cstring.h"
#include "platform/msgmap.h"
#include "platform/types.h"

class CDataExchange;
class CMenu;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object that owns the window (its permanent CWnd), else a layer-owned object
  // bound to the handle. Never null: a null handle gives an inert object.
  static CWnd* FromHandle(HWND hwnd);

  // Makes a child (or pop-up) window of the layer's generic class: a plain area whose
  // WM_PAINT goes to this object's message table. With WS_EX_CLIENTEDGE the window has
  // a 2-pixel sunken edge and its client area lies 2 pixels inside on every side.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id);
  virtual BOOL DestroyWindow();
  // Binds this object to an existing window (DDX_Control); the window keeps its owner.
  BOOL Attach(HWND hwnd);
  HWND Detach();

  // ---- messages ----
  // Sends synchronously: the layer's controls answer their own messages (LB_…, PBM_…,
  // BM_…, EM_…); any other message goes to WindowProc of the window's owner.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;

  // Sees every queued input message for this window or its children first. TRUE
  // consumes the message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Dispatch: OnWndMsg, then DefWindowProc when no table entry handled it.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: id in LOWORD(wParam), code in HIWORD(wParam), control window in lParam
  // (0 for menu and accelerator commands). Control notifications (lParam != 0) are
  // dropped while UpdateData runs on this window.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: lParam is an NMHDR*. Dropped like OnCommand while UpdateData runs.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

  // ---- children and geometry ----
  // Never null: a missing control gives an inert object.
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  // Screen coordinates of the whole window (frame included for a top-level window).
  void GetWindowRect(RECT* rect) const;
  // Client area, origin 0,0.
  void GetClientRect(RECT* rect) const;
  void ScreenToClient(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ClientToScreen(RECT* rect) const;
  void ClientToScreen(POINT* point) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);

  // ---- text and state ----
  void SetWindowText(LPCSTR text);
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  BOOL ShowWindow(int command);
  BOOL IsIconic() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // The Win32 class name: "Edit", "Button", "ListBox", "Static", "msctls_progress32",
  // "msctls_updown32", or the layer's generic class for CreateEx windows.
  CString GetClassName() const;

  // ---- painting ----
  // Marks the window for repainting; repeated calls only grow the update region,
  // which the next paint message covers once.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  // Paints the invalid region now (a WM_PAINT delivered synchronously if any).
  void UpdateWindow();

  // ---- timers ----
  // Starts, or restarts, a repeating timer that sends WM_TIMER with id to this window.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // ---- icons and system menu ----
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  // Null when the window has no system menu (no WS_SYSMENU style).
  CMenu* GetSystemMenu(BOOL revert) const;

  // ---- message boxes ----
  // Modal, nested event loop; caption null gives the application title.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

  // ---- data exchange ----
  // FALSE: members into controls; TRUE: controls into members. Control notifications
  // to this window are dropped while it runs.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  // Default handlers that derived classes call as their base's.
  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  HCURSOR OnQueryDragIcon();

 protected:
  DECLARE_MESSAGE_MAP()
};

// The layer's generic window class; the styles are kept for reference only.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, const void* background = nullptr,
                           HICON icon = nullptr);

class CMenu {
 public:
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr);
  int GetMenuItemCount() const;
  struct Item {
    UINT flags;
    UINT_PTR id;
    CString text;
  };
  const Item* GetItem(int index) const;

 private:
  struct Impl;
  Impl* m_impl = nullptr;
  friend struct AfxWindowState;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Binds the control with id to the control object (once; later calls do nothing).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Copies the control's text into value (save) or value into the control (load). A
// load sets the control's text only when it differs, so caret and selection stay.
void DDX_Text(CDataExchange* dx, int id, CString& value);

// ---- accessibility ----
// What assistive technology (a screen reader) says for a window, kept per window and
// child as the system's annotation service keeps it: a name and a description. Child
// CHILDID_SELF is the window itself; an up-down control's arrows are its children 1
// (left) and 2 (right). FALSE for a window without a handle or a child it lacks.
inline constexpr LONG CHILDID_SELF = 0;
BOOL AfxSetAccessibleName(HWND hwnd, LONG childId, LPCSTR name);
BOOL AfxSetAccessibleDescription(HWND hwnd, LONG childId, LPCSTR description);
