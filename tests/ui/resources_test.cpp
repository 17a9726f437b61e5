// The resource table: templates, strings, icon, registration script, version data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "platform/resources.h"
#include "ui/resource.h"
#include "ui/resources.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kList = kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kPush = kChild | WS_TABSTOP;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
constexpr UINT kStatic = IDC_STATIC;

struct Row {
  const char* className;
  const char* text;
  UINT id;
  int x, y, cx, cy;
  DWORD style;
};

// The main window's controls in template (= tab) order.
const Row kMainRows[25] = {
    {"Edit", "", 1026, 12, 93, 100, 14, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {"Button", "Download Data", 1004, 16, 162, 91, 22, kPush},
    {"Button", "EXIT", 1, 39, 402, 40, 20, kPush | BS_DEFPUSHBUTTON},
    {"Button", "Connect", 1024, 35, 112, 48, 22, kPush},
    {"ListBox", "", 1019, 9, 332, 104, 36, kList},
    {"Button", "", 1031, 118, 5, 560, 434, kGroup},
    {"Button", "+", 1032, 694, 35, 14, 17, kPush},
    {"Button", "-", 1033, 694, 58, 14, 17, kPush},
    {"Button", "Save", 1034, 19, 249, 36, 20, kPush},
    {"Button", "Open", 1035, 69, 248, 35, 20, kPush},
    {"ListBox", "", 1020, 9, 20, 104, 68, kList},
    {"Button", "Meter Select", kStatic, 4, 5, 113, 139, kGroup},
    {"Button", "Time Stamp Detail", kStatic, 4, 312, 113, 67, kGroup},
    {"Button", "Data File", kStatic, 5, 228, 112, 57, kGroup},
    {"Button", "+", 1038, 695, 378, 14, 17, kPush},
    {"Button", "-", 1039, 695, 401, 14, 17, kPush},
    {"Button", "Cel.", 1029, 687, 297, 27, 10, kChild | BS_AUTORADIOBUTTON},
    {"Button", "Far.", 1030, 687, 313, 27, 10, kChild | BS_AUTORADIOBUTTON},
    {"Button", "Temp", kStatic, 682, 282, 38, 48, kGroup | BS_CENTER},
    {"msctls_progress32", "Progress1", 1040, 13, 193, 97, 10, kChild | WS_BORDER},
    {"Button", "", kStatic, 4, 151, 113, 67, kGroup},
    {"Button", "CO2 Scale", kStatic, 682, 16, 38, 72, kGroup | BS_CENTER},
    {"Button", "RH+T Scale", kStatic, 682, 359, 38, 68, kGroup | BS_CENTER},
    {"msctls_updown32", "Spin1", 1013, 686, 176, 29, 26, kChild | UDS_HORZ | UDS_ARROWKEYS},
    {"Static", "Time", kStatic, 690, 160, 22, 12, kChild | SS_CENTER | WS_GROUP},
};

std::string Text(const char* s) { return s ? s : ""; }

TEST(MainTemplate, WindowPropertiesAsDesigned) {
  EnsureLoggerResources();
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_MAIN);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 102u);
  EXPECT_TRUE(t->extended);
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t->style & WS_SYSMENU, 0u) << "no system menu: no close box";
  EXPECT_EQ(t->exStyle, WS_EX_APPWINDOW);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(t->cx, 723);
  EXPECT_EQ(t->cy, 446);
  EXPECT_STREQ(t->caption, "Tamberlin  R1.36");
  EXPECT_STREQ(t->fontFace, "MS Sans Serif");
  EXPECT_EQ(t->pointSize, 8);
}

TEST(MainTemplate, EveryControlInTemplateOrder) {
  EnsureLoggerResources();
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_MAIN);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->itemCount, 25);
  for (int i = 0; i < 25; ++i) {
    const DialogItem& item = t->items[i];
    const Row& want = kMainRows[i];
    SCOPED_TRACE("control #" + std::to_string(i + 1) + " \"" + Text(want.text) + "\"");
    EXPECT_STREQ(item.className, want.className);
    EXPECT_EQ(Text(item.text), Text(want.text));
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    EXPECT_EQ(item.style, want.style);
    EXPECT_EQ(item.exStyle, 0u);
  }
}

TEST(MainTemplate, OnlyTheRadioPairIsRadioAndOnlyTheLastControlStartsAGroup) {
  EnsureLoggerResources();
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_MAIN);
  ASSERT_NE(t, nullptr);
  std::set<UINT> radios;
  for (int i = 0; i < t->itemCount; ++i) {
    const DialogItem& item = t->items[i];
    if (std::strcmp(item.className, "Button") == 0 && (item.style & 0xF) == BS_AUTORADIOBUTTON) radios.insert(item.id);
    EXPECT_EQ((item.style & WS_GROUP) != 0, i == t->itemCount - 1) << "control #" << i + 1;
    EXPECT_EQ(item.style & WS_DISABLED, 0u) << "control #" << i + 1;
  }
  EXPECT_EQ(radios, (std::set<UINT>{IDC_CELSIUS, IDC_FAHRENHEIT}));
}

