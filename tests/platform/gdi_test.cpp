// Drawing into memory device contexts: exact pixels, clipping, opaque text cells,
// font heights and block transfers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi.h"
#include "platform/resources.h"

namespace {

constexpr COLORREF kMarker = RGB(1, 2, 3);

// A memory DC with a bitmap of the given size, filled with kMarker.
struct Surface {
  CDC dc;
  CBitmap bitmap;
  int width, height;
  Surface(int w, int h) : width(w), height(h) {
    EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
    EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&dc, w, h));
    dc.SelectObject(&bitmap);
    CBrush marker(kMarker);
    CRect all(0, 0, w, h);
    dc.FillRect(&all, &marker);
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += dc.GetPixel(x, y) == c;
    return n;
  }
};

TEST(Gdi, SetPixelWritesTheExactColourAndGetPixelReadsItBack) {
  Surface s(8, 6);
  const struct {
    int x, y;
    COLORREF c;
  } cases[] = {{0, 0, RGB(255, 0, 0)},     {7, 0, RGB(0, 255, 0)},        {0, 5, RGB(0, 0, 255)},
               {7, 5, RGB(255, 255, 255)}, {3, 2, RGB(0x12, 0x34, 0x56)}, {4, 3, RGB(0, 0, 0)}};
  for (const auto& c : cases) EXPECT_EQ(s.dc.SetPixel(c.x, c.y, c.c), c.c);
  for (const auto& c : cases) EXPECT_EQ(s.dc.GetPixel(c.x, c.y), c.c) << c.x << "," << c.y;
  EXPECT_EQ(s.Count(kMarker), 8 * 6 - 6);
}

TEST(Gdi, PixelsOutsideTheBitmapAreDroppedAndReadInvalid) {
  Surface s(5, 4);
  const POINT outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {5, 4}, {-100000, 3}, {2, 1 << 30}};
  for (POINT p : outside) {
    EXPECT_EQ(s.dc.SetPixel(p.x, p.y, RGB(9, 9, 9)), CLR_INVALID);
    EXPECT_EQ(s.dc.GetPixel(p.x, p.y), CLR_INVALID);
  }
  EXPECT_EQ(s.Count(kMarker), 5 * 4);
}

TEST(Gdi, DrawingWithoutASelectedBitmapDoesNothing) {
  CDC dc;
  EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);  // no DC at all
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(dc.SetPixel(0, 0, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
  EXPECT_FALSE(dc.TextOut(0, 0, "x"));
}

TEST(Gdi, CompatibleBitmapRefusesNonPositiveSizes) {
  const SIZE bad[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -1}, {0, 0}};
  for (SIZE size : bad) {
    CBitmap b;
    EXPECT_FALSE(b.CreateCompatibleBitmap(nullptr, size.cx, size.cy)) << size.cx << "x" << size.cy;
  }
  CBitmap good;
  ASSERT_TRUE(good.CreateCompatibleBitmap(nullptr, 840, 705));
  EXPECT_EQ(good.GetBitmapDimension().cx, 840);
  EXPECT_EQ(good.GetBitmapDimension().cy, 705);
}

TEST(Gdi, FillRectCoversLeftTopInclusiveRightBottomExclusiveAndClips) {
  Surface s(10, 10);
  CBrush red(RGB(255, 0, 0));
  CRect r(-3, 8, 4, 20);  // runs off the left and bottom edges
  s.dc.FillRect(&r, &red);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(s.dc.GetPixel(x, y), (x < 4 && y >= 8) ? RGB(255, 0, 0) : kMarker) << x << "," << y;
}

TEST(Gdi, ColoursAndModesReturnTheirPreviousValues) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(dc.SetTextColor(RGB(0, 255, 0)), RGB(0, 0, 0));
  EXPECT_EQ(dc.SetTextColor(RGB(1, 2, 3)), RGB(0, 255, 0));
  EXPECT_EQ(dc.SetBkColor(RGB(0, 0, 0)), RGB(255, 255, 255));
  EXPECT_EQ(dc.GetBkColor(), RGB(0, 0, 0));
  EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
  EXPECT_EQ(dc.SetBkMode(OPAQUE), TRANSPARENT);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
  EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 32);
}

