// The serial driver against pseudo-terminals: listing, discovery, open, settings,
// queue, read, write, purge, hang-up and handle checks.

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/drivers/serial_support.h"

namespace fs = std::filesystem;
using serial_test::Pty;
using serial_test::ScopedEnv;
using serial_test::SerialLib;

namespace {

constexpr std::uint32_t kListByIndex = FT_LIST_BY_INDEX;
constexpr std::uint32_t kListAll = FT_LIST_ALL;
constexpr std::uint32_t kOpenByDescription = FT_OPEN_BY_DESCRIPTION;
constexpr std::uint32_t kOpenBySerial = FT_OPEN_BY_SERIAL_NUMBER;
static_assert(kListByIndex == 0x40000000u && kListAll == 0x20000000u && kOpenBySerial == 1 && kOpenByDescription == 2);

class SerialDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.complete()) << dlerror(); }
  // Opens the one pty of the explicit device list.
  FT_HANDLE OpenPty(const Pty& pty) {
    env.emplace("TAMBERLIN_SERIAL_DEVICES", pty.slavePath.c_str());
    FT_HANDLE h = nullptr;
    EXPECT_EQ(lib.FT_Open(0, &h), FT_OK);
    return h;
  }
  SerialLib lib;
  std::optional<ScopedEnv> env;
};

