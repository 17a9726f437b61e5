// The D2XX operations over the kernel's tty devices (the USB-serial driver binds
// FTDI bridges as /dev/ttyUSB*). Handles are numbers of our own, never reused in a
// process, looked up in a table: an unknown or closed handle is refused, not followed.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#pragma GCC visibility push(default)
#include "meter/d2xx.h"
#pragma GCC visibility pop

#include "drivers/serial/tty_discovery.h"

namespace {

using tamberlin_serial::ListTtyDevices;
using tamberlin_serial::TtyDevice;

constexpr std::uint32_t kListByIndex = FT_LIST_BY_INDEX;
constexpr std::uint32_t kListAll = FT_LIST_ALL;
constexpr std::uint32_t kOpenBySerial = FT_OPEN_BY_SERIAL_NUMBER;
constexpr std::uint32_t kOpenByDescription = FT_OPEN_BY_DESCRIPTION;
// A write time-out of 0 would mean "forever"; the GUI thread must not hang on it.
constexpr std::uint32_t kDefaultWriteMs = 5000;

struct Port {
  int fd = -1;
  dev_t rdev = 0;
  std::string path;
  std::uint32_t readMs = 0;
  std::uint32_t writeMs = 0;
  std::mutex lock;  // one call at a time on a port

  ~Port() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex g_tableLock;
std::map<std::uintptr_t, std::shared_ptr<Port>> g_ports;
std::uintptr_t g_nextHandle = 0x5e71a1;  // odd start: small made-up numbers never match

std::shared_ptr<Port> Find(FT_HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = g_ports.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_ports.end() ? nullptr : it->second;
}

bool IsLossErrno(int e) { return e == EIO || e == ENODEV || e == ENXIO || e == EBADF || e == EPIPE; }

// Hang-up or error on the line: the device went away (unplugged, or the pty's master
// closed). The kernel then refuses FIONREAD and read() returns 0 for ever.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return true;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Applies a change to the port's termios and checks that the device took it: a tty
// that silently ignores a setting (a pty has no parity, for one) must not look set.
// On a mismatch the earlier settings are put back.
template <typename Change>
FT_STATUS ChangeTermios(Port& port, Change change) {
  termios before{};
  if (::tcgetattr(port.fd, &before) != 0) return IsLossErrno(errno) ? FT_IO_ERROR : FT_OTHER_ERROR;
  termios wanted = before;
  change(wanted);
  if (::tcsetattr(port.fd, TCSANOW, &wanted) != 0) return IsLossErrno(errno) ? FT_IO_ERROR : FT_INVALID_PARAMETER;
  termios got{};
  if (::tcgetattr(port.fd, &got) != 0) return FT_IO_ERROR;
  constexpr tcflag_t kCflagBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
  constexpr tcflag_t kIflagBits = IXON | IXOFF;
  bool same = (got.c_cflag & kCflagBits) == (wanted.c_cflag & kCflagBits) &&
              (got.c_iflag & kIflagBits) == (wanted.c_iflag & kIflagBits) &&
              ::cfgetospeed(&got) == ::cfgetospeed(&wanted) && ::cfgetispeed(&got) == ::cfgetispeed(&wanted) &&
              got.c_cc[VSTART] == wanted.c_cc[VSTART] && got.c_cc[VSTOP] == wanted.c_cc[VSTOP];
  if (!same) {
    ::tcsetattr(port.fd, TCSANOW, &before);
    return FT_INVALID_PARAMETER;
  }
  return FT_OK;
}

speed_t SpeedFor(std::uint32_t baud) {
  struct Rate {
    std::uint32_t baud;
    speed_t speed;
  };
  static constexpr Rate kRates[] = {
      {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
      {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
      {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
      {3000000, B3000000},
  };
  for (const Rate& r : kRates)
    if (r.baud == baud) return r.speed;
  return B0;
}

FT_STATUS OpenPath(const std::string& path, FT_HANDLE* handle) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FT_DEVICE_NOT_OPENED;  // ENOENT, EACCES, EBUSY (another program has it)
  auto port = std::make_shared<Port>();
  port->fd = fd;
  port->path = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) return FT_DEVICE_NOT_OPENED;
  port->rdev = st.st_rdev;
  {
    // Root passes TIOCEXCL, so refuse a second handle on one device ourselves.
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (const auto& [id, other] : g_ports)
      if (other->rdev == port->rdev) return FT_DEVICE_NOT_OPENED;
  }
  // One reader per meter across processes: the advisory lock that other serial
  // programs take, held until the descriptor closes. Taken before TIOCEXCL so that a
  // refused open leaves the terminal's flags as the holder set them.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return FT_DEVICE_NOT_OPENED;
  if (::ioctl(fd, TIOCEXCL) != 0) return FT_DEVICE_NOT_OPENED;
  // Raw bytes, no modem control, reads that return at once; 9600 8N1 until set.
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return FT_DEVICE_NOT_OPENED;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return FT_DEVICE_NOT_OPENED;
  ::tcflush(fd, TCIOFLUSH);

  std::lock_guard<std::mutex> guard(g_tableLock);
  std::uintptr_t id = g_nextHandle;
  g_nextHandle += 2;
  g_ports.emplace(id, std::move(port));
  *handle = reinterpret_cast<FT_HANDLE>(id);
  return FT_OK;
}

// A name as listed: cut to the buffer a caller gives for its kind (a serial number's
// is 16 bytes, a description's 64), with its terminating zero.
std::string ListedName(const TtyDevice& d, std::uint32_t flags) {
  const bool description = (flags & kOpenByDescription) != 0;
  const std::string& name = description ? d.description : d.serial;
  return name.substr(0, (description ? FT_DESCRIPTION_BUFFER : FT_SERIAL_NUMBER_BUFFER) - 1);
}

void CopyName(const std::string& name, char* out) {
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
}

FT_STATUS ModemBitsOff(FT_HANDLE handle, int bits) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(port->lock);
  if (::ioctl(port->fd, TIOCMBIC, &bits) != 0) return IsLossErrno(errno) ? FT_IO_ERROR : FT_OTHER_ERROR;
  return FT_OK;
}

}  // namespace

extern "C" {

FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags) {
  if (flags & FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<std::uint32_t*>(arg1) = static_cast<std::uint32_t>(ListTtyDevices().size());
    return FT_OK;
  }
  if (flags & (kOpenByDescription | kOpenBySerial)) {
    if (flags & kListByIndex) {
      // arg1 carries the index itself, arg2 a name buffer.
      if (!arg2) return FT_INVALID_PARAMETER;
      auto devices = ListTtyDevices();
      auto index = reinterpret_cast<std::uintptr_t>(arg1);
      if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
      CopyName(ListedName(devices[index], flags), static_cast<char*>(arg2));
      return FT_OK;
    }
    if (flags & kListAll) {
      // arg1: a null-terminated array of name buffers; arg2: the count.
      if (!arg1 || !arg2) return FT_INVALID_PARAMETER;
      auto devices = ListTtyDevices();
      char** buffers = static_cast<char**>(arg1);
      std::size_t k = 0;
      for (; k < devices.size() && buffers[k]; ++k) CopyName(ListedName(devices[k], flags), buffers[k]);
      *static_cast<std::uint32_t*>(arg2) = static_cast<std::uint32_t>(devices.size());
      return FT_OK;
    }
  }
  return FT_INVALID_PARAMETER;
}

FT_STATUS FT_Open(int deviceIndex, FT_HANDLE* handle) {
  if (!handle) return FT_INVALID_PARAMETER;
  if (deviceIndex < 0) return FT_DEVICE_NOT_FOUND;
  auto devices = ListTtyDevices();
  if (static_cast<std::size_t>(deviceIndex) >= devices.size()) return FT_DEVICE_NOT_FOUND;
  return OpenPath(devices[deviceIndex].path, handle);
}

FT_STATUS FT_OpenEx(void* arg, std::uint32_t flags, FT_HANDLE* handle) {
  if (!handle || !arg) return FT_INVALID_PARAMETER;
  if (flags != kOpenBySerial && flags != kOpenByDescription) return FT_INVALID_PARAMETER;
  std::string wanted(static_cast<const char*>(arg));
  if (wanted.empty()) return FT_DEVICE_NOT_FOUND;
  for (const TtyDevice& d : ListTtyDevices()) {
    // A name as it is or as listed; by description, a device path names the device too.
    const std::string& name = flags == kOpenByDescription ? d.description : d.serial;
    if (name == wanted || ListedName(d, flags) == wanted || (flags == kOpenByDescription && d.path == wanted))
      return OpenPath(d.path, handle);
  }
  return FT_DEVICE_NOT_FOUND;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  std::shared_ptr<Port> port;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto it = g_ports.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == g_ports.end()) return FT_INVALID_HANDLE;
    port = std::move(it->second);
    g_ports.erase(it);
  }
  // The descriptor closes when the last call still using the port returns.
  return FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  if (!returned || (!buffer && toRead > 0)) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(port->lock);
  *returned = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t got = 0;
  FT_STATUS status = FT_OK;
  // Only what is waiting: the GUI thread polls and must never wait here.
  while (got < toRead) {
    ssize_t n = ::read(port->fd, out + got, toRead - got);
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n == 0) {
      // Nothing waiting, or a hung-up line that reads as end of file.
      if (HungUp(port->fd)) status = FT_IO_ERROR;
      break;
    }
    status = IsLossErrno(errno) ? FT_IO_ERROR : FT_OTHER_ERROR;
    break;
  }
  *returned = got;
  return status;
}

FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  if (!written || (!buffer && toWrite > 0)) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(port->lock);
  *written = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(port->writeMs ? port->writeMs : kDefaultWriteMs);
  while (done < toWrite) {
    ssize_t n = ::write(port->fd, in + done, toWrite - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *written = done;
      return IsLossErrno(errno) ? FT_IO_ERROR : FT_OTHER_ERROR;
    }
    // The output queue is full: wait for room, up to the write time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{port->fd, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      *written = done;
      return FT_IO_ERROR;
    }
  }
  *written = done;
  // A short count after the time-out is a failure, not a success.
  return done == toWrite ? FT_OK : FT_IO_ERROR;
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(port->lock);
  if (::tcflush(port->fd, TCIOFLUSH) != 0) return FT_IO_ERROR;
  return FT_OK;
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  if (mask & ~(FT_PURGE_RX | FT_PURGE_TX)) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(port->lock);
  int which = -1;
  if (mask == (FT_PURGE_RX | FT_PURGE_TX))
    which = TCIOFLUSH;
  else if (mask == FT_PURGE_RX)
    which = TCIFLUSH;
  else if (mask == FT_PURGE_TX)
    which = TCOFLUSH;
  if (which >= 0 && ::tcflush(port->fd, which) != 0) return FT_IO_ERROR;
  return FT_OK;
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> guard(port->lock);
  port->readMs = readMs;  // kept; reads return what is waiting and never wait
  port->writeMs = writeMs;
  return FT_OK;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* waiting) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  if (!waiting) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(port->lock);
  *waiting = 0;
  // A vanished device must fail here: it is how the tool notices the meter is gone.
  if (HungUp(port->fd)) return FT_IO_ERROR;
  int count = 0;
  if (::ioctl(port->fd, FIONREAD, &count) != 0) return FT_IO_ERROR;
  *waiting = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  speed_t speed = SpeedFor(baud);
  if (speed == B0) return FT_INVALID_BAUD_RATE;
  std::lock_guard<std::mutex> guard(port->lock);
  FT_STATUS s = ChangeTermios(*port, [speed](termios& t) {
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
  });
  return s == FT_INVALID_PARAMETER ? FT_INVALID_BAUD_RATE : s;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  tcflag_t size;
  if (wordLength == FT_BITS_8)
    size = CS8;
  else if (wordLength == FT_BITS_7)
    size = CS7;
  else
    return FT_INVALID_PARAMETER;
  if (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) return FT_INVALID_PARAMETER;
  tcflag_t parityBits;
  switch (parity) {
    case FT_PARITY_NONE:
      parityBits = 0;
      break;
    case FT_PARITY_ODD:
      parityBits = PARENB | PARODD;
      break;
    case FT_PARITY_EVEN:
      parityBits = PARENB;
      break;
    case FT_PARITY_MARK:
      parityBits = PARENB | CMSPAR | PARODD;
      break;
    case FT_PARITY_SPACE:
      parityBits = PARENB | CMSPAR;
      break;
    default:
      return FT_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(port->lock);
  return ChangeTermios(*port, [&](termios& t) {
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    t.c_cflag |= size | parityBits | (stopBits == FT_STOP_BITS_2 ? CSTOPB : 0);
  });
}

FT_STATUS FT_ClrRts(FT_HANDLE handle) { return ModemBitsOff(handle, TIOCM_RTS); }

FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return ModemBitsOff(handle, TIOCM_DTR); }

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
  auto port = Find(handle);
  if (!port) return FT_INVALID_HANDLE;
  // DTR/DSR has no termios counterpart.
  if (mode != FT_FLOW_NONE && mode != FT_FLOW_RTS_CTS && mode != FT_FLOW_XON_XOFF) return FT_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(port->lock);
  return ChangeTermios(*port, [&](termios& t) {
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode == FT_FLOW_RTS_CTS) t.c_cflag |= CRTSCTS;
    if (mode == FT_FLOW_XON_XOFF) {
      t.c_iflag |= IXON | IXOFF;
      t.c_cc[VSTART] = xon;
      t.c_cc[VSTOP] = xoff;
    }
  });
}

}  // extern "C"
