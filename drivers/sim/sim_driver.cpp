// A D2XX-compatible library that simulates attached meters. Configured by the
// TAMBERLIN_SIM_* variables described in README.md. Every call returns at once: the
// answer to a request arrives by the wall clock (line pace) or all at once (fast),
// and FT_Read never waits for more than is already waiting.
//
// Built once in full and once per entry point without it (SIM_OMIT_<name>), so that
// the binding can be tested against libraries that lack an entry.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/sim/sim_log.h"
#include "meter/d2xx.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 5760.0;  // 57600 baud, 10 bits a byte
constexpr char kRequest[] = "SAN-0001";
constexpr std::uint32_t kRequestLength = 8;

struct Config {
  int meters = 1;
  std::vector<std::string> serials;  // TAMBERLIN_SIM_SERIALS, in meter order
  std::optional<std::string> logPath;
  long records = 2880;
  std::string header = "TAMB-SIM";
  bool fast = false;
  std::optional<std::uint64_t> loseAfter;
  std::string endlessTail;  // repeated for ever after the log; empty: the meter goes quiet
};

// What a never-quiet meter keeps sending after its log: "records" repeats one record
// line, "noeol" sends digits that never end a line.
std::string EndlessTail(const std::string& setting) {
  if (setting == "records") return "450,235,456,\r\n";
  if (setting == "noeol") return "4502354567";
  return std::string();
}

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

long EnvNumber(const char* name, long fallback) {
  auto v = Env(name);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  return end == v->c_str() ? fallback : n;
}

// "A1B2,C3D4": one serial number per meter, in order.
std::vector<std::string> SerialList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

Config ReadConfig() {
  Config c;
  c.meters = static_cast<int>(std::clamp(EnvNumber("TAMBERLIN_SIM_METERS", 1), 0L, 10000L));
  c.serials = SerialList(Env("TAMBERLIN_SIM_SERIALS").value_or(""));
  if (auto log = Env("TAMBERLIN_SIM_LOG"); log && !log->empty()) c.logPath = *log;
  c.records = std::clamp(EnvNumber("TAMBERLIN_SIM_RECORDS", 2880), 0L, 1000000L);
  if (auto header = Env("TAMBERLIN_SIM_HEADER")) c.header = *header;
  c.fast = Env("TAMBERLIN_SIM_PACE").value_or("line") == "fast";
  const long lose = EnvNumber("TAMBERLIN_SIM_LOSE_AFTER", -1);
  if (lose >= 0) c.loseAfter = static_cast<std::uint64_t>(lose);
  c.endlessTail = EndlessTail(Env("TAMBERLIN_SIM_NEVER_QUIET").value_or(""));
  return c;
}

