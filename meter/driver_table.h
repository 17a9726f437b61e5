// The D2XX entry points as one table: the order they are looked up in, and for each
// guarded call its parameters, what it passes to the entry and the text when the
// entry is missing. The dialog's binding and the command line's meter link are both
// generated from it, so they look up and call the driver alike.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "meter/d2xx.h"
#include "platform/library.h"

// GUARDED(name, member, missing text, member parameters, arguments passed to the entry)
// LOOKUP_ONLY(name): looked up (it decides how far the binding gets), never called.
// Rows are in lookup order, which differs from the member order.
#define TAMBERLIN_DRIVER_TABLE(GUARDED, LOOKUP_ONLY)                                                                  \
  GUARDED(FT_Write, ftWrite, "FT_Write is not valid!", (void* buffer, std::uint32_t toWrite, std::uint32_t* written), \
          (m_ftHandle, buffer, toWrite, written))                                                                     \
  GUARDED(FT_Read, ftRead, "FT_Read is not valid!", (void* buffer, std::uint32_t toRead, std::uint32_t* returned),    \
          (m_ftHandle, buffer, toRead, returned))                                                                     \
  GUARDED(FT_Open, ftOpen, "FT_Open is not valid!", (int deviceIndex), (deviceIndex, &m_ftHandle))                    \
  LOOKUP_ONLY(FT_OpenEx)                                                                                              \
  GUARDED(FT_ListDevices, ftListDevices, "FT_ListDevices is not valid!",                                              \
          (void* arg1, void* arg2, std::uint32_t flags), (arg1, arg2, flags))                                         \
  GUARDED(FT_Close, ftClose, "FT_Close is not valid!", (), (m_ftHandle))                                              \
  GUARDED(FT_ResetDevice, ftResetDevice, "FT_ResetDevice is not valid!", (), (m_ftHandle))                            \
  GUARDED(FT_Purge, ftPurge, "FT_Purge is not valid!", (std::uint32_t mask), (m_ftHandle, mask))                      \
  GUARDED(FT_SetTimeouts, ftSetTimeouts, "FT_SetTimeouts is not valid!",                                              \
          (std::uint32_t readMs, std::uint32_t writeMs), (m_ftHandle, readMs, writeMs))                               \
  GUARDED(FT_GetQueueStatus, ftGetQueueStatus, "FT_GetQueueStatus is not valid!", (std::uint32_t * waiting),          \
          (m_ftHandle, waiting))                                                                                      \
  GUARDED(FT_SetDataCharacteristics, ftSetDataCharacteristics, "FT_SetDataCharacteristics is not valid!",             \
          (std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity),                                      \
          (m_ftHandle, wordLength, stopBits, parity))                                                                 \
  GUARDED(FT_SetBaudRate, ftSetBaudRate, "not valid!", (std::uint32_t baud), (m_ftHandle, baud))                      \
  LOOKUP_ONLY(FT_ClrRts)                                                                                              \
  LOOKUP_ONLY(FT_ClrDtr)                                                                                              \
  GUARDED(FT_SetFlowControl, ftSetFlowControl, "FT_SetFlowControl is not valid!",                                     \
          (std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff), (m_ftHandle, mode, xon, xoff))

namespace meter {

// Looks the entries up in table order into the owner's m_p… members; the first name
// that is missing is returned (it and all entries after it stay null), or null when
// every entry was found. The library stays loaded either way.
template <class Owner>
const char* BindDriverEntries(Owner& owner, HMODULE module) {
  struct Row {
    const char* name;
    void (*store)(Owner& owner, FARPROC entry);
  };
#define TAMBERLIN_LOOKUP_ROW(name) \
  Row{#name,                       \
      [](Owner& o, FARPROC entry) { o.m_p##name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(entry)); }},
#define TAMBERLIN_LOOKUP_ROW_GUARDED(name, member, text, params, args) TAMBERLIN_LOOKUP_ROW(name)
  static constexpr Row kLookupOrder[] = {TAMBERLIN_DRIVER_TABLE(TAMBERLIN_LOOKUP_ROW_GUARDED, TAMBERLIN_LOOKUP_ROW)};
#undef TAMBERLIN_LOOKUP_ROW_GUARDED
#undef TAMBERLIN_LOOKUP_ROW
  for (const Row& row : kLookupOrder) {
    FARPROC entry = GetProcAddress(module, row.name);
    row.store(owner, entry);
    if (!entry) return row.name;
  }
  return nullptr;
}

// The table and the operation list of d2xx.h must name the same fifteen entries.
namespace detail {
#define TAMBERLIN_OPERATION_NAME(name, params) std::string_view(#name),
inline constexpr std::string_view kOperationNames[] = {TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_OPERATION_NAME)};
#undef TAMBERLIN_OPERATION_NAME
#define TAMBERLIN_TABLE_NAME(name, ...) std::string_view(#name),
inline constexpr std::string_view kTableNames[] = {TAMBERLIN_DRIVER_TABLE(TAMBERLIN_TABLE_NAME, TAMBERLIN_TABLE_NAME)};
#undef TAMBERLIN_TABLE_NAME
constexpr bool EveryOperationLookedUpOnce() {
  if (std::size(kTableNames) != std::size(kOperationNames)) return false;
  for (std::string_view op : kOperationNames) {
    int seen = 0;
    for (std::string_view name : kTableNames)
      if (op == name) ++seen;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(EveryOperationLookedUpOnce(), "the driver table must list each D2XX operation exactly once");
}  // namespace detail

}  // namespace meter
