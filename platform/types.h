// Basic Win32-shaped types, constants and small helpers that the system's code uses.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using LPCSTR = const char*;
using LPSTR = char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles. A window handle names one window of the layer; the others are
// pointers to objects owned by the layer.
struct AfxWindowState;
using HWND = AfxWindowState*;
struct AfxIconState;
using HICON = const AfxIconState*;
using HCURSOR = HICON;
struct AfxDcState;
using HDC = AfxDcState*;
struct AfxModuleState;
using HMODULE = AfxModuleState*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// MFC's rectangle and point helpers, as plain value types.
class CRect : public RECT {
 public:
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  CRect(const RECT& r) : RECT(r) {}  // NOLINT(google-explicit-constructor)
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  operator RECT*() { return this; }              // NOLINT(google-explicit-constructor)
  operator const RECT*() const { return this; }  // NOLINT(google-explicit-constructor)
};

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(LONG px, LONG py) {
    x = px;
    y = py;
  }
  CPoint(const POINT& p) : POINT(p) {}  // NOLINT(google-explicit-constructor)
};

inline BOOL PtInRect(const RECT* r, POINT p) {
  return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

inline constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
inline constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
  return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
inline constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
  return static_cast<LPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

// (a * b) / c rounded to nearest, as Windows' MulDiv; -1 when c is 0.
int MulDiv(int a, int b, int c);

// Blocks the calling thread.
void Sleep(DWORD milliseconds);

// Case-insensitive ASCII comparison as lstrcmpiA: <0, 0, >0.
int lstrcmpiA(const char* a, const char* b);

// The process's arguments joined by single blanks, executable path first.
const char* GetCommandLineA();

// The id of the calling thread.
DWORD GetCurrentThreadId();

// ---- window messages ----
enum : UINT {
  WM_NULL = 0x0000,
  WM_DESTROY = 0x0002,
  WM_SETFOCUS = 0x0007,
  WM_CLOSE = 0x0010,
  WM_PAINT = 0x000F,
  WM_ERASEBKGND = 0x0014,
  WM_ICONERASEBKGND = 0x0027,
  WM_QUERYDRAGICON = 0x0037,
  WM_NOTIFY = 0x004E,
  WM_HELP = 0x0053,
  WM_SETICON = 0x0080,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MOUSEWHEEL = 0x020A,
  WM_USER = 0x0400,
};

// Control notifications and messages.
enum : UINT {
  BN_CLICKED = 0,
  EN_CHANGE = 0x0300,
  LBN_SELCHANGE = 1,
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BST_UNCHECKED = 0,
  BST_CHECKED = 1,
  EM_SETSEL = 0x00B1,
  EM_SCROLLCARET = 0x00B7,
  LB_ADDSTRING = 0x0180,
  LB_RESETCONTENT = 0x0184,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_SETCURSEL = 0x0186,
  PBM_SETRANGE = WM_USER + 1,
  PBM_SETPOS = WM_USER + 2,
  PBM_SETRANGE32 = WM_USER + 6,
  PBM_GETRANGE = WM_USER + 7,
  PBM_GETPOS = WM_USER + 8,
};
inline constexpr int LB_ERR = -1;

// WM_NOTIFY codes of the up-down control.
inline constexpr UINT UDN_FIRST = 0u - 721u;
inline constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
using NM_UPDOWN = NMUPDOWN;

// A queued message as PreTranslateMessage sees it.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;  // screen coordinates of the cursor
};

// Virtual keys that key messages carry.
enum : UINT {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,  // Page Up
  VK_NEXT = 0x22,   // Page Down
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_F1 = 0x70,
};

// Mouse and modifier keys held, as mouse messages carry them in wParam.
enum : WPARAM {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010,
};

// Command ids.
enum : UINT {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDC_STATIC = static_cast<UINT>(-1),
  ID_HELP = 0xE146,  // 57670
};

// Message box types.
enum : UINT {
  MB_OK = 0x00000000,
  MB_OKCANCEL = 0x00000001,
  MB_ABORTRETRYIGNORE = 0x00000002,
  MB_YESNOCANCEL = 0x00000003,
  MB_YESNO = 0x00000004,
  MB_RETRYCANCEL = 0x00000005,
  MB_ICONHAND = 0x00000010,
  MB_ICONERROR = MB_ICONHAND,
  MB_ICONSTOP = MB_ICONHAND,
  MB_ICONQUESTION = 0x00000020,
  MB_ICONEXCLAMATION = 0x00000030,
  MB_ICONWARNING = MB_ICONEXCLAMATION,
  MB_ICONASTERISK = 0x00000040,
  MB_ICONINFORMATION = MB_ICONASTERISK,
  MB_ICONMASK = 0x000000F0,
  MB_TYPEMASK = 0x0000000F,
  MB_DEFBUTTON1 = 0x00000000,
  MB_DEFBUTTON2 = 0x00000100,
  MB_DEFBUTTON3 = 0x00000200,
  MB_DEFMASK = 0x00000F00,
};

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_CAPTION = 0x00C00000,
  WS_BORDER = 0x00800000,
  WS_DLGFRAME = 0x00400000,
  WS_VSCROLL = 0x00200000,
  WS_HSCROLL = 0x00100000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_GROUP = 0x00020000,
  WS_TABSTOP = 0x00010000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
};
enum : DWORD {
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_APPWINDOW = 0x00040000,
};
enum : DWORD {
  DS_MODALFRAME = 0x80,
  DS_SETFONT = 0x40,
  DS_CENTER = 0x0800,
};
// Control styles.
enum : DWORD {
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_AUTORADIOBUTTON = 0x9,
  BS_RADIOBUTTON = 0x4,
  BS_GROUPBOX = 0x7,
  BS_TYPEMASK = 0xF,
  BS_CENTER = 0x300,
  ES_LEFT = 0x0,
  ES_AUTOHSCROLL = 0x80,
  LBS_NOTIFY = 0x1,
  LBS_SORT = 0x2,
  LBS_NOINTEGRALHEIGHT = 0x100,
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_ICON = 0x3,
  SS_TYPEMASK = 0x1F,
  SS_NOPREFIX = 0x80,
  PBS_SMOOTH = 0x1,
  UDS_WRAP = 0x1,
  UDS_ARROWKEYS = 0x20,
  UDS_HORZ = 0x40,
};
// Class styles.
enum : UINT {
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
};

// System commands and metrics.
enum : UINT {
  SC_CLOSE = 0xF060,
  SC_IDMASK = 0xFFF0,  // the low four bits of a system command are the system's own
  SM_CXICON = 11,
  SM_CYICON = 12,
  ICON_SMALL = 0,
  ICON_BIG = 1,
  MF_STRING = 0x0,
  MF_SEPARATOR = 0x800,
  SW_HIDE = 0,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_RESTORE = 9,
};
int GetSystemMetrics(int index);

// GDI raster operation.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// COM results.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
