// CLoggerDlg start-up, the reset step and EXIT.
#include "platform/app.h"
#include "platform/resources.h"
#include "ui/logger_dlg.h"

BOOL CLoggerDlg::OnInitDialog() {
  // The first data exchange binds the control objects and shows the prompt.
  CDialog::OnInitDialog();

  // The template has no system menu, so normally there is nowhere to add the item.
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    CString aboutText;
    AfxLoadString(IDS_ABOUTBOX, aboutText);
    if (!aboutText.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
    }
  }

  m_fahrenheit = true;

  SetIcon(m_appIcon, TRUE);
  SetIcon(m_appIcon, FALSE);

  UpdateCommandButtons(kButtonsNotReady);

  g_commandBusy = 0;
  g_connected = 0;

  m_idleTicks = 0;
  m_downloading = false;

  CWinApp* app = AfxGetApp();
  m_deviceText =
      app ? app->GetProfileString(kSettingsSection, kSettingsDeviceKey, kDevicePrompt) : CString(kDevicePrompt);

  SendDlgItemMessage(IDC_CELSIUS, BM_SETCHECK, BST_UNCHECKED);
  SendDlgItemMessage(IDC_FAHRENHEIT, BM_SETCHECK, BST_CHECKED);

  UpdateData(FALSE);

  OpenMeterAtStartup();

  // The canvas covers the chart frame exactly.
  CRect chartArea;
  GetDlgItem(IDC_PLOT_FRAME)->GetWindowRect(&chartArea);
  ScreenToClient(&chartArea);
  m_canvas.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, chartArea, this, IDC_CANVAS);
  NameControls();

  // The frame drawing of the reset step reads these.
  m_headerSeen = false;
  m_lineBuf.Empty();
  m_writeIndex = 0;
  m_co2Scale = 1;
  m_rhtScale = 1;
  m_samplesPerMinute = 2;

  ResetDataAndChart();

  SetTimer(kMeterListTimer, kMeterListMs, nullptr);

  return TRUE;
}

void CLoggerDlg::ResetDataAndChart() {
  UpdateData(TRUE);
  UpdateData(FALSE);
  UpdateWindow();

  // The start-up open just before may have failed; the status does not matter here.
  ftPurge(FT_PURGE_RX);

  m_lineBuf.Empty();
  m_rawLog.Empty();
  m_saveText.Empty();

  m_expectedCount = 0;
  m_recordCount = 0;
  m_writeIndex = 0;
  m_headerSeen = false;

  DrawChartFrame();
  clearSamples();
  m_page = 0;

  KillTimer(kDownloadPollTimer);

  m_detailList.ResetContent();

  UpdateData(FALSE);
  UpdateWindow();
}

void CLoggerDlg::OnOK() {
  KillTimer(kDownloadPollTimer);
  ftClose();
  FreeLibrary(m_hDriver);
  // The library is gone: forget it and its entry points, so that a driver call after
  // EXIT is refused by its guard instead of jumping into unmapped code.
  m_hDriver = nullptr;
#define TAMBERLIN_D2XX_FORGET(name, params) m_p##name = nullptr;
  TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_D2XX_FORGET)
#undef TAMBERLIN_D2XX_FORGET
  CDialog::OnOK();
}
