// The program's resources as data: the two dialog templates, the About menu string,
// the application icon, the registration script, and the version data.
#include "ui/resources.h"

#include <array>
#include <cstdint>

#include "logdata/version.h"
#include "platform/wnd.h"
#include "ui/resource.h"

// The application's AppID, a GUID of our own.
#define TAMBERLIN_APPID "{C439F109-0053-4217-BA1D-80B8E9A5CBF6}"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kListBoxStyle = kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// Template order is also the tab order; only the last control starts a new group.
constexpr DialogItem kMainItems[] = {
    {"Edit", "", IDC_DEVICE_EDIT, 12, 93, 100, 14, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 0},
    {"Button", "Download Data", IDC_DOWNLOAD, 16, 162, 91, 22, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "EXIT", IDOK, 39, 402, 40, 20, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "Connect", IDC_CONNECT, 35, 112, 48, 22, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"ListBox", "", IDC_DETAIL_LIST, 9, 332, 104, 36, kListBoxStyle, 0, 0},
    {"Button", "", IDC_PLOT_FRAME, 118, 5, 560, 434, kChild | BS_GROUPBOX, 0, 0},
    {"Button", "+", IDC_CO2_UP, 694, 35, 14, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "-", IDC_CO2_DOWN, 694, 58, 14, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "Save", IDC_SAVE, 19, 249, 36, 20, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "Open", IDC_OPEN, 69, 248, 35, 20, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"ListBox", "", IDC_METER_LIST, 9, 20, 104, 68, kListBoxStyle, 0, 0},
    {"Button", "Meter Select", IDC_STATIC, 4, 5, 113, 139, kChild | BS_GROUPBOX, 0, 0},
    {"Button", "Time Stamp Detail", IDC_STATIC, 4, 312, 113, 67, kChild | BS_GROUPBOX, 0, 0},
    {"Button", "Data File", IDC_STATIC, 5, 228, 112, 57, kChild | BS_GROUPBOX, 0, 0},
    {"Button", "+", IDC_RHT_UP, 695, 378, 14, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "-", IDC_RHT_DOWN, 695, 401, 14, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 0},
    {"Button", "Cel.", IDC_CELSIUS, 687, 297, 27, 10, kChild | BS_AUTORADIOBUTTON, 0, 0},
    {"Button", "Far.", IDC_FAHRENHEIT, 687, 313, 27, 10, kChild | BS_AUTORADIOBUTTON, 0, 0},
    {"Button", "Temp", IDC_STATIC, 682, 282, 38, 48, kChild | BS_GROUPBOX | BS_CENTER, 0, 0},
    {"msctls_progress32", "Progress1", IDC_PROGRESS, 13, 193, 97, 10, kChild | WS_BORDER, 0, 0},
    {"Button", "", IDC_STATIC, 4, 151, 113, 67, kChild | BS_GROUPBOX, 0, 0},
    {"Button", "CO2 Scale", IDC_STATIC, 682, 16, 38, 72, kChild | BS_GROUPBOX | BS_CENTER, 0, 0},
    {"Button", "RH+T Scale", IDC_STATIC, 682, 359, 38, 68, kChild | BS_GROUPBOX | BS_CENTER, 0, 0},
    {"msctls_updown32", "Spin1", IDC_TIME_SPIN, 686, 176, 29, 26, kChild | UDS_HORZ | UDS_ARROWKEYS, 0, 0},
    {"Static", "Time", IDC_STATIC, 690, 160, 22, 12, kChild | SS_CENTER | WS_GROUP, 0, 0},
};

// No system menu: the window has no close box, and EXIT is the way out.
constexpr DialogTemplate kMainTemplate = {
    IDD_MAIN,
    true,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    723,
    446,
    TAMBERLIN_PRODUCT_NAME "  R1.36",
    "MS Sans Serif",
    8,
    kMainItems,
    static_cast<int>(sizeof(kMainItems) / sizeof(kMainItems[0])),
};

constexpr DialogItem kAboutItems[] = {
    {"Static", nullptr, IDC_STATIC, 11, 17, 20, 20, kChild | SS_ICON, 0, IDR_MAINFRAME},
    {"Static", TAMBERLIN_PRODUCT_NAME " Version " TAMBERLIN_FILE_VERSION, IDC_STATIC, 40, 10, 119, 8,
     kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 0},
    {"Static", "Indoor-air data logger tool", IDC_STATIC, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP, 0, 0},
    {"Button", "OK", IDOK, 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 0},
};

