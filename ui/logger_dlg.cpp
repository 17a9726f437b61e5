// CLoggerDlg: construction, data exchange, the message table, button states, the
// swallowed cancel command, the About entry of the system menu and painting while
// minimised.
#include "ui/logger_dlg.h"

#include "platform/app.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "ui/about_dlg.h"
#include "ui/resources.h"

int g_connected = 0;
int g_commandBusy = 0;

CLoggerDlg::CLoggerDlg() : CDialog(IDD_MAIN, nullptr) {
  EnsureLoggerResources();
  m_deviceText = kDevicePrompt;
  // Without an application object (tools, tests) the icon comes straight from the
  // resources.
  CWinApp* app = AfxGetApp();
  m_appIcon = app ? app->LoadIcon(IDR_MAINFRAME) : AfxLoadIcon(IDR_MAINFRAME);
}

CLoggerDlg::~CLoggerDlg() = default;

void CLoggerDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PROGRESS, m_progress);
  DDX_Control(dx, IDC_METER_LIST, m_meterList);
  DDX_Control(dx, IDC_DETAIL_LIST, m_detailList);
  DDX_Text(dx, IDC_DEVICE_EDIT, m_deviceText);
}

BEGIN_MESSAGE_MAP(CLoggerDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_DOWNLOAD, &CLoggerDlg::OnDownloadData)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_CONNECT, &CLoggerDlg::OnConnect)
ON_EN_CHANGE(IDC_DEVICE_EDIT, &CLoggerDlg::OnDeviceTextChange)
ON_LBN_SELCHANGE(IDC_DETAIL_LIST, &CLoggerDlg::OnDetailListSelChange)
ON_BN_CLICKED(IDC_CO2_DOWN, &CLoggerDlg::OnCo2ScaleDown)
ON_BN_CLICKED(IDC_CO2_UP, &CLoggerDlg::OnCo2ScaleUp)
ON_BN_CLICKED(IDC_SAVE, &CLoggerDlg::OnSave)
ON_BN_CLICKED(IDC_OPEN, &CLoggerDlg::OnOpen)
ON_LBN_SELCHANGE(IDC_METER_LIST, &CLoggerDlg::OnMeterListSelChange)
ON_BN_CLICKED(IDC_CELSIUS, &CLoggerDlg::OnCelsius)
ON_BN_CLICKED(IDC_FAHRENHEIT, &CLoggerDlg::OnFahrenheit)
ON_BN_CLICKED(IDC_RHT_UP, &CLoggerDlg::OnRhtScaleUp)
ON_BN_CLICKED(IDC_RHT_DOWN, &CLoggerDlg::OnRhtScaleDown)
ON_NOTIFY(UDN_DELTAPOS, IDC_TIME_SPIN, &CLoggerDlg::OnTimeSpinDelta)
END_MESSAGE_MAP()

void CLoggerDlg::UpdateCommandButtons(int code) {
  if (code == kButtonsNotReady) {
    GetDlgItem(IDC_DOWNLOAD)->EnableWindow(FALSE);
  } else if (code == kButtonsReady) {
    GetDlgItem(IDC_DOWNLOAD)->EnableWindow(TRUE);
    GetDlgItem(IDC_CONNECT)->EnableWindow(TRUE);
  }
}

// Esc and the window manager's close request both arrive as IDCANCEL with code 0;
// dropping it leaves EXIT as the only way to end the tool.
BOOL CLoggerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (wParam == IDCANCEL) return FALSE;
  return CDialog::OnCommand(wParam, lParam);
}

void CLoggerDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & SC_IDMASK) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CLoggerDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_appIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CLoggerDlg::OnQueryDragIcon() { return m_appIcon; }

void CLoggerDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kDownloadPollTimer:
      pollDownload();
      break;
    case kMeterListTimer:
      RefreshMeterList();
      break;
    default:
      CDialog::OnTimer(id);
      break;
  }
}
