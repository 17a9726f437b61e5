// Drawing: memory device contexts over QImage, paint contexts over the running paint's
// QPainter, and the bitmaps, brushes and fonts they use.
#include "platform/gdi.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <vector>

#include "platform/qt/gdi.h"
#include "platform/qt/resources.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"
#include "platform/qt/text.h"

namespace {

inline QRgb ToQRgb(COLORREF c) {
  return qRgb(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c)));
}
inline COLORREF ToColorRef(QRgb p) {
  return RGB(static_cast<unsigned>(qRed(p)), static_cast<unsigned>(qGreen(p)), static_cast<unsigned>(qBlue(p)));
}
inline QColor ToQColor(COLORREF c) { return QColor(ToQRgb(c)); }

// Exact colours everywhere: no anti-aliasing, so a set text pixel has the text colour.
QFont MakeFont(const QString& face, int pixelHeight) {
  AfxHaveGuiApplication();
  QFont font(face);
  font.setPixelSize(pixelHeight);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

const QFont& DefaultFont() {
  static const QFont font = [] {
    QFont f = MakeFont(QStringLiteral("Sans"), 13);
    f.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    return f;
  }();
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------------
// GDI objects

struct CGdiObject::Impl {
  enum Kind { kBitmap, kBrush, kFont } kind;
  explicit Impl(Kind k) : kind(k) {}

  QImage image;        // bitmap
  COLORREF color = 0;  // brush
  QFont font;          // font
  int pixelHeight = 0;
  QString face;

  // The device contexts this object is selected into, so that neither side can be
  // left holding a dangling pointer when the other goes away first.
  std::vector<CDC::Impl*> selectedIn;
};

// HDC points at the state of a device context.
struct AfxDcState {};

struct CDC::Impl : AfxDcState {
  enum Kind { kMemory, kPaint, kClient } kind = kMemory;

  CBitmap* bitmap = nullptr;    // memory DC: the surface
  CFont* font = nullptr;        // null: the default font
  HWND hwnd = nullptr;          // paint and client DCs
  QPainter* painter = nullptr;  // paint DC inside a paint
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;

  QImage* surface() const {
    if (kind != kMemory || !bitmap || !bitmap->impl()) return nullptr;
    QImage* image = &bitmap->impl()->image;
    return image->isNull() ? nullptr : image;
  }
  const QFont& currentFont() const {
    if (font && font->impl()) return font->impl()->font;
    return DefaultFont();
  }
};

namespace {

void Unlink(CGdiObject::Impl* object, CDC::Impl* dc) {
  auto& v = object->selectedIn;
  v.erase(std::remove(v.begin(), v.end(), dc), v.end());
}

// Drops the object from every device context it is selected into.
void DeselectEverywhere(CGdiObject* owner) {
  CGdiObject::Impl* object = owner->impl();
  if (!object) return;
  for (CDC::Impl* dc : object->selectedIn) {
    if (dc->bitmap == owner) dc->bitmap = nullptr;
    if (dc->font == owner) dc->font = nullptr;
  }
  object->selectedIn.clear();
}

}  // namespace

CGdiObject::CGdiObject() = default;

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::DeleteObject() {
  if (!m_impl) return FALSE;
  DeselectEverywhere(this);
  m_impl.reset();
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* /*dc*/, int width, int height) {
  if (m_impl || width <= 0 || height <= 0) return FALSE;
  auto impl = std::make_unique<Impl>(Impl::kBitmap);
  impl->image = QImage(width, height, QImage::Format_RGB32);
  if (impl->image.isNull()) return FALSE;  // allocation refused
  impl->image.fill(ToQRgb(RGB(0, 0, 0)));
  m_impl = std::move(impl);
  return TRUE;
}

SIZE CBitmap::GetBitmapDimension() const {
  SIZE s;
  if (m_impl && m_impl->kind == Impl::kBitmap) {
    s.cx = m_impl->image.width();
    s.cy = m_impl->image.height();
  }
  return s;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  if (m_impl) return FALSE;
  m_impl = std::make_unique<Impl>(Impl::kBrush);
  m_impl->color = color & 0x00FFFFFF;
  return TRUE;
}

COLORREF CBrush::GetColor() const { return m_impl && m_impl->kind == Impl::kBrush ? m_impl->color : CLR_INVALID; }

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCSTR faceName, CDC* /*dc*/) {
  if (m_impl || pointSizeTenths <= 0) return FALSE;
  int pixelHeight = 96 * pointSizeTenths / 720;
  if (pixelHeight <= 0) return FALSE;
  auto impl = std::make_unique<Impl>(Impl::kFont);
  impl->face = AfxToQt(faceName);
  impl->pixelHeight = pixelHeight;
  impl->font = impl->face.isEmpty() ? DefaultFont() : MakeFont(impl->face, pixelHeight);
  impl->font.setPixelSize(pixelHeight);
  m_impl = std::move(impl);
  return TRUE;
}

int CFont::GetPixelHeight() const { return m_impl ? m_impl->pixelHeight : 0; }

CString CFont::GetFaceName() const {
  if (!m_impl) return CString();
  return AfxFromQt(m_impl->face);
}

// ---------------------------------------------------------------------------------
// Device contexts

CDC::CDC() = default;

CDC::~CDC() { DeleteDC(); }

BOOL CDC::CreateCompatibleDC(CDC* /*dc*/) {
  if (m_impl) return FALSE;
  m_impl = std::make_unique<Impl>();
  m_impl->kind = Impl::kMemory;
  m_hDC = m_impl.get();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_impl) return FALSE;
  if (m_impl->bitmap && m_impl->bitmap->impl()) Unlink(m_impl->bitmap->impl(), m_impl.get());
  if (m_impl->font && m_impl->font->impl()) Unlink(m_impl->font->impl(), m_impl.get());
  m_impl.reset();
  m_hDC = nullptr;
  return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!m_impl || m_impl->kind != Impl::kMemory || !bitmap || !bitmap->impl() ||
      bitmap->impl()->kind != CGdiObject::Impl::kBitmap)
    return nullptr;
  CBitmap* previous = m_impl->bitmap;
  if (previous == bitmap) return previous;
  // A bitmap lives in one memory context at a time, as on Windows.
  if (!bitmap->impl()->selectedIn.empty()) return nullptr;
  if (previous && previous->impl()) Unlink(previous->impl(), m_impl.get());
  m_impl->bitmap = bitmap;
  bitmap->impl()->selectedIn.push_back(m_impl.get());
  return previous;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!m_impl || !font || !font->impl() || font->impl()->kind != CGdiObject::Impl::kFont) return nullptr;
  CFont* previous = m_impl->font;
  if (previous == font) return previous;
  if (previous && previous->impl()) Unlink(previous->impl(), m_impl.get());
  m_impl->font = font;
  font->impl()->selectedIn.push_back(m_impl.get());
  return previous;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (!m_impl) return CLR_INVALID;
  color &= 0x00FFFFFF;
  if (QImage* image = m_impl->surface()) {
    // The chart sets thousands of single pixels per redraw: write the scanline directly.
    if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return CLR_INVALID;
    reinterpret_cast<QRgb*>(image->scanLine(y))[x] = ToQRgb(color);
    return color;
  }
  if (m_impl->painter) {
    m_impl->painter->fillRect(x, y, 1, 1, ToQColor(color));
    return color;
  }
  return CLR_INVALID;
}

