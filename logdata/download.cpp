// The log download: the request, the 100 ms poll of the meter, the header and
// record lines, and the end of a download after 16 silent ticks.
#include <climits>
#include <cstring>
#include <new>

#include "platform/afx.h"
#include "ui/logger_dlg.h"

namespace {

// The progress bar's maximum in its full 32-bit range, so that a full meter does not
// wrap it; a (nonsense) count beyond the signed range keeps the bar at its largest.
int ProgressMaximum(std::uint32_t count) {
  const std::uint32_t maximum = count + kProgressMargin;
  return maximum > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(maximum);
}

// Why a download stopped before its meter went quiet.
enum : int { kDownloadStopNone = 0, kDownloadStopBytes, kDownloadStopLine, kDownloadStopMemory };

// Set while a tick runs. A guarded driver call that reports a missing entry runs a
// nested message loop; a tick arriving there must not start a second tick inside
// the first one.
bool g_inPoll = false;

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

  m_lineBuf.Empty();
  m_rawLog.Empty();
  m_rawLogPos = 0;
  m_saveText.Empty();
  m_expectedCount = 0;
  m_recordCount = 0;
  m_writeIndex = 0;
  m_headerSeen = false;
  m_capacityExceeded = false;
  m_downloadStop = kDownloadStopNone;
  clearSamples();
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
  struct Leave {
    ~Leave() { g_inPoll = false; }
  } leave;

  ++m_idleTicks;
  if (m_idleTicks > kIdleTickLimit) {
    g_inPoll = false;  // the end-of-download box runs with timer 0 already stopped
    finishDownload();
    return;
  }
  if (!g_connected || g_commandBusy) return;

  std::uint32_t waiting = 0;
  if (ftGetQueueStatus(&waiting) != FT_OK) {
    // The meter is gone: close it; the idle rule then ends the download with what came.
    UpdateData(TRUE);
    ftClose();
    g_connected = 0;
    UpdateData(FALSE);
    UpdateWindow();
    return;
  }
  if (waiting == 0) return;

  char buffer[kReadChunk];
  const std::uint32_t toRead = waiting < kReadChunk ? waiting : kReadChunk;
  std::uint32_t returned = 0;
  const FT_STATUS status = ftRead(buffer, toRead, &returned);
  if ((status != FT_OK && status != FT_IO_ERROR) || returned == 0) {
    UpdateData(FALSE);
    UpdateWindow();
    return;
  }
  // A driver never hands back more than asked for; do not trust it with the buffer.
  if (returned > toRead) returned = toRead;

  m_idleTicks = 0;
  UpdateData(TRUE);
  CString line;
  // Whatever the meter does, the log stays bounded and what came is kept: at a limit,
  // or when memory runs out, the download ends here with every line taken so far.
  try {
    for (std::uint32_t i = 0; i < returned; ++i) {
      if (static_cast<std::uint32_t>(m_rawLog.GetLength()) >= kDownloadByteLimit) {
        m_downloadStop = kDownloadStopBytes;
        break;
      }
      m_lineBuf.AppendChar(buffer[i]);
      m_rawLog.AppendChar(buffer[i]);
      if (static_cast<std::uint32_t>(m_lineBuf.GetLength()) > kLineByteLimit) {
        m_downloadStop = kDownloadStopLine;
        break;
      }
      if (!takeLine(line)) continue;
      if (!m_headerSeen)
        takeHeaderLine(line);
      else
        takeRecordLine(line);
    }
  } catch (const std::bad_alloc&) {
    m_downloadStop = kDownloadStopMemory;
  }
  UpdateData(FALSE);
  UpdateWindow();
  if (m_downloadStop != kDownloadStopNone) {
    g_inPoll = false;  // as for the idle end: the box runs with timer 0 stopped
    finishDownload();
  }
}

void CLoggerDlg::takeHeaderLine(const CString& line) {
  const std::string& text = line.str();
  const std::size_t comma = text.find(',');
  const char* rest = text.data() + (comma == std::string::npos ? 0 : comma + 1);
  m_expectedCount = static_cast<std::uint32_t>(readNumber(rest));

  m_progress.SetRange32(0, ProgressMaximum(m_expectedCount));
  m_progress.SetPos(0);

  if (m_expectedCount != 0) {
    const CTime now = CTime::GetCurrentTime();
    m_dlHour = now.GetHour();
    m_dlMinute = now.GetMinute();
    m_dlSecond = now.GetSecond();
    CString clock;
    clock.Format("%d,%d,%d,", m_dlHour, m_dlMinute, m_dlSecond);
    // Right in front of the header line: empty lines dropped before it stay before
    // the clock, so the header as the save text reads it starts with the clock.
    const std::size_t headerAt = m_rawLog.str().size() - (text.size() + 2);
    m_rawLog.str().insert(headerAt, clock.str());
  }

  m_headerSeen = true;
  m_writeIndex = 0;
  GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  GetDlgItem(IDC_OPEN)->EnableWindow(FALSE);
}

void CLoggerDlg::takeRecordLine(const CString& line) {
  ++m_recordCount;
  // Slots past the store are not written; the line still counts and stays in the log.
  if (m_writeIndex >= kSampleCapacity) m_capacityExceeded = true;
  decodeRecordLine(line, m_writeIndex);
  ++m_writeIndex;

  const std::uint32_t shown = m_writeIndex > m_expectedCount ? m_writeIndex : m_expectedCount;
  m_progress.SetRange32(0, ProgressMaximum(shown));
  m_progress.SetPos(static_cast<int>(m_writeIndex));
}

void CLoggerDlg::finishDownload() {
  m_idleTicks = 0;
  m_downloading = false;
  KillTimer(kDownloadPollTimer);

  MessageBox(downloadEndText(), "Download Data", MB_ICONINFORMATION);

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
    MessageBox("There is not enough memory to add the time stamps to the log.\n"
               "Save writes it as the meter sent it.",
               nullptr, MB_ICONEXCLAMATION);
  }
  RedrawChart();

  if (m_capacityExceeded) {
    m_capacityExceeded = false;
    CString text;
    text.Format(
        "The log holds %u samples, more than this tool can show.\n"
        "Only the first %u samples are shown; Save keeps every record.",
        m_recordCount, kSampleCapacity);
    MessageBox(text, nullptr, MB_ICONEXCLAMATION);
  }
}

CString CLoggerDlg::downloadEndText() const {
  CString received;
  if (m_headerSeen && m_expectedCount != 0)
    received.Format("%u of %u records received.", m_recordCount, m_expectedCount);
  else
    received.Format("%u records received.", m_recordCount);
  CString text;
  switch (m_downloadStop) {
    case kDownloadStopBytes:
      text.Format("Download stopped: the meter sent more than %u bytes, far more than a full log.\n",
                  kDownloadByteLimit);
      return text + received;
    case kDownloadStopLine:
      text.Format("Download stopped: the meter sent a line longer than %u bytes.\n", kLineByteLimit);
      return text + received;
    case kDownloadStopMemory:
      return "Download stopped: there is not enough memory for more.\n" + received;
    default:
      break;
  }
  // Fewer records than announced: the meter was lost or paused, or another reader
  // took bytes.
  if (m_headerSeen && m_recordCount < m_expectedCount) return "Download incomplete!\n" + received;
  return CString("Download complete!");
}
