// The D2XX library, bound at run time, and the guarded calls through which every
// driver operation goes.
//
// One table lists the fifteen entry points in the order they are looked up, with the
// guarded call of each (its parameters, what it passes to the entry, and the text
// shown when the entry is missing). The lookup and all guarded calls are generated
// from it; the compiler checks every call against the entry's PFN_ type.
#include <cstddef>
#include <string_view>

#include "platform/afx.h"
#include "ui/logger_dlg.h"

// GUARDED(name, member, missing text, member parameters, arguments passed to the entry)
// LOOKUP_ONLY(name): looked up (it decides how far the binding gets), never called.
// Rows are in lookup order, which differs from the member order.
#define TAMBERLIN_DRIVER_TABLE(GUARDED, LOOKUP_ONLY)                                                     \
  GUARDED(FT_Write, ftWrite, "FT_Write is not valid!",                                                   \
          (void* buffer, std::uint32_t toWrite, std::uint32_t* written), (m_ftHandle, buffer, toWrite, written)) \
  GUARDED(FT_Read, ftRead, "FT_Read is not valid!",                                                      \
          (void* buffer, std::uint32_t toRead, std::uint32_t* returned), (m_ftHandle, buffer, toRead, returned)) \
  GUARDED(FT_Open, ftOpen, "FT_Open is not valid!", (int deviceIndex), (deviceIndex, &m_ftHandle))       \
  LOOKUP_ONLY(FT_OpenEx)                                                                                 \
  GUARDED(FT_ListDevices, ftListDevices, "FT_ListDevices is not valid!",                                 \
          (void* arg1, void* arg2, std::uint32_t flags), (arg1, arg2, flags))                            \
  GUARDED(FT_Close, ftClose, "FT_Close is not valid!", (), (m_ftHandle))                                 \
  GUARDED(FT_ResetDevice, ftResetDevice, "FT_ResetDevice is not valid!", (), (m_ftHandle))               \
  GUARDED(FT_Purge, ftPurge, "FT_Purge is not valid!", (std::uint32_t mask), (m_ftHandle, mask))         \
  GUARDED(FT_SetTimeouts, ftSetTimeouts, "FT_SetTimeouts is not valid!",                                 \
          (std::uint32_t readMs, std::uint32_t writeMs), (m_ftHandle, readMs, writeMs))                  \
  GUARDED(FT_GetQueueStatus, ftGetQueueStatus, "FT_GetQueueStatus is not valid!",                        \
          (std::uint32_t* waiting), (m_ftHandle, waiting))                                               \
  GUARDED(FT_SetDataCharacteristics, ftSetDataCharacteristics, "FT_SetDataCharacteristics is not valid!", \
          (std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity),                         \
          (m_ftHandle, wordLength, stopBits, parity))                                                    \
  GUARDED(FT_SetBaudRate, ftSetBaudRate, "not valid!", (std::uint32_t baud), (m_ftHandle, baud))         \
  LOOKUP_ONLY(FT_ClrRts)                                                                                 \
  LOOKUP_ONLY(FT_ClrDtr)                                                                                 \
  GUARDED(FT_SetFlowControl, ftSetFlowControl, "FT_SetFlowControl is not valid!",                        \
          (std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff), (m_ftHandle, mode, xon, xoff))

namespace {

struct LookupRow {
  const char* name;
  // Stores the looked-up address in the row's member, converted to its own type.
  void (*store)(CLoggerDlg& dlg, FARPROC entry);
};

#define TAMBERLIN_LOOKUP_ROW(name)                                                              \
  LookupRow{#name, [](CLoggerDlg& dlg, FARPROC entry) {                                         \
              dlg.m_p##name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(entry)); \
            }},
#define TAMBERLIN_LOOKUP_ROW_GUARDED(name, member, text, params, args) TAMBERLIN_LOOKUP_ROW(name)

constexpr LookupRow kLookupOrder[] = {TAMBERLIN_DRIVER_TABLE(TAMBERLIN_LOOKUP_ROW_GUARDED, TAMBERLIN_LOOKUP_ROW)};

// The table and the operation list of d2xx.h must name the same fifteen entries.
#define TAMBERLIN_OPERATION_NAME(name, params) std::string_view(#name),
constexpr std::string_view kOperationNames[] = {TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_OPERATION_NAME)};
#undef TAMBERLIN_OPERATION_NAME

constexpr bool EveryOperationLookedUpOnce() {
  if (std::size(kLookupOrder) != std::size(kOperationNames)) return false;
  for (std::string_view op : kOperationNames) {
    int seen = 0;
    for (const LookupRow& row : kLookupOrder)
      if (op == row.name) ++seen;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(EveryOperationLookedUpOnce(), "the driver table must list each D2XX operation exactly once");

// A missing entry is reported at every call. The one exception: while such a report
// is open, its nested message loop may deliver a timer tick (the meter list refresh,
// the download poll) that reaches a guarded call again; that call yields 1 without a
// box of its own, so reports never pile up on top of each other. The rule is kept
// simple: no second driver report while one is open, whoever the caller is (nothing
// but a re-entry through the open box can reach a guarded call at that time).
FT_STATUS ReportMissingEntry(CLoggerDlg& dlg, const char* text) {
  if (dlg.m_driverReportOpen) return 1;
  dlg.m_driverReportOpen = true;
  AfxMessageBox(text);
  dlg.m_driverReportOpen = false;
  return 1;
}

template <typename Entry, typename Call>
FT_STATUS Guarded(CLoggerDlg& dlg, Entry entry, const char* missingText, Call call) {
  if (!entry) return ReportMissingEntry(dlg, missingText);
  return call(entry);
}

}  // namespace

void CLoggerDlg::LoadDriver() {
  m_hDriver = LoadLibraryA("Ftd2xx.dll");
  if (!m_hDriver) {
    AfxMessageBox("Error: Can't Load ft8u245.dll");
    return;
  }
  for (const LookupRow& row : kLookupOrder) {
    FARPROC entry = GetProcAddress(m_hDriver, row.name);
    row.store(*this, entry);
    if (!entry) {
      // The library stays loaded; the entries after this one stay null.
      AfxMessageBox(CString("Error: Can't Find ") + row.name);
      return;
    }
  }
}

#define TAMBERLIN_GUARDED_CALL(name, member, text, params, args) \
  FT_STATUS CLoggerDlg::member params {                          \
    return Guarded(*this, m_p##name, text, [&](PFN_##name entry) { return entry args; }); \
  }
#define TAMBERLIN_NO_GUARDED_CALL(name)
TAMBERLIN_DRIVER_TABLE(TAMBERLIN_GUARDED_CALL, TAMBERLIN_NO_GUARDED_CALL)