[[maybe_unused]] std::string LogFor(const Config& c, int meterIndex) {
  if (c.logPath) {
    std::ifstream in(*c.logPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  return sim::GenerateLog(c.header, c.records, meterIndex);
}

constexpr char kDescription[] = "Tamberlin simulated meter";

// Meter index's serial number: its entry of the list, else SIM00001, SIM00002, ….
std::string SerialOf(const Config& c, int index) {
  if (static_cast<std::size_t>(index) < c.serials.size() && !c.serials[index].empty()) return c.serials[index];
  char serial[16];
  std::snprintf(serial, sizeof serial, "SIM%05d", (index + 1) % 100000);
  return serial;
}

// A name as listed into the buffer a caller gives for its kind: 16 bytes for a serial
// number, 64 for a description, the terminating zero included.
[[maybe_unused]] std::string ListedName(const Config& c, int index, std::uint32_t flags) {
  if (flags & FT_OPEN_BY_DESCRIPTION) return kDescription;
  return SerialOf(c, index).substr(0, FT_SERIAL_NUMBER_BUFFER - 1);
}

[[maybe_unused]] void CopyName(const std::string& name, void* out) { std::memcpy(out, name.c_str(), name.size() + 1); }

struct Device {
  int index = 0;
  bool fast = false;
  std::optional<std::uint64_t> loseAfter;
  std::string answer;
  std::string endlessTail;  // after the answer, these bytes again and again
  bool answering = false;
  Clock::time_point start;
  std::uint64_t consumed = 0;   // bytes of the answer read or purged
  std::uint64_t readTotal = 0;  // bytes handed out by FT_Read since the open

  std::uint64_t released() const {
    if (!answering) return 0;
    // A never-quiet meter has no end: at fast pace a good buffer-full always waits.
    const bool endless = !endlessTail.empty();
    const std::uint64_t size = endless ? UINT64_MAX / 2 : answer.size();
    if (fast) return endless ? consumed + (1u << 20) : size;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double bytes = seconds * kLineBytesPerSecond;
    return bytes >= static_cast<double>(size) ? size : static_cast<std::uint64_t>(bytes);
  }
  void copy(std::uint64_t from, std::uint64_t n, unsigned char* out) const {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t at = from + i;
      out[i] = static_cast<unsigned char>(at < answer.size() ? answer[at]
                                                             : endlessTail[(at - answer.size()) % endlessTail.size()]);
    }
  }
  std::uint64_t waiting() const { return released() - consumed; }
  bool lost() const { return loseAfter && readTotal >= *loseAfter; }
};

std::mutex g_mutex;
std::map<std::uintptr_t, Device> g_devices;
[[maybe_unused]] std::uintptr_t g_nextHandle = 0x51D0;  // handles are never reused, so a closed one stays invalid
Config g_config = ReadConfig();

// One line per call, appended and flushed at once so that a test reads it whatever
// happens to the process afterwards.
void Trace(const std::string& line) {
  auto path = Env("TAMBERLIN_SIM_TRACE");
  if (!path || path->empty()) return;
  if (FILE* f = std::fopen(path->c_str(), "ab")) {
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

const char* Ptr(const void* p) { return p ? "ptr" : "null"; }

[[maybe_unused]] std::string Text(const void* buffer, std::uint32_t length) {
  std::string out;
  if (!buffer) return out;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (std::uint32_t i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    }
  }
  return out;
}

Device* Find(FT_HANDLE handle) {
  auto it = g_devices.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_devices.end() ? nullptr : &it->second;
}

// A new handle on meter index (under g_mutex, g_config read).
[[maybe_unused]] FT_STATUS OpenMeter(int index, FT_HANDLE* handle) {
  Device d;
  d.index = index;
  d.fast = g_config.fast;
  d.loseAfter = g_config.loseAfter;
  const std::uintptr_t id = g_nextHandle++;
  g_devices[id] = std::move(d);
  *handle = reinterpret_cast<FT_HANDLE>(id);
  return FT_OK;
}

[[maybe_unused]] FT_STATUS WithDevice(FT_HANDLE handle, const std::string& trace, FT_STATUS (*action)(Device&, void*),
                                      void* context) {
  std::lock_guard lock(g_mutex);
  Trace(trace);
  Device* d = Find(handle);
  if (!d) return FT_INVALID_HANDLE;
  return action ? action(*d, context) : FT_OK;
}

}  // namespace

#ifndef SIM_OMIT_FT_Open
SIM_EXPORT FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle) {
  std::lock_guard lock(g_mutex);
  Trace("FT_Open " + std::to_string(deviceIndex));
  g_config = ReadConfig();
  if (!handle) return FT_INVALID_PARAMETER;
  if (deviceIndex < 0 || deviceIndex >= g_config.meters) return FT_DEVICE_NOT_FOUND;
  return OpenMeter(deviceIndex, handle);
}
#endif

