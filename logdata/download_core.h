// The download without the dialog: the request, the line protocol, the poll of one
// 100 ms tick and its end rule, and the progress figures. The dialog's handlers and
// the command line both run these; a store is any object with the store's members
// (the dialog itself, or the command line's own store).
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "logdata/line_rule.h"
#include "logdata/log_store.h"
#include "meter/d2xx.h"
#include "platform/clock.h"
#include "platform/cstring.h"

inline constexpr const char kDownloadCommand[] = "SAN-0001";  // 8 bytes, no terminator sent
inline constexpr std::uint32_t kIdleTickLimit = 15;
inline constexpr std::uint32_t kReadChunk = 1600;
inline constexpr std::uint32_t kProgressMargin = 30;
inline constexpr unsigned kDownloadPollMs = 100;  // one tick of a download
// A full meter (65520 records of a few dozen bytes) sends one to two MiB; a meter that
// never goes quiet, or never ends a line, is stopped well above that.
inline constexpr std::uint32_t kDownloadByteLimit = 16u << 20;
inline constexpr std::uint32_t kLineByteLimit = 4096;

namespace logdata {

// The line rule on a line buffer that has just had one byte appended: a CR LF ends a
// line when at least one byte came before it; an empty line is dropped.
inline bool TakeLine(CString& lineBuf, CString& line) {
  std::string& buf = lineBuf.str();
  const std::size_t n = buf.size();
  // Called after every byte, so a CR LF that ends a line is always the last two bytes.
  if (n < 2 || buf[n - 2] != '\r' || buf[n - 1] != '\n') return false;
  if (n == 2) {
    buf.clear();
    return false;
  }
  // Hand the buffer over instead of copying it; the line's old storage becomes the
  // next line buffer, so a caller that reuses one CString allocates nothing per line.
  line.str().swap(buf);
  line.str().resize(n - 2);
  buf.clear();
  return true;
}

// The progress bar's maximum in its full 32-bit range, so that a full meter does not
// wrap it; a (nonsense) count beyond the signed range keeps the bar at its largest.
inline int ProgressMaximum(std::uint32_t count) {
  const std::uint32_t maximum = count + kProgressMargin;
  return maximum > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(maximum);
}

// The count the progress bar is sized for while records come: the announced count,
// or the records received when more came.
inline std::uint32_t ProgressCount(std::uint32_t received, std::uint32_t announced) {
  return received > announced ? received : announced;
}

// What one read may ask for, and whether its bytes are taken (the driver's I/O-error
// status still delivers bytes).
inline std::uint32_t ReadSize(std::uint32_t waiting) { return waiting < kReadChunk ? waiting : kReadChunk; }
inline bool ReadAccepted(FT_STATUS status, std::uint32_t returned) {
  return (status == FT_OK || status == FT_IO_ERROR) && returned != 0;
}

// Why a download stopped before its meter went quiet (the store's m_downloadStop).
enum DownloadStop : int { kDownloadStopNone = 0, kDownloadStopBytes, kDownloadStopLine, kDownloadStopMemory };

// The start of a download: buffers emptied, counts 0, the samples cleared.
template <class Store>
void ResetDownload(Store& s) {
  s.m_lineBuf.Empty();
  s.m_rawLog.Empty();
  s.m_rawLogPos = 0;
  s.m_saveText.Empty();
  s.m_expectedCount = 0;
  s.m_recordCount = 0;
  s.m_writeIndex = 0;
  s.m_headerSeen = false;
  s.m_capacityExceeded = false;
  s.m_downloadStop = kDownloadStopNone;
  ClearSamples(Samples{s.m_co2, s.m_tempF10, s.m_rh10});
}

// The meter's header line: the announced count, and (for a count other than 0) the
// download clock, read now and put in front of the header in the raw log.
template <class Store>
void TakeHeader(Store& s, const CString& line) {
  const std::string& text = line.str();
  const std::size_t comma = text.find(',');
  const std::size_t from = comma == std::string::npos ? 0 : comma + 1;
  s.m_expectedCount = static_cast<std::uint32_t>(ReadNumber(text.data() + from, text.data() + text.size()));
  if (s.m_expectedCount != 0) {
    const CTime now = CTime::GetCurrentTime();
    s.m_dlHour = now.GetHour();
    s.m_dlMinute = now.GetMinute();
    s.m_dlSecond = now.GetSecond();
    CString clock;
    clock.Format("%d,%d,%d,", s.m_dlHour, s.m_dlMinute, s.m_dlSecond);
    // Right in front of the header line: empty lines dropped before it stay before
    // the clock, so the header as the save text reads it starts with the clock.
    const std::size_t headerAt = s.m_rawLog.str().size() - (text.size() + 2);
    s.m_rawLog.str().insert(headerAt, clock.str());
  }
  s.m_headerSeen = true;
  s.m_writeIndex = 0;
}

// One record line: counted, decoded into the next slot (never past the store).
template <class Store>
void TakeRecord(Store& s, const CString& line) {
  ++s.m_recordCount;
  // Slots past the store are not written; the line still counts and stays in the log.
  if (s.m_writeIndex >= kSampleCapacity) s.m_capacityExceeded = true;
  const std::string& text = line.str();
  StoreRecord(Samples{s.m_co2, s.m_tempF10, s.m_rh10}, s.m_writeIndex, text.data(), text.size());
  ++s.m_writeIndex;
}

enum class TickResult {
  Counted,   // counted as idle: nothing read (no connection, busy, nothing waiting, read refused)
  Lost,      // the queue query failed: the host closes the meter
  Taken,     // bytes were taken
  Finished,  // the 16th idle tick in a row: the download ends
  Stopped,   // at a limit, or out of memory (m_downloadStop says which): the download ends
};

// One tick of a download. The host has the store's members and m_idleTicks, and
// offers: canPoll() (connected and not busy), ftGetQueueStatus, ftRead, onLost(),
// onRefused(), beforeBytes(), onHeader(line), onRecord(line) and afterBytes(), in
// which it shows what changed. The host's takeLine applies the line rule.
template <class Host>
TickResult PollTick(Host& host) {
  auto& s = host.store();
  ++s.m_idleTicks;
  if (s.m_idleTicks > kIdleTickLimit) return TickResult::Finished;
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

  s.m_idleTicks = 0;
  host.beforeBytes();
  CString line;
  // Whatever the meter does, the log stays bounded and what came is kept: at a limit,
  // or when memory runs out, the download ends here with every line taken so far.
  try {
    for (std::uint32_t i = 0; i < returned; ++i) {
      if (static_cast<std::uint32_t>(s.m_rawLog.GetLength()) >= kDownloadByteLimit) {
        s.m_downloadStop = kDownloadStopBytes;
        break;
      }
      s.m_lineBuf.AppendChar(buffer[i]);
      s.m_rawLog.AppendChar(buffer[i]);
      if (static_cast<std::uint32_t>(s.m_lineBuf.GetLength()) > kLineByteLimit) {
        s.m_downloadStop = kDownloadStopLine;
        break;
      }
      if (!host.takeLine(line)) continue;
      if (!s.m_headerSeen)
        host.onHeader(line);
      else
        host.onRecord(line);
    }
  } catch (const std::bad_alloc&) {
    s.m_downloadStop = kDownloadStopMemory;
  }
  host.afterBytes();
  return s.m_downloadStop != kDownloadStopNone ? TickResult::Stopped : TickResult::Taken;
}

}  // namespace logdata
