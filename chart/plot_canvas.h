// CPlotCanvas: the chart's drawing surface, a child window over the chart area that
// owns an off-screen bitmap of its client size. Drawing goes into the bitmap only and
// invalidates the window; painting copies the whole bitmap in one block transfer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi.h"
#include "platform/wnd.h"

class CPlotCanvas : public CWnd {
 public:
  CPlotCanvas();
  ~CPlotCanvas() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // A surface of the given size without a window, for drawing a chart into an image.
  BOOL CreateSurface(int width, int height);
  BOOL InitSurface();

  void Clear();
  void PixelLine(int x1, int x2, int y1, int y2, COLORREF color);
  void DottedLine(int x1, int x2, int y1, int y2, int vertical, COLORREF color);
  void TextAt(int x, int y, const CString& text);
  BOOL SetLabelColor(COLORREF color);
  void SetLabelFont(int tenthsOfPoint);

  // For tests and benchmarks: the surface's pixel (CLR_INVALID outside or without a
  // surface) and size.
  COLORREF GetSurfacePixel(int x, int y) const;
  SIZE GetSurfaceSize() const;
  BOOL HasSurface() const;
  // The memory device context of the surface (null without one), to copy its pixels.
  const CDC* GetSurfaceDC() const { return m_pMemDC.get(); }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void FillRun(std::int64_t x1, std::int64_t x2, std::int64_t y1, std::int64_t y2, COLORREF color);
  std::unique_ptr<CDC> m_pMemDC;
  std::unique_ptr<CBitmap> m_bitmap;
  std::unique_ptr<CFont> m_font;
  RECT m_rcClient{};
  COLORREF m_bgColor;
};