const QImage* AfxSurfaceImage(const CDC* dc) { return dc && dc->impl() ? dc->impl()->surface() : nullptr; }

COLORREF CDC::GetPixel(int x, int y) const {
  if (!m_impl) return CLR_INVALID;
  const QImage* image = m_impl->surface();
  if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return CLR_INVALID;
  return ToColorRef(reinterpret_cast<const QRgb*>(image->constScanLine(y))[x]);
}

namespace {

void FillImage(QImage& image, QRect r, COLORREF color) {
  r = r.intersected(image.rect());
  if (r.isEmpty()) return;
  const QRgb value = ToQRgb(color);
  // One look at the image's memory for the whole rectangle, not one per row.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
    std::fill(line + r.left(), line + r.left() + r.width(), value);
  }
}

}  // namespace

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  if (!m_impl || cx <= 0 || cy <= 0) return;
  const QRect r(x, y, cx, cy);
  if (QImage* image = m_impl->surface())
    FillImage(*image, r, color & 0x00FFFFFF);
  else if (m_impl->painter)
    m_impl->painter->fillRect(r, ToQColor(color & 0x00FFFFFF));
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  if (!m_impl || !rect || !brush || brush->GetColor() == CLR_INVALID) return;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return;
  QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  if (QImage* image = m_impl->surface())
    FillImage(*image, r, brush->GetColor());
  else if (m_impl->painter)
    m_impl->painter->fillRect(r, ToQColor(brush->GetColor()));
}

