// Helpers for the chart tests: a canvas with a real surface on a pop-up host window,
// a windowless dialog whose canvas has a surface, and pixel readers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "chart/plot_canvas.h"
#include "platform/gdi.h"
#include "platform/wnd.h"
#include "ui/logger_dlg.h"

namespace charttest {

// The canvas window over the chart area: IDC_PLOT_FRAME is 840 x 705 pixels; the
// client area (and the surface) is 4 pixels smaller because of the sunken edge.
inline constexpr int kFrameWidth = 840;
inline constexpr int kFrameHeight = 705;

inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kWhite = 0xFFFFFF;

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

// A top-level window that hosts a canvas; shown, so that paint messages arrive.
struct Host {
  CWnd window;
  explicit Host(DWORD style = WS_POPUP) {
    const CRect rect(0, 0, kFrameWidth + 20, kFrameHeight + 20);
    EXPECT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "", style, rect, nullptr, 0));
  }
};

inline BOOL CreateCanvas(CPlotCanvas& canvas, CWnd& parent) {
  return canvas.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, kFrameWidth, kFrameHeight), &parent, IDC_CANVAS);
}

// Every pixel of the surface that is not black.
inline PixelSet PaintedPixels(const CPlotCanvas& canvas) {
  PixelSet set;
  const SIZE size = canvas.GetSurfaceSize();
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      if (canvas.GetSurfacePixel(x, y) != kBlack) set.insert({x, y});
  return set;
}

// Every pixel of the given colour inside [x0, x1) x [y0, y1).
inline PixelSet PixelsOfColor(const CPlotCanvas& canvas, COLORREF color, int x0, int y0, int x1, int y1) {
  PixelSet set;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (canvas.GetSurfacePixel(x, y) == color) set.insert({x, y});
  return set;
}

// A column x from row a to row b inclusive.
inline void AddColumn(PixelSet& set, int x, int a, int b) {
  for (int y = std::min(a, b); y <= std::max(a, b); ++y) set.insert({x, y});
}

// Text drawn alone on a black memory surface of the canvas's size, as the canvas's
// TextAt draws it: the reference that a chart label must match pixel for pixel.
class ReferenceText {
 public:
  ReferenceText(int width, int height) {
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap.CreateCompatibleBitmap(&m_dc, width, height);
    m_dc.SelectObject(&m_bitmap);
    m_dc.SetBkColor(kBlack);
  }
  // Draws the text; returns its cell [x, x + cx) x [y, y + cy).
  CRect Draw(int x, int y, const char* text, COLORREF color, int tenthsOfPoint) {
    CFont font;
    font.CreatePointFont(tenthsOfPoint, "Arial", &m_dc);
    m_dc.SelectObject(&font);
    m_dc.SetTextColor(color);
    m_dc.TextOut(x, y, text);
    const SIZE extent = m_dc.GetTextExtent(text);
    // The font goes with this scope; the layer drops it from the context.
    return CRect(x, y, x + extent.cx, y + extent.cy);
  }
  COLORREF Pixel(int x, int y) const { return m_dc.GetPixel(x, y); }

 private:
  CDC m_dc;
  CBitmap m_bitmap;
};

// A windowless dialog (the constructed state) whose canvas has a surface.
struct ChartDialog {
  Host host;
  std::unique_ptr<CLoggerDlg> dlg = std::make_unique<CLoggerDlg>();
  ChartDialog() { EXPECT_TRUE(CreateCanvas(dlg->m_canvas, host.window)); }
  ~ChartDialog() { dlg.reset(); }
};

}  // namespace charttest
