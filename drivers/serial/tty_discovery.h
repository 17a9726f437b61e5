// Finding the meters' tty devices: FTDI-bridged USB ttys from sysfs, or an explicit
// list of device paths from the environment.
#pragma once

#include <string>
#include <vector>

namespace tamberlin_serial {

struct TtyDevice {
  std::string path;         // device node to open, e.g. /dev/ttyUSB0
  std::string serial;       // USB serial number ("" when unknown)
  std::string description;  // USB product string, or the path for listed devices
  std::string sortKey;      // USB port path and interface, e.g. "1-2.3:1.0"
};

// The explicit list (TAMBERLIN_SERIAL_DEVICES, colon-separated paths) when that
// variable is set, otherwise the FTDI ttys below TAMBERLIN_SYSFS_ROOT (default /sys)
// with device nodes in TAMBERLIN_DEV_ROOT (default /dev), ordered by USB port path so
// that a meter keeps its number while the others stay plugged in.
std::vector<TtyDevice> ListTtyDevices();

// Orders "1-2" before "1-10": digit runs compare as numbers.
bool PortPathLess(const std::string& a, const std::string& b);

}  // namespace tamberlin_serial