TEST(Gdi, PointFontHeightIsDpiTimesTenthsOver720) {
  const struct { int tenths, pixels; } cases[] = {{100, 13}, {120, 16}, {80, 10}, {90, 12}, {75, 10}, {8, 1}};
  for (const auto& c : cases) {
    CFont f;
    ASSERT_TRUE(f.CreatePointFont(c.tenths, "Arial"));
    EXPECT_EQ(f.GetPixelHeight(), c.pixels) << c.tenths;
    EXPECT_EQ(f.GetFaceName(), "Arial");
  }
  CFont tooSmall;
  EXPECT_FALSE(tooSmall.CreatePointFont(7, "Arial"));  // 0 pixels
}

// Draws text on a marker background and checks the cell: inside only background and
// text colour (no blended pixels), outside untouched.
void ExpectOpaqueCell(int tenths, const char* text) {
  Surface s(300, 60);
  CFont font;
  if (tenths) {
    ASSERT_TRUE(font.CreatePointFont(tenths, "Arial"));
    s.dc.SelectObject(&font);
  }
  s.dc.SetBkColor(RGB(0, 0, 0));
  s.dc.SetTextColor(RGB(0, 255, 0));
  const int x0 = 17, y0 = 11;
  ASSERT_TRUE(s.dc.TextOut(x0, y0, text));
  const SIZE cell = s.dc.GetTextExtent(text);
  ASSERT_GT(cell.cx, 0);
  ASSERT_GT(cell.cy, 0);
  int textPixels = 0, backgroundPixels = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const COLORREF p = s.dc.GetPixel(x, y);
      const bool inside = x >= x0 && x < x0 + cell.cx && y >= y0 && y < y0 + cell.cy;
      if (!inside) {
        ASSERT_EQ(p, kMarker) << "outside the cell at " << x << "," << y;
      } else {
        ASSERT_TRUE(p == RGB(0, 255, 0) || p == RGB(0, 0, 0)) << std::hex << p << " at " << std::dec << x << "," << y;
        (p == RGB(0, 255, 0) ? textPixels : backgroundPixels)++;
      }
    }
  }
  EXPECT_GT(textPixels, 20);
  EXPECT_GT(backgroundPixels, textPixels);
}

TEST(Gdi, TextOutFillsTheCellAndDrawsGlyphsInTheExactTextColour) {
  ExpectOpaqueCell(120, "CO2 ppm 12:30");
  ExpectOpaqueCell(100, "Temp 82");
  ExpectOpaqueCell(100, "jfy/_|gQ()[]{}");
  ExpectOpaqueCell(120, "jfy/_|gQ()[]{}");
}

TEST(Gdi, TextOutInTheDefaultFontIsAlsoExact) { ExpectOpaqueCell(0, "RH %"); }

TEST(Gdi, TransparentTextLeavesTheBackgroundAlone) {
  Surface s(120, 40);
  s.dc.SetBkMode(TRANSPARENT);
  s.dc.SetTextColor(RGB(255, 255, 255));
  s.dc.TextOut(2, 2, "Hello");
  EXPECT_EQ(s.Count(RGB(255, 255, 255)) + s.Count(kMarker), 120 * 40);
  EXPECT_GT(s.Count(RGB(255, 255, 255)), 10);
}

// Height in rows of the text-coloured pixels of a capital H drawn in the font.
int CapitalHeight(int tenths) {
  Surface s(80, 80);
  CFont font;
  EXPECT_TRUE(font.CreatePointFont(tenths, "Arial"));
  s.dc.SelectObject(&font);
  s.dc.SetTextColor(RGB(255, 255, 255));
  s.dc.SetBkColor(RGB(0, 0, 0));
  s.dc.TextOut(5, 5, "H");
  int top = -1, bottom = -1;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (s.dc.GetPixel(x, y) == RGB(255, 255, 255)) {
        if (top < 0) top = y;
        bottom = y;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(Gdi, PointFontHeightIsTheEmSizeNotTheCellHeight) {
  // Arial's capitals are 0.716 em high: 16 px em gives 11-12 rows; a 16 px cell
  // (em ~ 14 px) would give only 10.
  int h16 = CapitalHeight(120);
  EXPECT_GE(h16, 11);
  EXPECT_LE(h16, 12);
  int h13 = CapitalHeight(100);
  EXPECT_GE(h13, 9);
  EXPECT_LE(h13, 10);
}

TEST(Gdi, TextExtentFollowsTheSelectedFont) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CFont small, large;
  ASSERT_TRUE(small.CreatePointFont(100, "Arial"));
  ASSERT_TRUE(large.CreatePointFont(120, "Arial"));
  EXPECT_EQ(dc.SelectObject(&small), nullptr);
  const SIZE a = dc.GetTextExtent("1000 ppm");
  EXPECT_EQ(dc.SelectObject(&large), &small);
  const SIZE b = dc.GetTextExtent("1000 ppm");
  EXPECT_GT(b.cx, a.cx);
  EXPECT_GT(b.cy, a.cy);
  EXPECT_GE(a.cy, 13);  // ascent + descent: at least the em
  EXPECT_EQ(dc.GetTextExtent("").cx, 0);
}

TEST(Gdi, BitBltCopiesTheSourceRectangleExactlyAndClips) {
  Surface src(6, 5), dst(4, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) src.dc.SetPixel(x, y, RGB(x * 40, y * 50, 7));
  // Source (2,1) 3x3 to destination (2,2): only a 2x2 part fits.
  ASSERT_TRUE(dst.dc.BitBlt(2, 2, 3, 3, &src.dc, 2, 1, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      COLORREF want = (x >= 2 && y >= 2) ? RGB((x - 2 + 2) * 40, (y - 2 + 1) * 50, 7) : kMarker;
      EXPECT_EQ(dst.dc.GetPixel(x, y), want) << x << "," << y;
    }
  EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00EE0086 /* SRCPAINT */));
}