constexpr DialogTemplate kAboutTemplate = {
    IDD_ABOUTBOX,
    false,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    235,
    55,
    "About " TAMBERLIN_INTERNAL_NAME,
    "MS Sans Serif",
    8,
    kAboutItems,
    static_cast<int>(sizeof(kAboutItems) / sizeof(kAboutItems[0])),
};

constexpr const DialogTemplate* kDialogs[] = {&kAboutTemplate, &kMainTemplate};

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About " TAMBERLIN_INTERNAL_NAME "..."},
};

// ---- the application icon: a hand-held air meter showing "CO2" over a trace, with
// drifts of air beside it. 16 colours of the classic palette; '.' is transparent.
constexpr std::uint32_t PaletteColor(char c) {
  switch (c) {
    case 'k':
      return 0xFF000000;  // black
    case 'r':
      return 0xFF800000;  // dark red
    case 'g':
      return 0xFF008000;  // dark green
    case 'y':
      return 0xFF808000;  // olive
    case 'b':
      return 0xFF000080;  // navy
    case 'm':
      return 0xFF800080;  // purple
    case 't':
      return 0xFF008080;  // teal
    case 's':
      return 0xFFC0C0C0;  // silver
    case 'd':
      return 0xFF808080;  // grey
    case 'R':
      return 0xFFFF0000;  // red
    case 'G':
      return 0xFF00FF00;  // green
    case 'Y':
      return 0xFFFFFF00;  // yellow
    case 'B':
      return 0xFF0000FF;  // blue
    case 'M':
      return 0xFFFF00FF;  // magenta
    case 'C':
      return 0xFF00FFFF;  // cyan
    case 'W':
      return 0xFFFFFFFF;  // white
    default:
      return 0x00000000;  // transparent
  }
}

constexpr const char* kIconArt32[32] = {
    ".......kkkkkkkkkkkkkkkkkk.......", "......kWWWWWWWWWWWWWWWWWWk......", "......kWssssssssssssssssskd.....",
    "......kWskkkkkkkkkkkkkksskdd....", "......kWskggggggggggggksskdd....", "..CC..kWskgGGGgGGGgGGgksskdd....",
    ".C..C.kWskgGgggGgGgggGksskdd....", "......kWskgGgggGgGggGgksskdd.CC.", "..CC..kWskgGgggGgGgGggksskddC...",
    "......kWskgGGGgGGGgGGGksskdd....", "..CC..kWskggggggYgggggksskdd....", ".C..C.kWskggYYgYgYggYgksskdd....",
    "......kWskYYggYgggYYgYksskddCC..", "......kWskggggggggggggksskdd..C.", "......kWskkkkkkkkkkkkkksskdd....",
    ".CC...kWssssssssssssssssskdd....", "C..CC.kWssssssssssssssssskdd....", "......kWsskkksskkksskkksskdd....",
    "...C..kWsskRksskYksskGksskdd....", ".CC...kWsskkksskkksskkksskdd....", "......kWssssssssssssssssskdd....",
    "......kWssssssssssssssssskdd....", "......kWssddddddddddddssskdd....", "......kWssssssssssssssssskdd....",
    "......kWssddddddddddddssskdd....", "......kWssssssssssssssssskdd....", "......kWssddddddddddddssskdd....",
    "......kWssssssssssssssssskdd....", "......kWssssssssssssssssskdd....", ".......kkkkkkkkkkkkkkkkkk.dd....",
    "........dddddddddddddddddddd....", ".........ddddddddddddddddddd....",
};
constexpr const char* kIconArt16[16] = {
    "....kkkkkkkkk...", "...ksssssssssk..", "...kskkkkkkkskd.", ".C.kskgggGgkskd.",
    "C.CkskgGGggkskd.", "...kskGgggGkskd.", "...kskgggggkskd.", ".C.kskkkkkkkskd.",
    "C.Ckssssssssskd.", "...kssRsYsGsskd.", "...kssssssssskd.", "...kssdddddsskd.",
    "...kssssssssskd.", "...kssssssssskd.", "....kkkkkkkkk.d.", ".....dddddddddd.",
};
template <int N>
constexpr std::array<std::uint32_t, N * N> IconPixels(const char* const (&art)[N]) {
  std::array<std::uint32_t, N * N> pixels{};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) pixels[static_cast<std::size_t>(y * N + x)] = PaletteColor(art[y][x]);
  return pixels;
}