#ifndef SIM_OMIT_FT_OpenEx
// By serial number (as it is or as listed) or by description: the first meter so named.
SIM_EXPORT FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle) {
  std::lock_guard lock(g_mutex);
  Trace(std::string("FT_OpenEx ") + Ptr(arg) + " " + std::to_string(flags));
  g_config = ReadConfig();
  if (!handle || !arg) return FT_INVALID_PARAMETER;
  if (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION) return FT_INVALID_PARAMETER;
  const std::string wanted(static_cast<const char*>(arg));
  for (int index = 0; index < g_config.meters; ++index) {
    const bool named = flags == FT_OPEN_BY_DESCRIPTION
                           ? wanted == kDescription
                           : wanted == SerialOf(g_config, index) || wanted == ListedName(g_config, index, flags);
    if (named) return OpenMeter(index, handle);
  }
  return FT_DEVICE_NOT_FOUND;
}
#endif

#ifndef SIM_OMIT_FT_ListDevices
// The count; by index one meter's serial number or description (arg1 the index
// itself, arg2 the buffer); or all of them (arg1 buffers ending in a null, arg2 the
// count).
SIM_EXPORT FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
  std::lock_guard lock(g_mutex);
  const bool byIndex = (flags & FT_LIST_BY_INDEX) != 0;
  Trace(std::string("FT_ListDevices ") +
        (byIndex ? std::to_string(reinterpret_cast<std::uintptr_t>(arg1)) : std::string(Ptr(arg1))) + " " + Ptr(arg2) +
        " " + std::to_string(flags));
  g_config = ReadConfig();
  const std::uint32_t name = flags & (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION);
  if (flags == FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<std::uint32_t*>(arg1) = static_cast<std::uint32_t>(g_config.meters);
    return FT_OK;
  }
  if (flags == (FT_LIST_BY_INDEX | name) && (name == FT_OPEN_BY_SERIAL_NUMBER || name == FT_OPEN_BY_DESCRIPTION)) {
    if (!arg2) return FT_INVALID_PARAMETER;
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(arg1);
    if (index >= static_cast<std::uintptr_t>(g_config.meters)) return FT_DEVICE_NOT_FOUND;
    CopyName(ListedName(g_config, static_cast<int>(index), flags), arg2);
    return FT_OK;
  }
  if (flags == (FT_LIST_ALL | name) && (name == FT_OPEN_BY_SERIAL_NUMBER || name == FT_OPEN_BY_DESCRIPTION)) {
    if (!arg1 || !arg2) return FT_INVALID_PARAMETER;
    char** buffers = static_cast<char**>(arg1);
    for (int k = 0; k < g_config.meters && buffers[k]; ++k) CopyName(ListedName(g_config, k, flags), buffers[k]);
    *static_cast<std::uint32_t*>(arg2) = static_cast<std::uint32_t>(g_config.meters);
    return FT_OK;
  }
  return FT_INVALID_PARAMETER;
}
#endif

#ifndef SIM_OMIT_FT_Close
SIM_EXPORT FT_STATUS FT_Close(FT_HANDLE handle) {
  std::lock_guard lock(g_mutex);
  Trace("FT_Close");
  return g_devices.erase(reinterpret_cast<std::uintptr_t>(handle)) ? FT_OK : FT_INVALID_HANDLE;
}
#endif

#ifndef SIM_OMIT_FT_Read
SIM_EXPORT FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
  std::lock_guard lock(g_mutex);
  Trace(std::string("FT_Read ") + Ptr(buffer) + " " + std::to_string(toRead) + " " + Ptr(returned));
  if (returned) *returned = 0;
  Device* d = Find(handle);
  if (!d) return FT_INVALID_HANDLE;
  if (!returned || (!buffer && toRead > 0)) return FT_INVALID_PARAMETER;
  if (d->lost()) return FT_IO_ERROR;
  std::uint64_t n = std::min<std::uint64_t>(toRead, d->waiting());
  if (d->loseAfter) n = std::min(n, *d->loseAfter - d->readTotal);
  if (n > 0) d->copy(d->consumed, n, static_cast<unsigned char*>(buffer));
  d->consumed += n;
  d->readTotal += n;
  *returned = static_cast<std::uint32_t>(n);
  return FT_OK;
}
#endif

