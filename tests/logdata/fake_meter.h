// A scripted meter behind the dialog's driver entry points: the test queues bytes
// and failures, then runs ticks by calling pollDownload() itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "meter/d2xx.h"
#include "ui/logger_dlg.h"

struct FakeMeter {
  std::string pending;             // bytes the meter has sent and the driver holds
  FT_STATUS queueStatus = FT_OK;   // FT_GetQueueStatus's answer
  FT_STATUS readStatus = FT_OK;    // FT_Read's answer
  bool readNothing = false;        // FT_Read succeeds but returns no byte
  std::vector<std::string> calls;  // "purge 1", "write SAN-0001", "close", "read 1600"

  static FakeMeter& get() {
    static FakeMeter meter;
    return meter;
  }
  static void reset() { get() = FakeMeter(); }

  static FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t* waiting) {
    FakeMeter& m = get();
    if (m.queueStatus != FT_OK) return m.queueStatus;
    *waiting = static_cast<std::uint32_t>(m.pending.size());
    return FT_OK;
  }
  static FT_STATUS Read(FT_HANDLE, void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    FakeMeter& m = get();
    m.calls.push_back("read " + std::to_string(toRead));
    *returned = 0;
    if (m.readNothing) return m.readStatus;
    const std::size_t n = std::min<std::size_t>(toRead, m.pending.size());
    std::memcpy(buffer, m.pending.data(), n);
    m.pending.erase(0, n);
    *returned = static_cast<std::uint32_t>(n);
    return m.readStatus;
  }
  static FT_STATUS Purge(FT_HANDLE, std::uint32_t mask) {
    get().calls.push_back("purge " + std::to_string(mask));
    if (mask & FT_PURGE_RX) get().pending.clear();
    return FT_OK;
  }
  static FT_STATUS Write(FT_HANDLE, void* buffer, std::uint32_t toWrite, std::uint32_t* written) {
    get().calls.push_back("write " + std::string(static_cast<const char*>(buffer), toWrite));
    *written = toWrite;
    return FT_OK;
  }
  static FT_STATUS Close(FT_HANDLE) {
    get().calls.push_back("close");
    return FT_OK;
  }

  // Points the dialog's entries at this meter and marks it connected.
  static void attach(CLoggerDlg& dlg) {
    reset();
    dlg.m_pFT_GetQueueStatus = &GetQueueStatus;
    dlg.m_pFT_Read = &Read;
    dlg.m_pFT_Purge = &Purge;
    dlg.m_pFT_Write = &Write;
    dlg.m_pFT_Close = &Close;
    g_connected = 1;
    g_commandBusy = 0;
  }
};

// The tick that sends these bytes (one read of at most 1600 of them per tick).
inline void Tick(CLoggerDlg& dlg, const std::string& bytes = std::string()) {
  FakeMeter::get().pending += bytes;
  dlg.pollDownload();
}

// Ticks until the pending bytes are all read.
inline void Drain(CLoggerDlg& dlg) {
  while (!FakeMeter::get().pending.empty() && dlg.m_downloading) dlg.pollDownload();
}

// The 16 silent ticks that end a download.
inline void IdleOut(CLoggerDlg& dlg) {
  for (int i = 0; i < 16 && dlg.m_downloading; ++i) dlg.pollDownload();
}

// A time_t whose local time of day is h:m:s.
inline std::time_t LocalTimeOfDay(int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 18;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// n records "co2,temp,rh," with CR LF, values following the index.
inline std::string Records(std::uint32_t n, std::uint32_t first = 0) {
  std::string out;
  for (std::uint32_t i = first; i < first + n; ++i)
    out +=
        std::to_string(400 + i % 1000) + "," + std::to_string(200 + i % 50) + "," + std::to_string(i % 900) + ",\r\n";
  return out;
}
