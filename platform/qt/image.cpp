// CImage over QImage; off-screen drawing over a QGuiApplication on the offscreen platform.
#include "platform/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QtGlobal>

#include <cstdio>

#include "platform/gdi.h"
#include "platform/qt/gdi.h"
#include "platform/qt/text.h"

struct CImage::Impl {
  QImage image;
};

CImage::CImage() : m_impl(new Impl) {}
CImage::~CImage() { delete m_impl; }

BOOL CImage::CreateFromDC(const CDC* dc, int width, int height) {
  const QImage* surface = AfxSurfaceImage(dc);
  if (!surface || width <= 0 || height <= 0 || width > surface->width() || height > surface->height()) return FALSE;
  // The surface is opaque RGB32, as the copy is: its rows copied whole.
  QImage image = surface->copy(0, 0, width, height);
  if (image.isNull() || image.format() != QImage::Format_RGB32) return FALSE;
  m_impl->image = std::move(image);
  return TRUE;
}

BOOL CImage::Load(LPCSTR path) {
  QImage image;
  if (!path || !image.load(AfxToQt(path))) return FALSE;
  m_impl->image = image.convertToFormat(QImage::Format_RGB32);
  return !m_impl->image.isNull();
}

BOOL CImage::Save(CString& bytes, ImageFormat format) const {
  if (m_impl->image.isNull() || format != ImageFormatPNG) return FALSE;
  QByteArray encoded;
  QBuffer buffer(&encoded);
  if (!buffer.open(QIODevice::WriteOnly) || !m_impl->image.save(&buffer, "PNG")) return FALSE;
  bytes = CString(encoded.constData(), static_cast<int>(encoded.size()));
  return TRUE;
}

BOOL CImage::IsNull() const { return m_impl->image.isNull(); }
int CImage::GetWidth() const { return m_impl->image.width(); }
int CImage::GetHeight() const { return m_impl->image.height(); }

COLORREF CImage::GetPixel(int x, int y) const {
  const QImage& image = m_impl->image;
  if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return CLR_INVALID;
  const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  return RGB(static_cast<unsigned>(qRed(p)), static_cast<unsigned>(qGreen(p)), static_cast<unsigned>(qBlue(p)));
}

BOOL AfxInitOffscreenDrawing() {
  // Fonts need the windowing system's font service. A program with windows has it
  // already; one without gets an application on the offscreen platform, which needs
  // no display and rasterises text with the same fonts.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return TRUE;
  if (QCoreApplication::instance()) return FALSE;
  static int argc = 3;
  static char name[] = "tamberlin";
  static char platformFlag[] = "-platform";
  static char platformName[] = "offscreen";
  static char* argv[] = {name, platformFlag, platformName, nullptr};
  // The platform's start-up notes (no runtime folder, and the like) are of no use to
  // a command that draws no window; real failures still end the construction.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
      });
  new QGuiApplication(argc, argv);
  qInstallMessageHandler(previous);
  return TRUE;
}