// A row of the wrong length would not compile: the art is read as N × N.
template <int N>
constexpr bool ArtIsSquare(const char* const (&art)[N]) {
  for (const char* row : art) {
    int length = 0;
    while (row[length] != '\0') ++length;
    if (length != N) return false;
  }
  return true;
}
static_assert(ArtIsSquare(kIconArt32) && ArtIsSquare(kIconArt16), "icon rows must be as long as the icon is high");

constexpr auto kIconPixels32 = IconPixels(kIconArt32);
constexpr auto kIconPixels16 = IconPixels(kIconArt16);

constexpr IconImage kIconImages[] = {
    {32, 32, kIconPixels32.data()},
    {16, 16, kIconPixels16.data()},
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kIconImages, 2},
};

// The registration script: the AppID key and the executable's name key. "AppID"
// itself is shared with every other application and is never removed.
constexpr char kRegistryScript[] =
    "HKCR\n"
    "{\n"
    "\tNoRemove AppID\n"
    "\t{\n"
    "\t\t'" TAMBERLIN_APPID "' = s '" TAMBERLIN_INTERNAL_NAME
    "'\n"
    "\t\t'" TAMBERLIN_INTERNAL_NAME
    ".EXE'\n"
    "\t\t{\n"
    "\t\t\tval AppID = s '" TAMBERLIN_APPID
    "'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

constexpr CustomResource kCustoms[] = {
    {"REGISTRY", IDR_REGISTRY, kRegistryScript},
};

constexpr AfxResourceTable kTable = {
    kDialogs, static_cast<int>(sizeof(kDialogs) / sizeof(kDialogs[0])),
    kStrings, static_cast<int>(sizeof(kStrings) / sizeof(kStrings[0])),
    kIcons,   static_cast<int>(sizeof(kIcons) / sizeof(kIcons[0])),
    kCustoms, static_cast<int>(sizeof(kCustoms) / sizeof(kCustoms[0])),
};

constexpr VersionInfo kVersion = {
    TAMBERLIN_FILE_VERSION,
    TAMBERLIN_FILE_VERSION,
    {1, 0, 0, 0},
    TAMBERLIN_PRODUCT_NAME,
    TAMBERLIN_PRODUCT_NAME,
    TAMBERLIN_INTERNAL_NAME,
    "tamberlin",
    "",
    "",
    "",
    "",
    "",
    "",
    0x0409,
    1200,
};

// Names a screen reader can say without seeing the layout: the scale buttons by their
// group, the Time arrows by the way they page.
constexpr AccessibleNameResource kMainAccessibleNames[] = {
    {IDC_DEVICE_EDIT, CHILDID_SELF, "Chosen meter"},
    {IDC_DOWNLOAD, CHILDID_SELF, "Download Data"},
    {IDOK, CHILDID_SELF, "Exit"},
    {IDC_CONNECT, CHILDID_SELF, "Connect"},
    {IDC_DETAIL_LIST, CHILDID_SELF, "Time stamp detail"},
    {IDC_CO2_UP, CHILDID_SELF, "CO2 scale up"},
    {IDC_CO2_DOWN, CHILDID_SELF, "CO2 scale down"},
    {IDC_SAVE, CHILDID_SELF, "Save data file"},
    {IDC_OPEN, CHILDID_SELF, "Open data file"},
    {IDC_METER_LIST, CHILDID_SELF, "Attached meters"},
    {IDC_RHT_UP, CHILDID_SELF, "RH and temperature scale up"},
    {IDC_RHT_DOWN, CHILDID_SELF, "RH and temperature scale down"},
    {IDC_CELSIUS, CHILDID_SELF, "Temperature in Celsius"},
    {IDC_FAHRENHEIT, CHILDID_SELF, "Temperature in Fahrenheit"},
    {IDC_PROGRESS, CHILDID_SELF, "Download progress"},
    {IDC_TIME_SPIN, CHILDID_SELF, "Time"},
    {IDC_TIME_SPIN, 1, "Earlier"},
    {IDC_TIME_SPIN, 2, "Later"},
    {IDC_CANVAS, CHILDID_SELF, "Chart"},
};

constexpr AccessibleNameTable kAccessibleNames = {
    kMainAccessibleNames,
    static_cast<int>(sizeof(kMainAccessibleNames) / sizeof(kMainAccessibleNames[0])),
    "CO2, temperature and relative humidity over %u hours from %s %s",
};

}  // namespace

const AccessibleNameTable& LoggerAccessibleNames() { return kAccessibleNames; }

void EnsureLoggerResources() { AfxSetResourceTable(&kTable); }

const AfxResourceTable& LoggerResources() { return kTable; }

const VersionInfo& LoggerVersion() { return kVersion; }