std::uint32_t Count(SerialLib& lib) {
  std::uint32_t n = 0xdead;
  EXPECT_EQ(lib.FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  return n;
}

std::string NameAt(SerialLib& lib, std::uintptr_t index, std::uint32_t how) {
  char name[64] = "unset";
  if (lib.FT_ListDevices(reinterpret_cast<void*>(index), name, kListByIndex | how) != FT_OK) return "<failed>";
  return name;
}

TEST_F(SerialDriver, CountsTheExplicitDeviceListInItsOrder) {
  struct Case {
    const char* list;
    std::uint32_t count;
  };
  for (const Case& c : {Case{"", 0}, Case{"/dev/ttyX", 1}, Case{"/dev/a:/dev/b::/dev/c:", 3}}) {
    ScopedEnv e("TAMBERLIN_SERIAL_DEVICES", c.list);
    EXPECT_EQ(Count(lib), c.count) << c.list;
  }
  ScopedEnv e("TAMBERLIN_SERIAL_DEVICES", "/dev/a:/dev/b::/dev/c");
  EXPECT_EQ(NameAt(lib, 1, kOpenByDescription), "/dev/b");
  EXPECT_EQ(NameAt(lib, 3, kOpenByDescription), "<failed>");
  EXPECT_EQ(lib.FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_INVALID_PARAMETER);
}

// A fake sysfs: USB devices 1-10 and 1-2 with FTDI vendor ids (deliberately named so
// that name order and tty order both differ from port order), one other vendor, and
// a virtual console without a device link.
struct FakeSysfs {
  ScopedTempDir dir;
  fs::path sys = fs::path(dir.path()) / "sys";
  fs::path dev = fs::path(dir.path()) / "dev";

  void AddUsbTty(const std::string& port, const std::string& vendor, const std::string& serial, const std::string& tty,
                 const std::string& iface = "1.0") {
    fs::path usb = sys / "devices/pci0000:00/usb1" / port;
    fs::path portDir = usb / (port + ":" + iface) / tty;
    fs::create_directories(portDir / "tty" / tty);
    WriteFileBytes((usb / "idVendor").string(), vendor + "\n");
    WriteFileBytes((usb / "serial").string(), serial + "\n");
    WriteFileBytes((usb / "product").string(), "FT232R USB UART\n");
    fs::path classTty = sys / "class/tty" / tty;
    fs::create_directories(classTty);
    WriteFileBytes((classTty / "uevent").string(), "MAJOR=188\nMINOR=0\nDEVNAME=" + tty + "\n");
    fs::create_directory_symlink(portDir, classTty / "device");
  }
  FakeSysfs() {
    fs::create_directories(sys / "class/tty/tty0");
    fs::create_directories(dev);
  }
};

TEST_F(SerialDriver, DiscoversFtdiTtysFromSysfsInUsbPortOrder) {
  FakeSysfs fake;
  fake.AddUsbTty("1-10", "0403", "SERIAL-B", "ttyUSB3");
  fake.AddUsbTty("1-2", "0403", "SERIAL-A", "ttyUSB1");
  fake.AddUsbTty("1-3", "10c4", "OTHER", "ttyUSB2");
  // The second port of a dual bridge comes after the first, whatever its tty's name.
  fake.AddUsbTty("1-10", "0403", "SERIAL-B", "ttyUSB0", "1.1");
  Pty a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  fs::create_symlink(b.slavePath, fake.dev / "ttyUSB3");
  fs::create_symlink(a.slavePath, fake.dev / "ttyUSB1");
  ScopedEnv none("TAMBERLIN_SERIAL_DEVICES", nullptr);
  ScopedEnv sys("TAMBERLIN_SYSFS_ROOT", fake.sys.c_str());
  ScopedEnv dev("TAMBERLIN_DEV_ROOT", fake.dev.c_str());

  EXPECT_EQ(Count(lib), 3u);
  EXPECT_EQ(NameAt(lib, 0, kOpenBySerial), "SERIAL-A");
  EXPECT_EQ(NameAt(lib, 1, kOpenBySerial), "SERIAL-B");
  EXPECT_EQ(NameAt(lib, 0, kOpenByDescription), "FT232R USB UART");
  char first[64], second[64], third[64];
  char* buffers[] = {first, second, third, nullptr};
  std::uint32_t listed = 0;
  ASSERT_EQ(lib.FT_ListDevices(buffers, &listed, kListAll | kOpenBySerial), FT_OK);
  EXPECT_EQ(listed, 3u);
  EXPECT_EQ(std::vector<std::string>({first, second, third}),
            (std::vector<std::string>{"SERIAL-A", "SERIAL-B", "SERIAL-B"}));

  // Meter 1 is the bridge on port 1-2, whose tty is ttyUSB1: pty a.
  FT_HANDLE h = nullptr;
  ASSERT_EQ(lib.FT_Open(0, &h), FT_OK);
  ASSERT_TRUE(a.Send("on-a"));
  char buf[16] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(std::string(buf, got), "on-a");
  EXPECT_EQ(lib.FT_Close(h), FT_OK);

  // By serial number: the first port of bridge B (ttyUSB3; ttyUSB0 has no node here).
  std::string serial = "SERIAL-B";
  ASSERT_EQ(lib.FT_OpenEx(serial.data(), kOpenBySerial, &h), FT_OK);
  ASSERT_TRUE(b.Send("on-b"));
  EXPECT_EQ(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(std::string(buf, got), "on-b");
  EXPECT_EQ(lib.FT_Close(h), FT_OK);
}

// A caller gives 16 bytes for a serial number: a longer one in sysfs is listed cut to
// 15 characters and its zero, and opens by that listed form as by the whole.
TEST_F(SerialDriver, ASerialNumberIsListedWithinItsSixteenByteBuffer) {
  FakeSysfs fake;
  fake.AddUsbTty("1-2", "0403", "FT-SERIAL-0123456789", "ttyUSB0");
  Pty a;
  ASSERT_TRUE(a.ok());
  fs::create_symlink(a.slavePath, fake.dev / "ttyUSB0");
  ScopedEnv none("TAMBERLIN_SERIAL_DEVICES", nullptr);
  ScopedEnv sys("TAMBERLIN_SYSFS_ROOT", fake.sys.c_str());
  ScopedEnv dev("TAMBERLIN_DEV_ROOT", fake.dev.c_str());
  char buffer[FT_SERIAL_NUMBER_BUFFER + 8];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(lib.FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), buffer, kListByIndex | kOpenBySerial),
            FT_OK);
  EXPECT_STREQ(buffer, "FT-SERIAL-01234");
  EXPECT_EQ(std::string(buffer + FT_SERIAL_NUMBER_BUFFER, 8), std::string(8, '#'));
  for (std::string serial : {"FT-SERIAL-01234", "FT-SERIAL-0123456789"}) {
    FT_HANDLE h = nullptr;
    ASSERT_EQ(lib.FT_OpenEx(serial.data(), kOpenBySerial, &h), FT_OK) << serial;
    EXPECT_EQ(lib.FT_Close(h), FT_OK);
  }
  EXPECT_EQ(NameAt(lib, 1, kOpenBySerial), "<failed>");
  char* noBuffer = nullptr;
  EXPECT_EQ(lib.FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{0}), noBuffer, kListByIndex | kOpenBySerial),
            FT_INVALID_PARAMETER);
}

