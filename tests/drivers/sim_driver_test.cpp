// The simulated meter driver, called through its exported D2XX entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "meter/d2xx.h"
#include "platform/library.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"

namespace {

using Texts = std::vector<std::string>;

// The simulator's entry points, bound by path.
struct Sim {
  Sim() {
    module = LoadLibraryA((BuildPath("drivers/sim") + "/libftd2xx.so").c_str());
    if (!module) return;
#define TAMBERLIN_TEST_BIND(name, params) \
  name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
    TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_TEST_BIND)
#undef TAMBERLIN_TEST_BIND
  }
  ~Sim() { FreeLibrary(module); }
  HMODULE module = nullptr;
#define TAMBERLIN_TEST_MEMBER(name, params) PFN_##name name = nullptr;
  TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_TEST_MEMBER)
#undef TAMBERLIN_TEST_MEMBER

  FT_HANDLE open(int index) {
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(index, &h), FT_OK);
    return h;
  }
  std::uint32_t waiting(FT_HANDLE h) {
    std::uint32_t n = 12345;
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_OK);
    return n;
  }
  FT_STATUS request(FT_HANDLE h, const char* bytes = "SAN-0001") {
    std::uint32_t written = 0;
    std::string copy = bytes;
    return FT_Write(h, copy.data(), static_cast<std::uint32_t>(copy.size()), &written);
  }
  std::string read(FT_HANDLE h, std::uint32_t toRead, FT_STATUS* status = nullptr) {
    std::string buffer(toRead, '\0');
    std::uint32_t got = 99999;
    const FT_STATUS s = FT_Read(h, buffer.data(), toRead, &got);
    if (status) *status = s;
    if (s != FT_OK) return {};
    EXPECT_LE(got, toRead);
    buffer.resize(std::min(got, toRead));
    return buffer;
  }
  std::string readAll(FT_HANDLE h) {
    std::string all;
    for (std::uint32_t n = waiting(h); n > 0; n = waiting(h)) all += read(h, 1600);
    return all;
  }
};

class SimDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(sim.module, nullptr) << "the simulated driver is not built"; }
  ScopedSimEnv env;
  Sim sim;
};

const char kTwoRecords[] = "HDR,2\r\n812,215,455,\r\n820,216,452,\r\n";

