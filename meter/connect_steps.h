// The steps of opening and connecting a meter, and the lines of the Meter Select
// list, shared by the dialog and the command line. A link is any object with the
// guarded calls ftOpen, ftSetFlowControl, … (the dialog, or the command line's link).
#pragma once

#include <cstdint>

#include "meter/d2xx.h"
#include "platform/cstring.h"
#include "platform/types.h"

namespace meter {

inline constexpr int kLastDeviceIndex = 64;  // meters beyond the 65th cannot be opened
inline constexpr std::uint32_t kTimeoutMs = 10000;
inline constexpr std::uint32_t kBaudRate = 57600;
inline constexpr DWORD kSettleMs = 150;  // the bridge needs a moment after its reset

// The list's first line for a count of meters, and the line of meter k (from 1).
// "COM" is only the tool's word for a meter number; it is kept because the remembered
// choice in stored settings is such a line ("Meter COM2").
inline CString MeterCountLine(std::uint32_t count) {
  CString line;
  line.Format("%d meter(s) attached:", static_cast<int>(count));
  return line;
}
inline CString MeterLine(std::uint32_t k) {
  CString line;
  line.Format("Meter COM%d", static_cast<int>(k));
  return line;
}

// Meter numbers count from 1 in the driver's order; the device index is one less.
inline bool MeterNumberValid(long long n) { return n >= 1 && n <= kLastDeviceIndex + 1; }

// FT_Open of the device index, then the line settings, sent whatever the open gave (a
// missing meter simply refuses them). The open's status is returned.
template <class Link>
FT_STATUS OpenWithLineSettings(Link& link, int deviceIndex) {
  const FT_STATUS status = link.ftOpen(deviceIndex);
  link.ftSetFlowControl(FT_FLOW_NONE, 0, 0);
  link.ftSetBaudRate(kBaudRate);
  link.ftSetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
  return status;
}

// What Connect does to a meter it has opened, before it counts as connected.
template <class Link>
void PrepareConnected(Link& link) {
  link.ftResetDevice();
  link.ftPurge(FT_PURGE_RX);
  link.ftResetDevice();
  link.ftSetTimeouts(kTimeoutMs, kTimeoutMs);
  Sleep(kSettleMs);
}

}  // namespace meter