TEST(Gdi, BitBltIntoAPaintContextOutsideAPaintIsHarmless) {
  Surface src(3, 3);
  CPaintDC paint(nullptr);
  EXPECT_TRUE(paint.BitBlt(0, 0, 3, 3, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(paint.GetPixel(0, 0), CLR_INVALID);
  CClientDC client(nullptr);
  EXPECT_NE(client.GetSafeHdc(), nullptr);
  EXPECT_EQ(client.GetDeviceCaps(LOGPIXELSY), 96);
}

TEST(Gdi, DeletingASelectedObjectLeavesTheContextSafe) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));
    dc.SelectObject(&bitmap);
    EXPECT_EQ(dc.SetPixel(1, 1, RGB(5, 5, 5)), RGB(5, 5, 5));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    dc.SelectObject(&font);
  }  // both destroyed while selected
  EXPECT_EQ(dc.GetPixel(1, 1), CLR_INVALID);
  EXPECT_GT(dc.GetTextExtent("x").cx, 0);  // back on the default font
}

TEST(Gdi, ABitmapIsSelectedIntoOneContextAtATime) {
  CDC a, b;
  ASSERT_TRUE(a.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(b.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&a, 2, 2));
  EXPECT_EQ(a.SelectObject(&bitmap), nullptr);
  EXPECT_EQ(b.SelectObject(&bitmap), nullptr);
  EXPECT_EQ(b.SetPixel(0, 0, RGB(1, 1, 1)), CLR_INVALID);
}

constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kClear = 0x00000000u;
std::uint32_t g_icon32[32 * 32];
std::uint32_t g_icon16[16 * 16];

TEST(Gdi, DrawIconUsesThe32PixelImageAndKeepsTransparentPixels) {
  for (auto& p : g_icon32) p = kRed;
  g_icon32[0] = kClear;  // transparent corner
  for (auto& p : g_icon16) p = kBlue;
  static const IconImage images[] = {{16, 16, g_icon16}, {32, 32, g_icon32}};
  static const IconResource icons[] = {{128, images, 2}};
  static const AfxResourceTable table = {nullptr, 0, nullptr, 0, icons, 1, nullptr, 0};
  AfxSetResourceTable(&table);
  HICON icon = AfxLoadIcon(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(AfxLoadIcon(128), icon);  // stable handle
  EXPECT_EQ(AfxLoadIcon(129), nullptr);

  Surface s(40, 40);
  ASSERT_TRUE(s.dc.DrawIcon(4, 4, icon));
  EXPECT_EQ(s.dc.GetPixel(4, 4), kMarker);
  EXPECT_EQ(s.dc.GetPixel(5, 4), RGB(255, 0, 0));
  EXPECT_EQ(s.dc.GetPixel(35, 35), RGB(255, 0, 0));
  EXPECT_EQ(s.dc.GetPixel(36, 36), kMarker);
  EXPECT_EQ(s.Count(RGB(255, 0, 0)), 32 * 32 - 1);
  EXPECT_FALSE(s.dc.DrawIcon(0, 0, nullptr));
}

}  // namespace
