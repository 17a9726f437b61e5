// The D2XX operations that the tool uses, in our own words: C linkage, 32-bit
// unsigned statuses, counts, rates, masks and time-outs, and an opaque handle. Any
// library that exports these binds: the vendor's D2XX for Linux or one of ours.
#pragma once

#include <cstdint>

extern "C" {

typedef void* FT_HANDLE;
typedef std::uint32_t FT_STATUS;

FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle);
FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle);
FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned);
FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written);
FT_STATUS FT_ResetDevice(FT_HANDLE handle);
FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs);
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* waiting);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity);
FT_STATUS FT_ClrRts(FT_HANDLE handle);
FT_STATUS FT_ClrDtr(FT_HANDLE handle);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff);

}  // extern "C"

// Status values.
inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
inline constexpr FT_STATUS FT_INVALID_BAUD_RATE = 7;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;

// Flags and values passed by the tool.
inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
// Listing one device's name by index (arg1 the index itself, arg2 a buffer), or all
// names (arg1 an array of buffers ending in a null, arg2 the count), with the name
// asked for: the serial number or the description.
inline constexpr std::uint32_t FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr std::uint32_t FT_LIST_ALL = 0x20000000u;
inline constexpr std::uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr std::uint32_t FT_OPEN_BY_DESCRIPTION = 2;
// The buffers a caller gives for a listed name: a serial number of at most 15
// characters and its terminating zero, a description of at most 63 and its zero.
inline constexpr std::uint32_t FT_SERIAL_NUMBER_BUFFER = 16;
inline constexpr std::uint32_t FT_DESCRIPTION_BUFFER = 64;
inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;
inline constexpr std::uint8_t FT_BITS_7 = 7;
inline constexpr std::uint8_t FT_BITS_8 = 8;
inline constexpr std::uint8_t FT_STOP_BITS_1 = 0;
inline constexpr std::uint8_t FT_STOP_BITS_2 = 2;
inline constexpr std::uint8_t FT_PARITY_NONE = 0;
inline constexpr std::uint8_t FT_PARITY_ODD = 1;
inline constexpr std::uint8_t FT_PARITY_EVEN = 2;
inline constexpr std::uint8_t FT_PARITY_MARK = 3;
inline constexpr std::uint8_t FT_PARITY_SPACE = 4;
inline constexpr std::uint16_t FT_FLOW_NONE = 0x0000;
inline constexpr std::uint16_t FT_FLOW_RTS_CTS = 0x0100;
inline constexpr std::uint16_t FT_FLOW_DTR_DSR = 0x0200;
inline constexpr std::uint16_t FT_FLOW_XON_XOFF = 0x0400;

// The fifteen operations in member order: X(name, return, parameter list).
#define TAMBERLIN_D2XX_OPERATIONS(X)                                                  \
  X(FT_Open, (int, FT_HANDLE*))                                                       \
  X(FT_OpenEx, (void*, std::uint32_t, FT_HANDLE*))                                    \
  X(FT_ListDevices, (void*, void*, std::uint32_t))                                    \
  X(FT_Close, (FT_HANDLE))                                                            \
  X(FT_Read, (FT_HANDLE, void*, std::uint32_t, std::uint32_t*))                       \
  X(FT_Write, (FT_HANDLE, void*, std::uint32_t, std::uint32_t*))                      \
  X(FT_ResetDevice, (FT_HANDLE))                                                      \
  X(FT_Purge, (FT_HANDLE, std::uint32_t))                                             \
  X(FT_SetTimeouts, (FT_HANDLE, std::uint32_t, std::uint32_t))                        \
  X(FT_GetQueueStatus, (FT_HANDLE, std::uint32_t*))                                   \
  X(FT_SetBaudRate, (FT_HANDLE, std::uint32_t))                                       \
  X(FT_SetDataCharacteristics, (FT_HANDLE, std::uint8_t, std::uint8_t, std::uint8_t)) \
  X(FT_ClrRts, (FT_HANDLE))                                                           \
  X(FT_ClrDtr, (FT_HANDLE))                                                           \
  X(FT_SetFlowControl, (FT_HANDLE, std::uint16_t, std::uint8_t, std::uint8_t))

// Pointer types PFN_FT_Open … of the operations.
#define TAMBERLIN_D2XX_PFN(name, params) using PFN_##name = FT_STATUS(*) params;
TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_D2XX_PFN)
#undef TAMBERLIN_D2XX_PFN