COLORREF CDC::SetTextColor(COLORREF color) {
  if (!m_impl) return CLR_INVALID;
  COLORREF previous = m_impl->textColor;
  m_impl->textColor = color & 0x00FFFFFF;
  return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  if (!m_impl) return CLR_INVALID;
  COLORREF previous = m_impl->bkColor;
  m_impl->bkColor = color & 0x00FFFFFF;
  return previous;
}

COLORREF CDC::GetTextColor() const { return m_impl ? m_impl->textColor : CLR_INVALID; }
COLORREF CDC::GetBkColor() const { return m_impl ? m_impl->bkColor : CLR_INVALID; }

int CDC::SetBkMode(int mode) {
  if (!m_impl || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int previous = m_impl->bkMode;
  m_impl->bkMode = mode;
  return previous;
}

namespace {

void DrawTextCell(QPainter& painter, const QFont& font, int x, int y, const QString& text, COLORREF textColor,
                  COLORREF bkColor, bool opaque) {
  painter.setFont(font);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QFontMetrics metrics = painter.fontMetrics();
  if (opaque) {
    QRect cell(x, y, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
    if (!cell.isEmpty()) painter.fillRect(cell, ToQColor(bkColor));
  }
  painter.setPen(ToQColor(textColor));
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

// The pixels a text leaves on a surface, drawn once into a transparent image and
// copied from then on: a chart redraw writes the same few dozen labels every time.
struct TextPixels {
  QImage image;   // premultiplied ARGB; alpha 0 where the text leaves the surface alone
  QPoint origin;  // where the text's top-left lies in image
};

const TextPixels& TextPixelsOf(const QFont& font, const QString& text, COLORREF textColor, COLORREF bkColor,
                               bool opaque) {
  static QHash<QString, TextPixels> cache;
  QString key = font.key();
  key += QChar(0x1f);
  key += QString::number(static_cast<int>(font.hintingPreference()));
  key += QChar(0x1f);
  key += QString::number(textColor, 16);
  key += QChar(0x1f);
  key += opaque ? QString::number(bkColor, 16) : QStringLiteral("-");
  key += QChar(0x1f);
  key += text;
  auto found = cache.constFind(key);
  if (found != cache.constEnd()) return *found;
  if (cache.size() >= 4096) cache.clear();  // the chart's labels are far fewer

  // Room all round: the glyphs may reach past the text cell.
  const QFontMetrics metrics(font);
  const int pad = std::max(metrics.height(), 8);
  QRect area(0, 0, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
  area = area.united(metrics.boundingRect(text).translated(0, metrics.ascent()));
  area.adjust(-pad, -pad, pad, pad);
  TextPixels pixels;
  pixels.origin = -area.topLeft();
  pixels.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  pixels.image.fill(Qt::transparent);
  {
    QPainter painter(&pixels.image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    DrawTextCell(painter, font, pixels.origin.x(), pixels.origin.y(), text, textColor, bkColor, opaque);
  }
  return *cache.insert(key, std::move(pixels));
}

// Copies the set pixels of a text drawn once onto the surface with the text's
// top-left at x, y.
void CopyTextPixels(QImage& surface, const TextPixels& pixels, int x, int y) {
  const QPoint at(x - pixels.origin.x(), y - pixels.origin.y());
  const QRect target = QRect(at, pixels.image.size()).intersected(surface.rect());
  if (target.isEmpty()) return;
  uchar* const bits = surface.bits();
  const qsizetype stride = surface.bytesPerLine();
  for (int row = target.top(); row <= target.bottom(); ++row) {
    const QRgb* from =
        reinterpret_cast<const QRgb*>(pixels.image.constScanLine(row - at.y())) + (target.left() - at.x());
    QRgb* to = reinterpret_cast<QRgb*>(bits + row * stride) + target.left();
    for (int i = 0; i < target.width(); ++i)
      if (qAlpha(from[i]) != 0) to[i] = from[i] | 0xFF000000u;
  }
}

}  // namespace

BOOL CDC::TextOut(int x, int y, const CString& text) {
  if (!m_impl) return FALSE;
  const QString s = AfxToQt(text);
  const bool opaque = m_impl->bkMode == OPAQUE;
  if (QImage* image = m_impl->surface()) {
    if (s.isEmpty()) return TRUE;
    CopyTextPixels(*image, TextPixelsOf(m_impl->currentFont(), s, m_impl->textColor, m_impl->bkColor, opaque), x, y);
    return TRUE;
  }
  if (m_impl->painter) {
    if (s.isEmpty()) return TRUE;
    QPainter& painter = *m_impl->painter;
    painter.save();
    DrawTextCell(painter, m_impl->currentFont(), x, y, s, m_impl->textColor, m_impl->bkColor, opaque);
    painter.restore();
    return TRUE;
  }
  return m_impl->kind == Impl::kMemory ? FALSE : TRUE;
}

SIZE CDC::GetTextExtent(const CString& text) const {
  const QFont& font = m_impl ? m_impl->currentFont() : DefaultFont();
  const QFontMetrics metrics(font);
  SIZE s;
  s.cx = metrics.horizontalAdvance(AfxToQt(text));
  s.cy = metrics.ascent() + metrics.descent();
  return s;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
  if (!m_impl || !source || !source->m_impl || rop != SRCCOPY) return FALSE;
  const QImage* from = source->m_impl->surface();
  if (!from) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  const QRect sourceRect(xSrc, ySrc, width, height);
  if (QImage* to = m_impl->surface()) {
    if (to == from) {
      // Overlapping copy within one surface: copy the source out first.
      QImage part = from->copy(sourceRect);
      QPainter painter(to);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QPoint(x, y), part);
      return TRUE;
    }
    QPainter painter(to);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), *from, sourceRect);
    return TRUE;
  }
  if (m_impl->painter) {
    QPainter& painter = *m_impl->painter;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), *from, sourceRect);
    painter.restore();
    return TRUE;
  }
  // A paint context outside a paint, or a client context: nothing to draw on.
  return m_impl->kind == Impl::kMemory ? FALSE : TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!m_impl || !icon) return FALSE;
  const int size = GetSystemMetrics(SM_CXICON);
  const QImage image = AfxIconImage(icon, size > 0 ? size : 32);
  if (image.isNull()) return FALSE;
  if (QImage* to = m_impl->surface()) {
    QPainter painter(to);
    painter.drawImage(QPoint(x, y), image);
    return TRUE;
  }
  if (m_impl->painter) {
    m_impl->painter->drawImage(QPoint(x, y), image);
    return TRUE;
  }
  return m_impl->kind == Impl::kMemory ? FALSE : TRUE;
}

int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

CPaintDC::CPaintDC(CWnd* wnd) {
  m_impl = std::make_unique<Impl>();
  m_impl->kind = Impl::kPaint;
  m_impl->hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  m_impl->painter = m_impl->hwnd ? AfxActivePainter(m_impl->hwnd) : nullptr;
  m_hDC = m_impl.get();
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) {
  m_impl = std::make_unique<Impl>();
  m_impl->kind = Impl::kClient;
  m_impl->hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  m_hDC = m_impl.get();
}

CClientDC::~CClientDC() = default;
