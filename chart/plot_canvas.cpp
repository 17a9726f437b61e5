// CPlotCanvas: the off-screen chart surface and its drawing primitives.
#include "chart/plot_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

CPlotCanvas::CPlotCanvas() : m_bgColor(kBlack) {}

CPlotCanvas::~CPlotCanvas() {
  // The memory context goes first, so that nothing is left selected into it when its
  // font and bitmap are released; the window goes with the CWnd base.
  m_pMemDC.reset();
  m_font.reset();
  m_bitmap.reset();
}

BEGIN_MESSAGE_MAP(CPlotCanvas, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPlotCanvas::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  LPCSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  if (!CreateEx(WS_EX_CLIENTEDGE, className, nullptr, style, rect, parent, id)) return FALSE;
  m_pMemDC.reset(new (std::nothrow) CDC);
  if (!m_pMemDC) return FALSE;
  GetClientRect(&m_rcClient);
  return InitSurface();
}

BOOL CPlotCanvas::CreateSurface(int width, int height) {
  if (m_pMemDC || GetSafeHwnd() || width <= 0 || height <= 0) return FALSE;
  m_pMemDC.reset(new (std::nothrow) CDC);
  if (!m_pMemDC) return FALSE;
  m_rcClient = RECT{0, 0, width, height};
  return InitSurface();
}

BOOL CPlotCanvas::InitSurface() {
  // The surface is made once.
  if (!m_pMemDC || m_pMemDC->GetSafeHdc()) return FALSE;

  CClientDC windowDC(this);
  if (!m_pMemDC->CreateCompatibleDC(&windowDC)) return FALSE;

  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->CreateCompatibleBitmap(&windowDC, m_rcClient.right - m_rcClient.left,
                                      m_rcClient.bottom - m_rcClient.top))
    return FALSE;
  // The first selection has no previous bitmap to report; a readable pixel shows that
  // the bitmap is in place.
  m_pMemDC->SelectObject(bitmap.get());
  if (m_pMemDC->GetPixel(0, 0) == CLR_INVALID) return FALSE;
  m_bitmap = std::move(bitmap);

  CBrush background(m_bgColor);
  m_pMemDC->FillRect(&m_rcClient, &background);
  background.DeleteObject();

  m_pMemDC->SetBkColor(kBlack);
  m_pMemDC->SetTextColor(kWhite);
  Invalidate(TRUE);
  return TRUE;
}

BOOL CPlotCanvas::HasSurface() const { return m_pMemDC && m_pMemDC->GetSafeHdc(); }

void CPlotCanvas::OnPaint() {
  CPaintDC dc(this);
  if (!HasSurface()) return;
  dc.BitBlt(0, 0, m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top, m_pMemDC.get(), 0, 0,
            SRCCOPY);
}

void CPlotCanvas::Clear() {
  if (!HasSurface()) return;
  CBrush background(m_bgColor);
  m_pMemDC->FillRect(&m_rcClient, &background);
  background.DeleteObject();
  InvalidateRect(&m_rcClient, TRUE);
}

void CPlotCanvas::FillRun(std::int64_t x1, std::int64_t x2, std::int64_t y1, std::int64_t y2, COLORREF color) {
  // The pixels from (x1, y1) to (x2, y2), a row or a column, ends included; only the
  // part on the surface is drawn, so the ends are first brought near it.
  const std::int64_t width = m_rcClient.right - m_rcClient.left;
  const std::int64_t height = m_rcClient.bottom - m_rcClient.top;
  const std::int64_t left = std::max<std::int64_t>(std::min(x1, x2), -1);
  const std::int64_t right = std::min<std::int64_t>(std::max(x1, x2), width);
  const std::int64_t top = std::max<std::int64_t>(std::min(y1, y2), -1);
  const std::int64_t bottom = std::min<std::int64_t>(std::max(y1, y2), height);
  if (left > right || top > bottom) return;
  m_pMemDC->FillSolidRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
                          static_cast<int>(bottom - top + 1), color);
}