TEST_F(SerialDriver, NoSysfsTreeMeansNoMeters) {
  ScopedTempDir empty;
  ScopedEnv none("TAMBERLIN_SERIAL_DEVICES", nullptr);
  ScopedEnv sys("TAMBERLIN_SYSFS_ROOT", empty.path().c_str());
  EXPECT_EQ(Count(lib), 0u);
  FT_HANDLE h = nullptr;
  EXPECT_EQ(lib.FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
}

TEST_F(SerialDriver, OpenMakesTheTerminalRawAndExclusive) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  termios t = pty.Settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  int exclusive = 0;
  ASSERT_EQ(ioctl(pty.watch, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  // A second handle on the same device is refused, also for root.
  FT_HANDLE second = nullptr;
  EXPECT_NE(lib.FT_Open(0, &second), FT_OK);
  EXPECT_EQ(lib.FT_Close(h), FT_OK);
}

// Two processes on one meter would each get part of its bytes: the second is refused,
// also for root, which the exclusive-open flag does not stop.
TEST_F(SerialDriver, ASecondProcessIsRefusedTheMeterThatOneHolds) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  env.emplace("TAMBERLIN_SERIAL_DEVICES", pty.slavePath.c_str());
  int opened[2], release[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FT_HANDLE h = nullptr;
    const char status = static_cast<char>(lib.FT_Open(0, &h));
    if (write(opened[1], &status, 1) != 1) _exit(1);
    char go;
    if (read(release[0], &go, 1) != 1) _exit(1);
    _exit(0);
  }
  char childStatus = -1;
  ASSERT_EQ(read(opened[0], &childStatus, 1), 1);
  EXPECT_EQ(childStatus, static_cast<char>(FT_OK));
  FT_HANDLE second = nullptr;
  EXPECT_NE(lib.FT_Open(0, &second), FT_OK);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {opened[0], opened[1], release[0], release[1]}) close(fd);
  // The holder gone, the meter opens again.
  FT_HANDLE again = nullptr;
  EXPECT_EQ(lib.FT_Open(0, &again), FT_OK);
  EXPECT_EQ(lib.FT_Close(again), FT_OK);
}

// Any program that takes the same advisory lock keeps the driver out, and is kept out.
TEST_F(SerialDriver, TheMeterIsLockedAsOtherSerialProgramsLockIt) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  env.emplace("TAMBERLIN_SERIAL_DEVICES", pty.slavePath.c_str());
  ASSERT_EQ(flock(pty.watch, LOCK_EX | LOCK_NB), 0);
  FT_HANDLE h = nullptr;
  EXPECT_NE(lib.FT_Open(0, &h), FT_OK);
  ASSERT_EQ(flock(pty.watch, LOCK_UN), 0);
  ASSERT_EQ(lib.FT_Open(0, &h), FT_OK);
  EXPECT_NE(flock(pty.watch, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(lib.FT_Close(h), FT_OK);
}

TEST_F(SerialDriver, TheToolsSettingsGive57600EightNoneOneWithoutFlowControl) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  ASSERT_EQ(lib.FT_SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0), FT_OK);  // start from the other state
  EXPECT_EQ(lib.FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0), FT_OK);
  EXPECT_EQ(lib.FT_SetBaudRate(h, 57600), FT_OK);
  EXPECT_EQ(lib.FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
  EXPECT_EQ(lib.FT_SetTimeouts(h, 10000, 10000), FT_OK);
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B57600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  lib.FT_Close(h);
}

