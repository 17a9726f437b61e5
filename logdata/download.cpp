// The log download: the request, the 100 ms poll of the meter, the header and
// record lines, and the end of a download after 16 silent ticks.
#include <cstring>
#include <new>

#include "logdata/download_core.h"
#include "logdata/log_file.h"
#include "platform/afx.h"
#include "ui/logger_dlg.h"

namespace {

// Set while a tick runs. A guarded driver call that reports a missing entry runs a
// nested message loop; a tick arriving there must not start a second tick inside
// the first one.
bool g_inPoll = false;

// The dialog as the host of one download tick: what the tick does to the controls.
struct DialogTick {
  CLoggerDlg& dlg;
  CLoggerDlg& store() { return dlg; }
  bool canPoll() const { return g_connected && !g_commandBusy; }
  FT_STATUS ftGetQueueStatus(std::uint32_t* waiting) { return dlg.ftGetQueueStatus(waiting); }
  FT_STATUS ftRead(void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    return dlg.ftRead(buffer, toRead, returned);
  }
  bool takeLine(CString& line) { return dlg.takeLine(line); }
  // The meter is gone: close it; the idle rule then ends the download with what came.
  void onLost() {
    dlg.UpdateData(TRUE);
    dlg.ftClose();
    g_connected = 0;
    dlg.UpdateData(FALSE);
    dlg.UpdateWindow();
  }
  void onRefused() {
    dlg.UpdateData(FALSE);
    dlg.UpdateWindow();
  }
  void beforeBytes() { dlg.UpdateData(TRUE); }
  void onHeader(const CString& line) { dlg.takeHeaderLine(line); }
  void onRecord(const CString& line) { dlg.takeRecordLine(line); }
  void afterBytes() {
    dlg.UpdateData(FALSE);
    dlg.UpdateWindow();
  }
};

}  // namespace

void CLoggerDlg::OnDownloadData() {
  if (!g_connected) return;
  g_commandBusy = 1;
  UpdateCommandButtons(kButtonsNotReady);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  UpdateData(TRUE);
  UpdateData(FALSE);
  UpdateWindow();

  ftPurge(FT_PURGE_RX);
  char request[8];
  std::memcpy(request, kDownloadCommand, sizeof request);
  std::uint32_t written = 0;
  ftWrite(request, sizeof request, &written);

  logdata::ResetDownload(*this);
  m_page = 0;

  SetTimer(kDownloadPollTimer, kDownloadPollMs);
  m_idleTicks = 0;
  m_downloading = true;
  SendDlgItemMessage(IDC_DETAIL_LIST, LB_RESETCONTENT);
  UpdateData(FALSE);
  UpdateWindow();

  g_commandBusy = 0;
  UpdateCommandButtons(kButtonsReady);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}

void CLoggerDlg::pollDownload() {
  if (!m_downloading || g_inPoll) return;
  g_inPoll = true;
  DialogTick host{*this};
  const logdata::TickResult result = logdata::PollTick(host);
  g_inPoll = false;  // the end-of-download box runs with timer 0 already stopped
  if (result == logdata::TickResult::Finished || result == logdata::TickResult::Stopped) finishDownload();
}

void CLoggerDlg::takeHeaderLine(const CString& line) {
  logdata::TakeHeader(*this, line);
  m_progress.SetRange32(0, logdata::ProgressMaximum(m_expectedCount));
  m_progress.SetPos(0);
  GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  GetDlgItem(IDC_OPEN)->EnableWindow(FALSE);
}

void CLoggerDlg::takeRecordLine(const CString& line) {
  logdata::TakeRecord(*this, line);
  m_progress.SetRange32(0, logdata::ProgressMaximum(logdata::ProgressCount(m_writeIndex, m_expectedCount)));
  m_progress.SetPos(static_cast<int>(m_writeIndex));
}

void CLoggerDlg::finishDownload() {
  m_idleTicks = 0;
  m_downloading = false;
  KillTimer(kDownloadPollTimer);

  MessageBox(logdata::DownloadEndMessage(m_headerSeen, m_recordCount, m_expectedCount, m_downloadStop), "Download Data",
             MB_ICONINFORMATION);

  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
  GetDlgItem(IDC_OPEN)->EnableWindow(TRUE);
  UpdateData(FALSE);
  computeTimeBase();
  try {
    buildSaveText();
  } catch (const std::bad_alloc&) {
    // No room for the stamped copy: Save writes the log as the meter sent it, which
    // Open reads all the same, rather than lose it.
    m_saveText.str().swap(m_rawLog.str());
    m_rawLog.str().clear();
    m_rawLog.str().shrink_to_fit();
    m_rawLogPos = 0;
    MessageBox(
        "There is not enough memory to add the time stamps to the log.\n"
        "Save writes it as the meter sent it.",
        nullptr, MB_ICONEXCLAMATION);
  }
  RedrawChart();

  if (m_capacityExceeded) {
    m_capacityExceeded = false;
    MessageBox(logdata::DownloadCapacityMessage(m_recordCount), nullptr, MB_ICONEXCLAMATION);
  }
}