TEST(AboutTemplate, ClassicTemplateWithSystemMenuAndFourControls) {
  EnsureLoggerResources();
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_ABOUTBOX);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->extended);
  EXPECT_EQ(t->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t->cx, 235);
  EXPECT_EQ(t->cy, 55);
  EXPECT_STREQ(t->caption, "About Quillet");
  EXPECT_STREQ(t->fontFace, "MS Sans Serif");
  EXPECT_EQ(t->pointSize, 8);
  ASSERT_EQ(t->itemCount, 4);

  const DialogItem& icon = t->items[0];
  EXPECT_STREQ(icon.className, "Static");
  EXPECT_EQ(icon.style & 0x1F, SS_ICON);
  EXPECT_EQ(icon.iconId, 128u);
  EXPECT_EQ(icon.id, IDC_STATIC);
  EXPECT_EQ((std::array<int, 4>{icon.x, icon.y, icon.cx, icon.cy}), (std::array<int, 4>{11, 17, 20, 20}));

  const DialogItem& name = t->items[1];
  EXPECT_STREQ(name.text, "Tamberlin Version 1.33");
  EXPECT_EQ(name.style, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP);
  EXPECT_EQ((std::array<int, 4>{name.x, name.y, name.cx, name.cy}), (std::array<int, 4>{40, 10, 119, 8}));

  const DialogItem& second = t->items[2];
  EXPECT_STREQ(second.className, "Static");
  EXPECT_GT(std::strlen(second.text), 0u);
  EXPECT_EQ(second.style, WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP);
  EXPECT_EQ((std::array<int, 4>{second.x, second.y, second.cx, second.cy}), (std::array<int, 4>{40, 25, 119, 8}));

  const DialogItem& ok = t->items[3];
  EXPECT_STREQ(ok.className, "Button");
  EXPECT_STREQ(ok.text, "OK");
  EXPECT_EQ(ok.id, static_cast<UINT>(IDOK));
  EXPECT_EQ(ok.style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP);
  EXPECT_EQ((std::array<int, 4>{ok.x, ok.y, ok.cx, ok.cy}), (std::array<int, 4>{178, 7, 50, 14}));
}

TEST(Resources, AboutMenuString) {
  EnsureLoggerResources();
  CString text;
  EXPECT_TRUE(AfxLoadString(IDS_ABOUTBOX, text));
  EXPECT_EQ(text, "&About Quillet...");
}

TEST(Resources, IconHasA32And16PixelImageInAtMost16Colours) {
  EnsureLoggerResources();
  const IconResource* icon = AfxFindIcon(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->imageCount, 2);
  std::set<int> sizes;
  for (int i = 0; i < icon->imageCount; ++i) {
    const IconImage& image = icon->images[i];
    ASSERT_EQ(image.width, image.height);
    sizes.insert(image.width);
    std::set<std::uint32_t> colours;
    int opaque = 0;
    for (int p = 0; p < image.width * image.height; ++p) {
      const std::uint32_t argb = image.pixels[p];
      const std::uint32_t alpha = argb >> 24;
      ASSERT_TRUE(alpha == 0 || alpha == 0xFF) << "only a transparency mask, no blending";
      if (alpha == 0xFF) {
        colours.insert(argb);
        ++opaque;
      }
    }
    EXPECT_LE(colours.size(), 16u) << image.width;
    EXPECT_GE(colours.size(), 4u) << "a picture, not a blot";
    EXPECT_GT(opaque, image.width * image.height / 3) << image.width;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32}));
  EXPECT_NE(AfxLoadIcon(IDR_MAINFRAME), nullptr);
}

TEST(Resources, RegistrationScriptNamesTheAppIdTwiceUnderAKeptAppIdKey) {
  EnsureLoggerResources();
  const char* script = AfxFindCustomResource("REGISTRY", IDR_REGISTRY);
  ASSERT_NE(script, nullptr);
  const std::string s = script;
  EXPECT_NE(s.find("HKCR"), std::string::npos);
  EXPECT_NE(s.find("NoRemove AppID"), std::string::npos);
  const std::string guid = "{C439F109-0053-4217-BA1D-80B8E9A5CBF6}";
  EXPECT_NE(s.find("'" + guid + "' = s 'Quillet'"), std::string::npos);
  EXPECT_NE(s.find("'Quillet.EXE'"), std::string::npos);
  EXPECT_NE(s.find("val AppID = s '" + guid + "'"), std::string::npos);
}

TEST(Resources, VersionData) {
  const VersionInfo& v = LoggerVersion();
  EXPECT_STREQ(v.fileVersion, "1.33");
  EXPECT_STREQ(v.productVersion, "1.33");
  EXPECT_EQ((std::array<unsigned, 4>{v.fixedVersion[0], v.fixedVersion[1], v.fixedVersion[2], v.fixedVersion[3]}),
            (std::array<unsigned, 4>{1, 0, 0, 0}));
  EXPECT_STREQ(v.fileDescription, "Tamberlin");
  EXPECT_STREQ(v.productName, "Tamberlin");
  EXPECT_STREQ(v.internalName, "Quillet");
  EXPECT_EQ(v.languageId, 0x0409u);
  EXPECT_EQ(v.codePage, 1200u);
  for (const char* empty : {v.comments, v.companyName, v.legalTrademarks, v.privateBuild, v.specialBuild})
    EXPECT_STREQ(empty, "");
}

// The About box's first line is the version data's name and version.
TEST(Resources, AboutLineMatchesVersionData) {
  EnsureLoggerResources();
  const DialogTemplate* t = AfxFindDialogTemplate(IDD_ABOUTBOX);
  ASSERT_NE(t, nullptr);
  const VersionInfo& v = LoggerVersion();
  EXPECT_EQ(std::string(t->items[1].text), std::string(v.productName) + " Version " + v.fileVersion);
}

}  // namespace