// One setting per row: its status, and what the terminal then holds. A pty has no
// parity and only 8 data bits: those requests must fail and leave nothing behind.
TEST_F(SerialDriver, EachSettingReachesTheTerminalOrIsRefused) {
  struct Case {
    const char* name;
    std::function<FT_STATUS(SerialLib&, FT_HANDLE)> call;
    FT_STATUS status;
    std::function<bool(const termios&)> holds;
  };
  auto baudIs = [](speed_t s) {
    return [s](const termios& t) { return cfgetospeed(&t) == s && cfgetispeed(&t) == s; };
  };
  auto cflagIs = [](tcflag_t mask, tcflag_t value) {
    return [mask, value](const termios& t) { return (t.c_cflag & mask) == value; };
  };
  const tcflag_t parity = PARENB | PARODD | CMSPAR;
  const std::vector<Case> cases = {
      {"57600 baud", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetBaudRate(h, 57600); }, FT_OK, baudIs(B57600)},
      {"115200 baud", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetBaudRate(h, 115200); }, FT_OK, baudIs(B115200)},
      {"odd rate refused", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetBaudRate(h, 12345); }, FT_INVALID_BAUD_RATE,
       baudIs(B9600)},
      {"two stop bits", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, FT_STOP_BITS_2, 0); },
       FT_OK, cflagIs(CSIZE | CSTOPB | parity, CS8 | CSTOPB)},
      {"one stop bit", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, FT_STOP_BITS_1, 0); },
       FT_OK, cflagIs(CSIZE | CSTOPB | parity, CS8)},
      {"1.5 stop bits refused", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, 1, 0); },
       FT_INVALID_PARAMETER, cflagIs(CSTOPB, 0)},
      {"nine data bits refused", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 9, 0, 0); },
       FT_INVALID_PARAMETER, cflagIs(CSIZE, CS8)},
      {"unknown parity refused", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, 0, 5); },
       FT_INVALID_PARAMETER, cflagIs(parity, 0)},
      {"odd parity on a pty",
       [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, 0, FT_PARITY_ODD); },
       FT_INVALID_PARAMETER, cflagIs(parity, 0)},
      {"mark parity on a pty",
       [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 8, 0, FT_PARITY_MARK); },
       FT_INVALID_PARAMETER, cflagIs(parity, 0)},
      {"seven bits on a pty", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetDataCharacteristics(h, 7, 0, 0); },
       FT_INVALID_PARAMETER, cflagIs(CSIZE, CS8)},
      {"RTS/CTS", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0); }, FT_OK,
       [](const termios& t) { return (t.c_cflag & CRTSCTS) && !(t.c_iflag & (IXON | IXOFF)); }},
      {"XON/XOFF", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetFlowControl(h, FT_FLOW_XON_XOFF, 0x11, 0x13); },
       FT_OK,
       [](const termios& t) {
         return (t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF) && !(t.c_cflag & CRTSCTS) && t.c_cc[VSTART] == 0x11 &&
                t.c_cc[VSTOP] == 0x13;
       }},
      {"DTR/DSR refused", [](SerialLib& l, FT_HANDLE h) { return l.FT_SetFlowControl(h, FT_FLOW_DTR_DSR, 0, 0); },
       FT_INVALID_PARAMETER, [](const termios& t) { return !(t.c_cflag & CRTSCTS) && !(t.c_iflag & IXON); }},
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    FT_HANDLE h = OpenPty(pty);
    EXPECT_EQ(c.call(lib, h), c.status) << c.name;
    EXPECT_TRUE(c.holds(pty.Settings())) << c.name;
    lib.FT_Close(h);
  }
}

TEST_F(SerialDriver, QueueAndReadGiveWhatTheMeterSentWithoutWaiting) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  std::uint32_t waiting = 99;
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 0u);
  char buf[64];
  std::uint32_t got = 99;
  // Nothing waiting: an empty read at once, not a wait for the 10 s time-out.
  EXPECT_EQ(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(got, 0u);

  const std::string line = "TAMB-1,2\r\n612,215,455,\r\n";
  ASSERT_TRUE(pty.Send(line));
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, line.size());
  EXPECT_EQ(lib.FT_Read(h, buf, 4, &got), FT_OK);
  EXPECT_EQ(std::string(buf, got), "TAMB");
  EXPECT_EQ(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(std::string(buf, got), line.substr(4));
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 0u);
  lib.FT_Close(h);
}

