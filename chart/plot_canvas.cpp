// Placeholder: plot canvas (owner: chart).
#include "chart/plot_canvas.h"

CPlotCanvas::CPlotCanvas() : m_bgColor(0) {}
CPlotCanvas::~CPlotCanvas() = default;
BOOL CPlotCanvas::Create(DWORD, const RECT&, CWnd*, UINT) { return FALSE; }
BOOL CPlotCanvas::InitSurface() { return FALSE; }
void CPlotCanvas::Clear() {}
void CPlotCanvas::VerticalRun(int, int, int, COLORREF) {}
void CPlotCanvas::PixelLine(int, int, int, int, COLORREF) {}
void CPlotCanvas::DottedLine(int, int, int, int, int, COLORREF) {}
void CPlotCanvas::TextAt(int, int, const CString&) {}
BOOL CPlotCanvas::SetLabelColor(COLORREF) { return FALSE; }
void CPlotCanvas::SetLabelFont(int) {}
COLORREF CPlotCanvas::GetSurfacePixel(int, int) const { return CLR_INVALID; }
SIZE CPlotCanvas::GetSurfaceSize() const { return SIZE{}; }
BOOL CPlotCanvas::HasSurface() const { return FALSE; }
void CPlotCanvas::OnPaint() {}

BEGIN_MESSAGE_MAP(CPlotCanvas, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()
