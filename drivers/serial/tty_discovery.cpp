// Finding the meters' tty devices in sysfs or in the environment's list.
#include "drivers/serial/tty_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tamberlin_serial {
namespace {

constexpr const char* kFtdiVendor = "0403";

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// First line of a sysfs attribute, without the line end; "" when unreadable.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::vector<TtyDevice> ExplicitDevices(const std::string& list) {
  std::vector<TtyDevice> devices;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(start, end - start);
    if (!path.empty()) devices.push_back({path, "", path, ""});
    start = end + 1;
  }
  return devices;  // the user's order is the meters' order
}

// The device node's name: DEVNAME of the tty's uevent, else the tty's folder name.
std::string DevName(const fs::path& ttyDir) {
  std::ifstream in(ttyDir / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
  }
  return ttyDir.filename().string();
}

std::vector<TtyDevice> SysfsDevices(const fs::path& sysfsRoot, const fs::path& devRoot) {
  std::vector<TtyDevice> devices;
  std::error_code ec;
  fs::path classDir = sysfsRoot / "class" / "tty";
  fs::directory_iterator it(classDir, ec), end;
  if (ec) return devices;
  fs::path root = fs::weakly_canonical(sysfsRoot, ec);
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    fs::path ttyDir = it->path();
    std::error_code linkEc;
    // Virtual terminals have no "device" link; USB ttys point into the USB tree.
    fs::path dev = fs::canonical(ttyDir / "device", linkEc);
    if (linkEc) continue;
    // Walk up from the port to the USB device, the first folder with idVendor; the
    // folder below it is the interface ("1-2.3:1.0"), which also tells apart the
    // ports of a multi-port bridge.
    fs::path previous;
    fs::path usbDevice;
    for (fs::path p = dev; !p.empty() && p != p.root_path(); previous = p, p = p.parent_path()) {
      if (fs::exists(p / "idVendor", linkEc)) {
        usbDevice = p;
        break;
      }
      if (p == root) break;
    }
    if (usbDevice.empty()) continue;
    if (ReadAttribute(usbDevice / "idVendor") != kFtdiVendor) continue;
    TtyDevice d;
    d.path = (devRoot / DevName(ttyDir)).string();
    d.serial = ReadAttribute(usbDevice / "serial");
    d.description = ReadAttribute(usbDevice / "product");
    std::string iface = previous.empty() ? std::string() : previous.filename().string();
    d.sortKey = iface.find(':') != std::string::npos ? iface : usbDevice.filename().string() + ":" + iface;
    d.sortKey += "/" + ttyDir.filename().string();
    devices.push_back(std::move(d));
  }
  std::sort(devices.begin(), devices.end(),
            [](const TtyDevice& a, const TtyDevice& b) { return PortPathLess(a.sortKey, b.sortKey); });
  return devices;
}

}  // namespace

bool PortPathLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Compare digit runs as numbers without overflow: strip zeros, then length.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::vector<TtyDevice> ListTtyDevices() {
  if (const char* list = std::getenv("TAMBERLIN_SERIAL_DEVICES")) return ExplicitDevices(list);
  return SysfsDevices(EnvOr("TAMBERLIN_SYSFS_ROOT", "/sys"), EnvOr("TAMBERLIN_DEV_ROOT", "/dev"));
}

}  // namespace tamberlin_serial