TEST_F(SerialDriver, WriteArrivesWholeAtTheMeterAlsoBeyondTheTerminalsQueue) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  lib.FT_SetTimeouts(h, 10000, 10000);
  std::string request = "SAN-0001";
  std::uint32_t written = 0;
  ASSERT_EQ(lib.FT_Write(h, request.data(), 8, &written), FT_OK);
  EXPECT_EQ(written, 8u);
  std::string received(8, '\0');
  ASSERT_EQ(read(pty.master, received.data(), 8), 8);
  EXPECT_EQ(received, request);

  // Far more than a pty holds: the driver must go on after EAGAIN, not stop short.
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  std::string echoed;
  std::thread meter([&] {
    char chunk[4096];
    while (echoed.size() < big.size()) {
      ssize_t n = read(pty.master, chunk, sizeof chunk);
      if (n <= 0) break;
      echoed.append(chunk, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(lib.FT_Write(h, big.data(), static_cast<std::uint32_t>(big.size()), &written), FT_OK);
  EXPECT_EQ(written, big.size());
  meter.join();
  EXPECT_TRUE(echoed == big);
  lib.FT_Close(h);
}

TEST_F(SerialDriver, PurgeDropsTheReceivedBytes) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  ASSERT_TRUE(pty.Send("stale bytes before the request"));
  EXPECT_EQ(lib.FT_Purge(h, FT_PURGE_RX), FT_OK);
  std::uint32_t waiting = 99;
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(lib.FT_Purge(h, FT_PURGE_TX), FT_OK);
  EXPECT_EQ(lib.FT_Purge(h, 8), FT_INVALID_PARAMETER);
  ASSERT_TRUE(pty.Send("x"));
  EXPECT_EQ(lib.FT_ResetDevice(h), FT_OK);
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 0u);
  lib.FT_Close(h);
}

TEST_F(SerialDriver, AMeterThatHangsUpMidStreamFailsEveryTransfer) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE h = OpenPty(pty);
  const std::string partial = "TAMB-1,300\r\n612,21";
  ASSERT_TRUE(pty.Send(partial));
  char buf[64];
  std::uint32_t got = 0;
  ASSERT_EQ(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(std::string(buf, got), partial);
  pty.HangUp();
  std::uint32_t waiting = 0;
  EXPECT_NE(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 0u);
  EXPECT_NE(lib.FT_Read(h, buf, sizeof buf, &got), FT_OK);
  EXPECT_EQ(got, 0u);
  std::string request = "SAN-0001";
  std::uint32_t written = 0;
  EXPECT_NE(lib.FT_Write(h, request.data(), 8, &written), FT_OK);
  EXPECT_EQ(lib.FT_Close(h), FT_OK);
}

TEST_F(SerialDriver, PathsThatAreNoTerminalAreNotOpened) {
  ScopedTempDir dir;
  WriteFileBytes(dir.file("plain"), "not a tty");
  const std::string paths[] = {
      "/nonexistent-tamberlin/ttyUSB0",  // ENOENT
      dir.file("plain") + "/ttyUSB0",    // ENOTDIR, also for root
      dir.path(),                        // a directory
      dir.file("plain"),                 // a regular file opens, but is no terminal
  };
  for (const std::string& path : paths) {
    ScopedEnv e("TAMBERLIN_SERIAL_DEVICES", path.c_str());
    FT_HANDLE h = reinterpret_cast<FT_HANDLE>(0x1);
    EXPECT_EQ(lib.FT_Open(0, &h), FT_DEVICE_NOT_OPENED) << path;
    EXPECT_EQ(h, reinterpret_cast<FT_HANDLE>(0x1)) << path;
  }
  ScopedEnv e("TAMBERLIN_SERIAL_DEVICES", "/dev/null");
  FT_HANDLE h = nullptr;
  EXPECT_EQ(lib.FT_Open(1, &h), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(lib.FT_Open(-1, &h), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(lib.FT_Open(65, &h), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(lib.FT_Open(0, nullptr), FT_INVALID_PARAMETER);
  std::string unknown = "no such meter";
  EXPECT_EQ(lib.FT_OpenEx(unknown.data(), kOpenByDescription, &h), FT_DEVICE_NOT_FOUND);
}

TEST_F(SerialDriver, OpenExTakesADevicePathAsDescription) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ScopedEnv e("TAMBERLIN_SERIAL_DEVICES", ("/dev/null:" + pty.slavePath).c_str());
  FT_HANDLE h = nullptr;
  ASSERT_EQ(lib.FT_OpenEx(pty.slavePath.data(), kOpenByDescription, &h), FT_OK);
  ASSERT_TRUE(pty.Send("!"));
  std::uint32_t waiting = 0;
  EXPECT_EQ(lib.FT_GetQueueStatus(h, &waiting), FT_OK);
  EXPECT_EQ(waiting, 1u);
  lib.FT_Close(h);
}

TEST_F(SerialDriver, ClosedAndMadeUpHandlesAreRefused) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  FT_HANDLE closed = OpenPty(pty);
  ASSERT_EQ(lib.FT_Close(closed), FT_OK);
  int local = 0;
  const FT_HANDLE handles[] = {closed, nullptr, reinterpret_cast<FT_HANDLE>(0x1234), &local,
                               reinterpret_cast<FT_HANDLE>(~std::uintptr_t{0})};
  char buf[8] = "abc";
  std::uint32_t n = 0;
  for (FT_HANDLE h : handles) {
    EXPECT_EQ(lib.FT_Close(h), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_Read(h, buf, sizeof buf, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_Write(h, buf, 3, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_ResetDevice(h), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_Purge(h, FT_PURGE_RX), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_SetTimeouts(h, 10000, 10000), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_GetQueueStatus(h, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_SetBaudRate(h, 57600), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_SetDataCharacteristics(h, 8, 0, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_ClrRts(h), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_ClrDtr(h), FT_INVALID_HANDLE);
    EXPECT_EQ(lib.FT_SetFlowControl(h, 0, 0, 0), FT_INVALID_HANDLE);
  }
  // The device is free again after the close.
  FT_HANDLE again = nullptr;
  EXPECT_EQ(lib.FT_Open(0, &again), FT_OK);
  EXPECT_NE(again, closed);  // handle values are not reused
  lib.FT_Close(again);
}

}  // namespace
