// Drawing: device contexts, bitmaps, brushes, fonts and icons.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;
class CDC;

enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90, BITSPIXEL = 12 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

class CGdiObject {
 public:
  CGdiObject();  // out of line: Impl is complete only in the layer
  virtual ~CGdiObject();
  BOOL DeleteObject();
  struct Impl;
  Impl* impl() const { return m_impl.get(); }

 protected:
  std::unique_ptr<Impl> m_impl;
};

// A bitmap in the screen's colour format (32-bit RGB here).
class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  SIZE GetBitmapDimension() const;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  COLORREF GetColor() const;
};

class CFont : public CGdiObject {
 public:
  // Height = screen dpi (96) × pointSizeTenths / 720 pixels, used as a character
  // height (the em size, no internal leading). Text is drawn without anti-aliasing,
  // so every set pixel has exactly the text colour.
  BOOL CreatePointFont(int pointSizeTenths, LPCSTR faceName, CDC* dc = nullptr);
  int GetPixelHeight() const;
  CString GetFaceName() const;
};

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }

  // A memory device context; draws into the bitmap selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Selecting returns the previously selected object (null if none); the caller keeps
  // ownership of the objects it selects.
  CBitmap* SelectObject(CBitmap* bitmap);
  CFont* SelectObject(CFont* font);

  COLORREF SetPixel(int x, int y, COLORREF color);  // outside the bitmap: dropped, returns -1
  COLORREF GetPixel(int x, int y) const;            // outside: CLR_INVALID
  void FillRect(const RECT* rect, CBrush* brush);
  // The rectangle x, y, cx wide and cy high in one colour (the part inside the bitmap).
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  // Text with its top-left at x, y; in OPAQUE mode (the default) the text cell is
  // filled with the background colour first.
  BOOL TextOut(int x, int y, const CString& text);
  SIZE GetTextExtent(const CString& text) const;
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
  BOOL DrawIcon(int x, int y, HICON icon);
  int GetDeviceCaps(int index) const;

  struct Impl;
  Impl* impl() const { return m_impl.get(); }

 protected:
  std::unique_ptr<Impl> m_impl;
};

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A device context for painting a window in its WM_PAINT handler; outside a paint
// it draws nothing.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
};

// A device context of a window's client area, used as the reference for compatible
// memory contexts and bitmaps.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
};
