// The pty meter program through the serial driver: the answer to "SAN-0001", and a
// hang-up after a given number of bytes.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/drivers/serial_support.h"

using serial_test::PtyMeter;
using serial_test::ScopedEnv;
using serial_test::SerialLib;

namespace {

// Reads through the driver until it reports the device lost, as the tool's polling
// does; the rounds only bound a broken meter.
struct Received {
  std::string bytes;
  bool lost = false;
};
Received ReadUntilLost(SerialLib& lib, FT_HANDLE h) {
  Received r;
  for (int round = 0; round < 3000 && !r.lost; ++round) {
    std::uint32_t waiting = 0;
    if (lib.FT_GetQueueStatus(h, &waiting) != FT_OK) {
      r.lost = true;
      break;
    }
    if (waiting == 0) {
      usleep(5000);
      continue;
    }
    char buf[1600];
    std::uint32_t got = 0;
    FT_STATUS s = lib.FT_Read(h, buf, std::min<std::uint32_t>(waiting, sizeof buf), &got);
    r.bytes.append(buf, got);
    if (s != FT_OK) r.lost = true;
  }
  return r;
}

bool IsRecordLine(const std::string& line) {
  // co2,temp,rh, : three numbers, each followed by a comma.
  std::size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    if (i < line.size() && line[i] == '-') ++i;
    std::size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits || i >= line.size() || line[i] != ',') return false;
    ++i;
  }
  return i == line.size();
}

class SerialPtyMeter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.complete()) << dlerror(); }
  // Opens the meter's terminal as the tool does at Connect, and sends the request.
  FT_HANDLE ConnectAndRequest(const PtyMeter& meter) {
    env.emplace("TAMBERLIN_SERIAL_DEVICES", meter.path().c_str());
    FT_HANDLE h = nullptr;
    EXPECT_EQ(lib.FT_Open(0, &h), FT_OK);
    lib.FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0);
    lib.FT_SetBaudRate(h, 57600);
    lib.FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    lib.FT_SetTimeouts(h, 10000, 10000);
    lib.FT_Purge(h, FT_PURGE_RX);
    std::string request = "SAN-0001";
    std::uint32_t written = 0;
    EXPECT_EQ(lib.FT_Write(h, request.data(), 8, &written), FT_OK);
    return h;
  }
  SerialLib lib;
  std::optional<ScopedEnv> env;
};

TEST_F(SerialPtyMeter, AnswersTheRequestWithHeaderAndRecordsThenLeaves) {
  PtyMeter meter({"--fast", "--once", "--records", "5", "--header", "TAMB-T"});
  ASSERT_EQ(meter.path().rfind("/dev/pts/", 0), 0u) << meter.path();
  FT_HANDLE h = ConnectAndRequest(meter);
  Received r = ReadUntilLost(lib, h);
  EXPECT_TRUE(r.lost);  // --once: the meter leaves after its answer, like an unplug
  const std::string header = "TAMB-T,5\r\n";
  ASSERT_EQ(r.bytes.compare(0, header.size(), header), 0) << r.bytes;
  std::vector<std::string> lines;
  for (std::size_t at = header.size(); at < r.bytes.size();) {
    std::size_t end = r.bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "unterminated line in " << r.bytes;
    lines.push_back(r.bytes.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_TRUE(IsRecordLine(line)) << line;
  lib.FT_Close(h);
  EXPECT_EQ(meter.Wait(), 0);
}

TEST_F(SerialPtyMeter, HangsUpAfterTheGivenBytesOfAGivenLog) {
  ScopedTempDir dir;
  const std::string log = "TAMB-F,3\r\n600,210,450,\r\n610,-15,460,\r\n620,212,470,\r\n";
  WriteFileBytes(dir.file("meter.log"), log);
  PtyMeter meter({"--fast", "--log", dir.file("meter.log"), "--hangup-after", "25"});
  FT_HANDLE h = ConnectAndRequest(meter);
  Received r = ReadUntilLost(lib, h);
  EXPECT_TRUE(r.lost);
  EXPECT_EQ(r.bytes, log.substr(0, 25));
  lib.FT_Close(h);
}

TEST_F(SerialPtyMeter, StaysForTheNextRequestWhenTheToolReconnects) {
  ScopedTempDir dir;
  WriteFileBytes(dir.file("meter.log"), "TAMB-R,0\r\n");
  PtyMeter meter({"--fast", "--log", dir.file("meter.log")});
  for (int connect = 0; connect < 2; ++connect) {
    FT_HANDLE h = ConnectAndRequest(meter);
    std::string got;
    for (int round = 0; round < 1000 && got.size() < 10; ++round) {
      char buf[64];
      std::uint32_t n = 0;
      ASSERT_EQ(lib.FT_Read(h, buf, sizeof buf, &n), FT_OK);
      got.append(buf, n);
      if (n == 0) usleep(5000);
    }
    EXPECT_EQ(got, "TAMB-R,0\r\n") << "connect " << connect;
    EXPECT_EQ(lib.FT_Close(h), FT_OK);
  }
}

}  // namespace