void CPlotCanvas::PixelLine(int x1, int x2, int y1, int y2, COLORREF color) {
  if (!HasSurface()) return;
  const double dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
  const bool rising = y2 > y1;  // rows grow downwards: "rising" means towards larger y
  if (dy == 0 && x1 != x2) {
    // A row: each column's run is its one pixel at y1, from the column after the
    // left end to the right end.
    FillRun(static_cast<std::int64_t>(std::min(x1, x2)) + 1, std::max(x1, x2), y1, y1, color);
  } else if (x1 < x2) {
    const std::int64_t dx = static_cast<std::int64_t>(x2) - x1;
    const double slope = dy / static_cast<double>(dx);
    int previous = y1;
    for (std::int64_t i = 1; i <= dx; ++i) {
      const double y = rising ? y1 + slope * static_cast<double>(i) : y1 - slope * static_cast<double>(i);
      const int current = static_cast<int>(y);  // truncation towards zero
      FillRun(x1 + i, x1 + i, previous, current, color);
      previous = current;
    }
  } else if (x1 > x2) {
    // Walks from the x2 end, starting at y2.
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x2;
    const double slope = dy / static_cast<double>(dx);
    int previous = y2;
    for (std::int64_t i = 1; i <= dx; ++i) {
      const double y = rising ? y2 - slope * static_cast<double>(i) : y2 + slope * static_cast<double>(i);
      const int current = static_cast<int>(y);
      FillRun(x2 + i, x2 + i, previous, current, color);
      previous = current;
    }
  }
  Invalidate(TRUE);
}

void CPlotCanvas::DottedLine(int x1, int x2, int y1, int y2, int vertical, COLORREF color) {
  if (!HasSurface()) return;
  std::int64_t n;
  if (vertical == 1)
    n = std::llabs(static_cast<std::int64_t>(y1) - y2) + 1;
  else
    n = std::llabs(static_cast<std::int64_t>(x1) - x2) + 1;
  // Offset 0, then alternately 8 pixels left out and 8 set: runs [0, 0], [9, 16],
  // [25, 32], ... of the steps j from the x2 (or y2) end, towards the other end.
  const auto run = [&](std::int64_t from, std::int64_t to) {
    to = std::min(to, n - 1);
    if (vertical == 1) {
      const std::int64_t a = y1 > y2 ? y2 + from : y2 - from, b = y1 > y2 ? y2 + to : y2 - to;
      FillRun(x2, x2, a, b, color);
    } else {
      const std::int64_t a = x1 > x2 ? x2 + from : x2 - from, b = x1 > x2 ? x2 + to : x2 - to;
      FillRun(a, b, y2, y2, color);
    }
  };
  if (n > 0) run(0, 0);
  for (std::int64_t from = 9; from < n; from += 16) run(from, from + 7);
  Invalidate(TRUE);
}

void CPlotCanvas::TextAt(int x, int y, const CString& text) {
  if (!HasSurface()) return;
  m_pMemDC->TextOut(x, y, text);
  Invalidate(TRUE);
}

BOOL CPlotCanvas::SetLabelColor(COLORREF color) {
  if (!HasSurface()) return FALSE;
  m_pMemDC->SetTextColor(color);
  Invalidate(TRUE);
  return TRUE;
}

void CPlotCanvas::SetLabelFont(int tenthsOfPoint) {
  if (!HasSurface()) return;
  auto font = std::make_unique<CFont>();
  if (!font->CreatePointFont(tenthsOfPoint, "Arial", m_pMemDC.get())) return;
  m_pMemDC->SelectObject(font.get());
  m_font = std::move(font);  // releases the font selected before
  Invalidate(TRUE);
}

COLORREF CPlotCanvas::GetSurfacePixel(int x, int y) const {
  if (!HasSurface()) return CLR_INVALID;
  return m_pMemDC->GetPixel(x, y);
}

SIZE CPlotCanvas::GetSurfaceSize() const {
  SIZE size;
  if (HasSurface() && m_bitmap) size = m_bitmap->GetBitmapDimension();
  return size;
}