#ifndef SIM_OMIT_FT_Write
SIM_EXPORT FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written) {
  std::lock_guard lock(g_mutex);
  Trace("FT_Write " + std::to_string(toWrite) + " " + Text(buffer, toWrite));
  if (written) *written = 0;
  Device* d = Find(handle);
  if (!d) return FT_INVALID_HANDLE;
  if (!written || (!buffer && toWrite > 0)) return FT_INVALID_PARAMETER;
  // Only the exact download request starts (or restarts) the answer; other bytes are
  // taken and ignored, as the meter does.
  if (toWrite == kRequestLength && std::memcmp(buffer, kRequest, kRequestLength) == 0) {
    g_config = ReadConfig();
    d->answer = LogFor(g_config, d->index);
    d->endlessTail = g_config.endlessTail;
    d->answering = true;
    d->start = Clock::now();
    d->consumed = 0;
  }
  *written = toWrite;
  return FT_OK;
}
#endif

#ifndef SIM_OMIT_FT_ResetDevice
SIM_EXPORT FT_STATUS FT_ResetDevice(FT_HANDLE handle) { return WithDevice(handle, "FT_ResetDevice", nullptr, nullptr); }
#endif

#ifndef SIM_OMIT_FT_Purge
SIM_EXPORT FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  std::lock_guard lock(g_mutex);
  Trace("FT_Purge " + std::to_string(mask));
  Device* d = Find(handle);
  if (!d) return FT_INVALID_HANDLE;
  // What has arrived is dropped; the rest of an answer under way still comes.
  if (mask & FT_PURGE_RX) d->consumed = d->released();
  return FT_OK;
}
#endif

#ifndef SIM_OMIT_FT_SetTimeouts
SIM_EXPORT FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
  return WithDevice(handle, "FT_SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs), nullptr,
                    nullptr);
}
#endif

#ifndef SIM_OMIT_FT_GetQueueStatus
SIM_EXPORT FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* waiting) {
  std::lock_guard lock(g_mutex);
  Trace(std::string("FT_GetQueueStatus ") + Ptr(waiting));
  if (waiting) *waiting = 0;
  Device* d = Find(handle);
  if (!d) return FT_INVALID_HANDLE;
  if (!waiting) return FT_INVALID_PARAMETER;
  if (d->lost()) return FT_IO_ERROR;
  *waiting = static_cast<std::uint32_t>(std::min<std::uint64_t>(d->waiting(), UINT32_MAX));
  return FT_OK;
}
#endif

#ifndef SIM_OMIT_FT_SetBaudRate
SIM_EXPORT FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  return WithDevice(handle, "FT_SetBaudRate " + std::to_string(baud), nullptr, nullptr);
}
#endif

#ifndef SIM_OMIT_FT_SetDataCharacteristics
SIM_EXPORT FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                               std::uint8_t parity) {
  return WithDevice(handle,
                    "FT_SetDataCharacteristics " + std::to_string(wordLength) + " " + std::to_string(stopBits) + " " +
                        std::to_string(parity),
                    nullptr, nullptr);
}
#endif

#ifndef SIM_OMIT_FT_ClrRts
SIM_EXPORT FT_STATUS FT_ClrRts(FT_HANDLE handle) { return WithDevice(handle, "FT_ClrRts", nullptr, nullptr); }
#endif

#ifndef SIM_OMIT_FT_ClrDtr
SIM_EXPORT FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return WithDevice(handle, "FT_ClrDtr", nullptr, nullptr); }
#endif

#ifndef SIM_OMIT_FT_SetFlowControl
SIM_EXPORT FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
  return WithDevice(
      handle, "FT_SetFlowControl " + std::to_string(mode) + " " + std::to_string(xon) + " " + std::to_string(xoff),
      nullptr, nullptr);
}
#endif
