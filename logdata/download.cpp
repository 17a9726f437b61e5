// The download's rules: its start, the header and record lines, one tick of the poll,
// and the messages of its end.
#include "logdata/download.h"

#include <new>
#include <string>

#include "logdata/record_rule.h"
#include "platform/clock.h"

namespace logdata {

void ResetDownload(DownloadLog& log, const Samples* samples) {
  log.m_lineBuf.Empty();
  log.m_rawLog.Empty();
  log.m_rawLogPos = 0;
  log.m_saveText.Empty();
  log.m_expectedCount = 0;
  log.m_recordCount = 0;
  log.m_writeIndex = 0;
  log.m_headerSeen = false;
  log.m_capacityExceeded = false;
  log.m_downloadStop = kDownloadStopNone;
  if (samples) ClearSamples(*samples);
}

void TakeHeader(DownloadLog& log, const CString& line) {
  const std::string& text = line.str();
  const std::size_t comma = text.find(',');
  const std::size_t from = comma == std::string::npos ? 0 : comma + 1;
  log.m_expectedCount = static_cast<std::uint32_t>(ReadNumber(text.data() + from, text.data() + text.size()));
  if (log.m_expectedCount != 0) {
    const CTime now = CTime::GetCurrentTime();
    log.m_dlHour = now.GetHour();
    log.m_dlMinute = now.GetMinute();
    log.m_dlSecond = now.GetSecond();
    log.m_dlInstant = static_cast<std::int64_t>(now.GetTime());
    CString clock;
    clock.Format("%d,%d,%d,", log.m_dlHour, log.m_dlMinute, log.m_dlSecond);
    // Right in front of the header line: empty lines dropped before it stay before
    // the clock, so the header as the save text reads it starts with the clock.
    const std::size_t headerAt = log.m_rawLog.str().size() - (text.size() + 2);
    log.m_rawLog.str().insert(headerAt, clock.str());
  }
  log.m_headerSeen = true;
  log.m_writeIndex = 0;
}

void TakeRecord(DownloadLog& log, const Samples* samples, const CString& line) {
  ++log.m_recordCount;
  // Slots past the store are not written; the line still counts and stays in the log.
  if (log.m_writeIndex >= kSampleCapacity) log.m_capacityExceeded = true;
  if (samples) {
    const std::string& text = line.str();
    StoreRecord(*samples, log.m_writeIndex, text.data(), text.size());
  }
  ++log.m_writeIndex;
}

TickResult PollTick(DownloadLog& log, const Samples* samples, DownloadHost& host) {
  ++log.m_idleTicks;
  if (log.m_idleTicks > kIdleTickLimit) return TickResult::Finished;
  if (!host.canPoll()) return TickResult::Counted;

  std::uint32_t waiting = 0;
  if (host.ftGetQueueStatus(&waiting) != FT_OK) {
    host.onLost();
    return TickResult::Lost;
  }
  if (waiting == 0) return TickResult::Counted;

  char buffer[kReadChunk];
  const std::uint32_t toRead = ReadSize(waiting);
  std::uint32_t returned = 0;
  const FT_STATUS status = host.ftRead(buffer, toRead, &returned);
  if (!ReadAccepted(status, returned)) {
    host.onRefused();
    return TickResult::Counted;
  }
  // A driver never hands back more than asked for; do not trust it with the buffer.
  if (returned > toRead) returned = toRead;

  log.m_idleTicks = 0;
  host.beforeBytes();
  CString line;
  // Whatever the meter does, the log stays bounded and what came is kept: at a limit,
  // or when memory runs out, the download ends here with every line taken so far.
  try {
    for (std::uint32_t i = 0; i < returned; ++i) {
      if (static_cast<std::uint32_t>(log.m_rawLog.GetLength()) >= kDownloadByteLimit) {
        log.m_downloadStop = kDownloadStopBytes;
        break;
      }
      log.m_lineBuf.AppendChar(buffer[i]);
      log.m_rawLog.AppendChar(buffer[i]);
      if (static_cast<std::uint32_t>(log.m_lineBuf.GetLength()) > kLineByteLimit) {
        log.m_downloadStop = kDownloadStopLine;
        break;
      }
      if (!TakeLine(log.m_lineBuf, line)) continue;
      if (!log.m_headerSeen) {
        TakeHeader(log, line);
        host.onHeader();
      } else {
        TakeRecord(log, samples, line);
        host.onRecord();
      }
    }
  } catch (const std::bad_alloc&) {
    log.m_downloadStop = kDownloadStopMemory;
  }
  host.afterBytes();
  return log.m_downloadStop != kDownloadStopNone ? TickResult::Stopped : TickResult::Taken;
}

CString DownloadStopReason(int stop) {
  CString text;
  switch (stop) {
    case kDownloadStopBytes:
      text.Format("the meter sent more than %u bytes, far more than a full log", kDownloadByteLimit);
      break;
    case kDownloadStopLine:
      text.Format("the meter sent a line longer than %u bytes", kLineByteLimit);
      break;
    case kDownloadStopMemory:
      text = "there is not enough memory for more";
      break;
    default:
      break;
  }
  return text;
}

CString DownloadEndMessage(bool headerSeen, std::uint32_t recordCount, std::uint32_t expectedCount, int stop) {
  CString received;
  if (headerSeen && expectedCount != 0)
    received.Format("%u of %u records received.", recordCount, expectedCount);
  else
    received.Format("%u records received.", recordCount);
  if (stop != 0) return "Download stopped: " + DownloadStopReason(stop) + ".\n" + received;
  // Fewer records than announced: the meter was lost or paused, or another reader
  // took bytes.
  if (headerSeen && recordCount < expectedCount) return "Download incomplete!\n" + received;
  return CString("Download complete!");
}

std::int64_t LastRecordInstant(const DownloadLog& log) {
  const std::int64_t missing =
      log.m_expectedCount > log.m_recordCount ? static_cast<std::int64_t>(log.m_expectedCount - log.m_recordCount) : 0;
  return log.m_dlInstant - missing * kSamplePeriodSeconds;
}

CString DownloadCapacityMessage(std::uint32_t recordCount) {
  CString text;
  text.Format(
      "The log holds %u samples, more than this tool can show.\n"
      "Only the first %u samples are shown; Save keeps every record.",
      recordCount, kSampleCapacity);
  return text;
}

}  // namespace logdata