TEST_F(SimDriver, ListDevicesWritesTheConfiguredCount) {
  for (int meters : {0, 3}) {
    env.setMeters(meters);
    std::uint32_t count = 777;
    EXPECT_EQ(sim.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, static_cast<std::uint32_t>(meters));
  }
  EXPECT_NE(sim.FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
}

// By index, each meter's serial number from TAMBERLIN_SIM_SERIALS (a default where it
// names none), cut to the 16 bytes a caller gives for one; or the description.
TEST_F(SimDriver, ListsEachMetersSerialNumberByIndex) {
  const auto at = [&](std::uintptr_t index, std::uint32_t how = FT_OPEN_BY_SERIAL_NUMBER) {
    char buffer[FT_DESCRIPTION_BUFFER + 8];
    std::memset(buffer, '#', sizeof buffer);
    const FT_STATUS status = sim.FT_ListDevices(reinterpret_cast<void*>(index), buffer, FT_LIST_BY_INDEX | how);
    if (status != FT_OK) return "status " + std::to_string(status);
    const std::size_t room = how == FT_OPEN_BY_SERIAL_NUMBER ? FT_SERIAL_NUMBER_BUFFER : FT_DESCRIPTION_BUFFER;
    EXPECT_EQ(buffer[room], '#') << "written past the buffer";
    return std::string(buffer);
  };
  env.setMeters(2);
  EXPECT_EQ(at(0), "SIM00001");
  EXPECT_EQ(at(1), "SIM00002");
  EXPECT_EQ(at(2), "status 2");  // FT_DEVICE_NOT_FOUND
  env.set("TAMBERLIN_SIM_SERIALS", "A1B2,,ABCDEFGHIJKLMNOPQRST");
  env.setMeters(4);
  EXPECT_EQ(at(0), "A1B2");
  EXPECT_EQ(at(1), "SIM00002");
  EXPECT_EQ(at(2), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(at(3), "SIM00004");
  EXPECT_EQ(at(3, FT_OPEN_BY_DESCRIPTION), "Tamberlin simulated meter");
  char first[16], second[16];
  char* buffers[] = {first, second, nullptr};
  std::uint32_t count = 0;
  ASSERT_EQ(sim.FT_ListDevices(buffers, &count, FT_LIST_ALL | FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(first) + " " + second, "A1B2 SIM00002");
  EXPECT_EQ(sim.FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FT_INVALID_PARAMETER);
  EXPECT_EQ(sim.FT_ListDevices(nullptr, first, FT_LIST_BY_INDEX), FT_INVALID_PARAMETER);
  env.clearTrace();
  at(1);
  EXPECT_EQ(env.trace(), (Texts{"FT_ListDevices 1 ptr 1073741825"}));
}

TEST_F(SimDriver, OpensAMeterBySerialNumber) {
  env.setMeters(3);
  env.set("TAMBERLIN_SIM_SERIALS", "A1B2,C3D4,ABCDEFGHIJKLMNOPQRST");
  env.setRecords(20);
  const auto log = [&](FT_HANDLE h) {
    EXPECT_EQ(sim.request(h), FT_OK);
    return sim.readAll(h);
  };
  const std::string second = log(sim.open(1));
  FT_HANDLE h = nullptr;
  std::string serial = "C3D4";
  ASSERT_EQ(sim.FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
  EXPECT_EQ(log(h), second);  // meter 2's own log, not meter 1's
  EXPECT_NE(log(sim.open(0)), second);
  // A long serial opens as listed and as it is; a default the list replaced names none.
  struct Named {
    std::string serial;
    FT_STATUS status;
  };
  for (Named n : {Named{"ABCDEFGHIJKLMNO", FT_OK}, Named{"ABCDEFGHIJKLMNOPQRST", FT_OK},
                  Named{"SIM00001", FT_DEVICE_NOT_FOUND}}) {
    EXPECT_EQ(sim.FT_OpenEx(n.serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &h), n.status) << n.serial;
  }
  EXPECT_EQ(sim.FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &h), FT_INVALID_PARAMETER);
  serial = "A1B2";
  EXPECT_EQ(sim.FT_OpenEx(serial.data(), 4, &h), FT_INVALID_PARAMETER);
}

TEST_F(SimDriver, OpenSucceedsOnlyForAnAttachedIndex) {
  env.setMeters(2);
  for (int index : {-1, 2, 64}) {
    FT_HANDLE h = nullptr;
    EXPECT_EQ(sim.FT_Open(index, &h), FT_DEVICE_NOT_FOUND) << index;
    EXPECT_EQ(h, nullptr) << index;
  }
  FT_HANDLE first = sim.open(0);
  FT_HANDLE second = sim.open(1);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(sim.FT_Open(0, nullptr), FT_INVALID_PARAMETER);
}

// Unknown and closed handles are refused by every per-device call, without a crash.
TEST_F(SimDriver, UnknownAndClosedHandlesAreInvalid) {
  FT_HANDLE closed = sim.open(0);
  ASSERT_EQ(sim.FT_Close(closed), FT_OK);
  std::uint32_t n = 0;
  char buffer[16] = "SAN-0001";
  const std::vector<std::function<FT_STATUS(FT_HANDLE)>> calls = {
      [&](FT_HANDLE h) { return sim.FT_Close(h); },
      [&](FT_HANDLE h) { return sim.FT_Read(h, buffer, 4, &n); },
      [&](FT_HANDLE h) { return sim.FT_Write(h, buffer, 8, &n); },
      [&](FT_HANDLE h) { return sim.FT_ResetDevice(h); },
      [&](FT_HANDLE h) { return sim.FT_Purge(h, 1); },
      [&](FT_HANDLE h) { return sim.FT_SetTimeouts(h, 10000, 10000); },
      [&](FT_HANDLE h) { return sim.FT_GetQueueStatus(h, &n); },
      [&](FT_HANDLE h) { return sim.FT_SetBaudRate(h, 57600); },
      [&](FT_HANDLE h) { return sim.FT_SetDataCharacteristics(h, 8, 0, 0); },
      [&](FT_HANDLE h) { return sim.FT_ClrRts(h); },
      [&](FT_HANDLE h) { return sim.FT_ClrDtr(h); },
      [&](FT_HANDLE h) { return sim.FT_SetFlowControl(h, 0, 0, 0); },
  };
  for (FT_HANDLE h : {FT_HANDLE(nullptr), reinterpret_cast<FT_HANDLE>(0x1234), closed}) {
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](h), FT_INVALID_HANDLE) << "call " << i;
  }
}

TEST_F(SimDriver, AnswersOnlyTheExactRequestWithTheLogBytes) {
  env.setLog(kTwoRecords);
  FT_HANDLE h = sim.open(0);
  EXPECT_EQ(sim.waiting(h), 0u);
  for (const char* other : {"SAN-0002", "SAN-000", "SAN-00011", "san-0001"}) {
    EXPECT_EQ(sim.request(h, other), FT_OK) << other;
    EXPECT_EQ(sim.waiting(h), 0u) << other;
  }
  std::uint32_t written = 0;
  char request[] = "SAN-0001";
  ASSERT_EQ(sim.FT_Write(h, request, 8, &written), FT_OK);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(sim.waiting(h), sizeof kTwoRecords - 1);
  // A read takes the smaller of what is asked and what is waiting.
  EXPECT_EQ(sim.read(h, 5), "HDR,2");
  EXPECT_EQ(sim.read(h, 1600), std::string(kTwoRecords + 5));
  EXPECT_EQ(sim.waiting(h), 0u);
  FT_STATUS status = 1;
  EXPECT_EQ(sim.read(h, 1600, &status), "");
  EXPECT_EQ(status, FT_OK);
  // A new request starts the answer again.
  ASSERT_EQ(sim.request(h), FT_OK);
  EXPECT_EQ(sim.readAll(h), std::string(kTwoRecords));
}

TEST_F(SimDriver, ReceivePurgeDropsWhatIsWaiting) {
  env.setLog(kTwoRecords);
  FT_HANDLE h = sim.open(0);
  ASSERT_EQ(sim.request(h), FT_OK);
  EXPECT_EQ(sim.FT_Purge(h, FT_PURGE_TX), FT_OK);
  EXPECT_EQ(sim.waiting(h), sizeof kTwoRecords - 1);
  EXPECT_EQ(sim.FT_Purge(h, FT_PURGE_RX), FT_OK);
  EXPECT_EQ(sim.waiting(h), 0u);
  EXPECT_EQ(sim.read(h, 1600), "");
}

TEST_F(SimDriver, ANeverQuietMeterKeepsSendingAfterItsLog) {
  env.setLog(kTwoRecords);
  for (const std::string tail : {"450,235,456,\r\n", "4502354567"}) {
    env.set("TAMBERLIN_SIM_NEVER_QUIET", tail.size() == 10 ? "noeol" : "records");
    FT_HANDLE h = sim.open(0);
    ASSERT_EQ(sim.request(h), FT_OK);
    std::string got;
    for (int i = 0; i < 2000; ++i) {
      ASSERT_GT(sim.waiting(h), 0u) << i;
      got += sim.read(h, 1600);
    }
    ASSERT_EQ(got.size(), 2000u * 1600u);
    EXPECT_EQ(got.substr(0, sizeof kTwoRecords - 1), kTwoRecords);
    const std::string after = got.substr(sizeof kTwoRecords - 1);
    for (std::size_t at = 0; at + tail.size() <= after.size(); at += after.size() / 7 / tail.size() * tail.size())
      EXPECT_EQ(after.substr(at, tail.size()), tail) << at;
    EXPECT_EQ(sim.FT_Close(h), FT_OK);
  }
}

TEST_F(SimDriver, DeviceIsLostAfterTheGivenNumberOfBytes) {
  env.setLog(kTwoRecords);
  env.setLoseAfter(10);
  FT_HANDLE h = sim.open(0);
  ASSERT_EQ(sim.request(h), FT_OK);
  EXPECT_EQ(sim.read(h, 4), "HDR,");
  EXPECT_EQ(sim.read(h, 1600), std::string(kTwoRecords + 4, 6));
  std::uint32_t n = 0;
  EXPECT_NE(sim.FT_GetQueueStatus(h, &n), FT_OK);
  FT_STATUS status = FT_OK;
  sim.read(h, 1600, &status);
  EXPECT_NE(status, FT_OK);
  // Plugged in again: a new open is a fresh device.
  FT_HANDLE again = sim.open(0);
  EXPECT_EQ(sim.waiting(again), 0u);
}

std::vector<std::vector<int>> Records(const std::string& log, std::string& header) {
  std::vector<std::vector<int>> records;
  std::istringstream in(log);
  std::string line;
  std::getline(in, header);
  while (std::getline(in, line)) {
    EXPECT_EQ(line.back(), '\r');
    std::vector<int> fields;
    std::istringstream f(line);
    std::string field;
    while (std::getline(f, field, ','))
      if (field != "\r") fields.push_back(std::stoi(field));
    records.push_back(fields);
  }
  return records;
}

TEST_F(SimDriver, GeneratedDayIsARealisticIndoorLog) {
  FT_HANDLE h = sim.open(0);
  ASSERT_EQ(sim.request(h), FT_OK);
  std::string header;
  const auto records = Records(sim.readAll(h), header);
  EXPECT_EQ(header, "TAMB-SIM,2880\r");
  ASSERT_EQ(records.size(), 2880u);
  int co2Min = 99999, co2Max = 0;
  for (const auto& r : records) {
    ASSERT_EQ(r.size(), 3u);
    EXPECT_GE(r[0], 400);
    EXPECT_LE(r[0], 1500);
    EXPECT_GE(r[1], 190);
    EXPECT_LE(r[1], 240);
    EXPECT_GE(r[2], 350);
    EXPECT_LE(r[2], 600);
    co2Min = std::min(co2Min, r[0]);
    co2Max = std::max(co2Max, r[0]);
  }
  // Occupancy shows: fresh air while empty, a clear peak while people are in.
  EXPECT_LT(co2Min, 550);
  EXPECT_GT(co2Max, 1000);
}

TEST_F(SimDriver, GeneratedLogTakesItsHeaderAndLengthAndDiffersPerMeter) {
  env.setMeters(2);
  env.setHeader("LAB-7");
  env.setRecords(3);
  FT_HANDLE a = sim.open(0), b = sim.open(1);
  ASSERT_EQ(sim.request(a), FT_OK);
  ASSERT_EQ(sim.request(b), FT_OK);
  const std::string logA = sim.readAll(a), logB = sim.readAll(b);
  std::string header;
  EXPECT_EQ(Records(logA, header).size(), 3u);
  EXPECT_EQ(header, "LAB-7,3\r");
  EXPECT_NE(logA, logB);
}

// At line pace an answer of about 1.6 MB takes minutes to arrive, so right after the
// request only a small part of it is waiting.
TEST_F(SimDriver, LinePaceDoesNotDeliverEverythingAtOnce) {
  env.setPace("line");
  env.setRecords(100000);
  FT_HANDLE h = sim.open(0);
  ASSERT_EQ(sim.request(h), FT_OK);
  EXPECT_LT(sim.waiting(h), 1000000u);
}

TEST_F(SimDriver, TraceHasOneLinePerCallWithItsArguments) {
  env.setLog(kTwoRecords);
  env.clearTrace();
  std::uint32_t n = 0;
  sim.FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY);
  FT_HANDLE h = sim.open(0);
  sim.FT_SetFlowControl(h, 0, 0, 0);
  sim.FT_SetBaudRate(h, 57600);
  sim.FT_SetDataCharacteristics(h, 8, 0, 0);
  sim.FT_Purge(h, 1);
  sim.FT_SetTimeouts(h, 10000, 10000);
  sim.request(h);
  sim.request(h, "A\nB");
  sim.FT_GetQueueStatus(h, &n);
  sim.read(h, 1600);
  sim.FT_Close(h);
  EXPECT_EQ(env.trace(),
            (Texts{"FT_ListDevices ptr null 2147483648", "FT_Open 0", "FT_SetFlowControl 0 0 0", "FT_SetBaudRate 57600",
                   "FT_SetDataCharacteristics 8 0 0", "FT_Purge 1", "FT_SetTimeouts 10000 10000", "FT_Write 8 SAN-0001",
                   "FT_Write 3 A\\x0AB", "FT_GetQueueStatus ptr", "FT_Read ptr 1600 ptr", "FT_Close"}));
}

}  // namespace
