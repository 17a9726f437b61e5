// The run-time binding of the D2XX library and the guarded calls, on a dialog without
// a window, against no library, the simulated driver and its variants that each lack
// one entry point.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/app.h"
#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

using Texts = std::vector<std::string>;

const char* const kLookupOrder[] = {
    "FT_Write",
    "FT_Read",
    "FT_Open",
    "FT_OpenEx",
    "FT_ListDevices",
    "FT_Close",
    "FT_ResetDevice",
    "FT_Purge",
    "FT_SetTimeouts",
    "FT_GetQueueStatus",
    "FT_SetDataCharacteristics",
    "FT_SetBaudRate",
    "FT_ClrRts",
    "FT_ClrDtr",
    "FT_SetFlowControl",
};

// Whether the member of the named entry is bound.
bool IsBound(const CLoggerDlg& dlg, const std::string& name) {
#define TAMBERLIN_TEST_BOUND(op, params) \
  if (name == #op) return dlg.m_p##op != nullptr;
  TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_TEST_BOUND)
#undef TAMBERLIN_TEST_BOUND
  ADD_FAILURE() << "no such entry " << name;
  return false;
}

struct GuardedCase {
  const char* missingText;
  std::function<FT_STATUS(CLoggerDlg&)> call;
  const char* traceLine;  // what the simulator records when the entry is there
};

std::uint32_t g_count = 0;
char g_buffer[16] = "SAN-0001";

const std::vector<GuardedCase>& GuardedCases() {
  static const std::vector<GuardedCase> cases = {
      {"FT_ListDevices is not valid!",
       [](CLoggerDlg& d) { return d.ftListDevices(&g_count, nullptr, FT_LIST_NUMBER_ONLY); },
       "FT_ListDevices ptr null 2147483648"},
      {"FT_Open is not valid!", [](CLoggerDlg& d) { return d.ftOpen(0); }, "FT_Open 0"},
      {"FT_Close is not valid!", [](CLoggerDlg& d) { return d.ftClose(); }, "FT_Close"},
      {"FT_ResetDevice is not valid!", [](CLoggerDlg& d) { return d.ftResetDevice(); }, "FT_ResetDevice"},
      {"FT_Purge is not valid!", [](CLoggerDlg& d) { return d.ftPurge(1); }, "FT_Purge 1"},
      {"FT_SetTimeouts is not valid!", [](CLoggerDlg& d) { return d.ftSetTimeouts(10000, 9000); },
       "FT_SetTimeouts 10000 9000"},
      {"FT_SetFlowControl is not valid!", [](CLoggerDlg& d) { return d.ftSetFlowControl(0x0100, 17, 19); },
       "FT_SetFlowControl 256 17 19"},
      {"not valid!", [](CLoggerDlg& d) { return d.ftSetBaudRate(57600); }, "FT_SetBaudRate 57600"},
      {"FT_SetDataCharacteristics is not valid!", [](CLoggerDlg& d) { return d.ftSetDataCharacteristics(8, 0, 0); },
       "FT_SetDataCharacteristics 8 0 0"},
      {"FT_GetQueueStatus is not valid!", [](CLoggerDlg& d) { return d.ftGetQueueStatus(&g_count); },
       "FT_GetQueueStatus ptr"},
      {"FT_Read is not valid!", [](CLoggerDlg& d) { return d.ftRead(g_buffer, 4, &g_count); }, "FT_Read ptr 4 ptr"},
      {"FT_Write is not valid!", [](CLoggerDlg& d) { return d.ftWrite(g_buffer, 8, &g_count); }, "FT_Write 8 SAN-0001"},
  };
  return cases;
}

class Binding : public ::testing::Test {
 protected:
  ScopedConfigHome config;
  ScopedSimEnv sim;
  std::unique_ptr<CLoggerDlg> dlg = std::make_unique<CLoggerDlg>();
};

TEST_F(Binding, NoLibraryReportsTheLoadOnceAndEveryCallByItsOwnText) {
  sim.useNoDriver();
  MessageBoxRecorder boxes;
  dlg->LoadDriver();
  ASSERT_EQ(boxes.texts(), Texts{"Error: Can't Load ft8u245.dll"});
  EXPECT_EQ(boxes.calls[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(boxes.calls[0].caption, CString(AfxGetAppName()));
  EXPECT_EQ(dlg->m_hDriver, nullptr);
  for (const char* name : kLookupOrder) EXPECT_FALSE(IsBound(*dlg, name)) << name;

  for (const GuardedCase& c : GuardedCases()) {
    boxes.calls.clear();
    EXPECT_EQ(c.call(*dlg), 1u) << c.missingText;
    EXPECT_EQ(boxes.texts(), Texts{c.missingText});
    // Reported again at the next call.
    EXPECT_EQ(c.call(*dlg), 1u) << c.missingText;
    EXPECT_EQ(boxes.calls.size(), 2u) << c.missingText;
  }
  EXPECT_TRUE(sim.trace().empty());
}

TEST_F(Binding, FullLibraryBindsSilentlyAndPassesArgumentsAndStatusThrough) {
  MessageBoxRecorder boxes;
  dlg->LoadDriver();
  EXPECT_TRUE(boxes.calls.empty());
  ASSERT_NE(dlg->m_hDriver, nullptr);
  for (const char* name : kLookupOrder) EXPECT_TRUE(IsBound(*dlg, name)) << name;

  // Each call reaches the driver with its own arguments.
  for (const GuardedCase& c : GuardedCases()) {
    sim.clearTrace();
    c.call(*dlg);
    EXPECT_EQ(sim.trace(), Texts{c.traceLine});
  }
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(Binding, OpenStoresTheHandleThatLaterCallsPassAndCloseKeepsIt) {
  sim.setMeters(2);
  dlg->LoadDriver();
  // The driver's own refusal comes back unchanged (not the guard's 1).
  EXPECT_EQ(dlg->ftOpen(2), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(dlg->m_ftHandle, nullptr);
  ASSERT_EQ(dlg->ftOpen(1), FT_OK);
  const FT_HANDLE opened = dlg->m_ftHandle;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(dlg->ftPurge(1), FT_OK);
  EXPECT_EQ(dlg->ftClose(), FT_OK);
  EXPECT_EQ(dlg->m_ftHandle, opened);
  // The old handle is still passed, and the driver refuses it.
  EXPECT_EQ(dlg->ftPurge(1), FT_INVALID_HANDLE);
}

// Each variant lacks one entry point: binding stops there with its message, the
// entries looked up before it stay bound, it and all after it stay null, and the
// library stays loaded.
TEST_F(Binding, MissingEntryStopsTheLookupAtThatName) {
  for (std::size_t missing = 0; missing < std::size(kLookupOrder); ++missing) {
    const std::string name = kLookupOrder[missing];
    SCOPED_TRACE(name);
    sim.useDriverWithout(name);
    auto fresh = std::make_unique<CLoggerDlg>();
    MessageBoxRecorder boxes;
    fresh->LoadDriver();
    EXPECT_EQ(boxes.texts(), Texts{"Error: Can't Find " + name});
    EXPECT_NE(fresh->m_hDriver, nullptr);
    for (std::size_t i = 0; i < std::size(kLookupOrder); ++i)
      EXPECT_EQ(IsBound(*fresh, kLookupOrder[i]), i < missing) << kLookupOrder[i];
    FreeLibrary(fresh->m_hDriver);
  }
}

// A tick that re-enters through an open report's message loop must not stack a
// second report; once the report is closed, the next call reports again.
TEST_F(Binding, NoSecondReportWhileOneIsOpen) {
  sim.useNoDriver();
  {
    MessageBoxRecorder quiet;
    dlg->LoadDriver();
  }
  std::vector<std::string> texts;
  FT_STATUS nestedStatus = 0;
  AfxTestSetMessageBoxHandler([&](const AfxMessageBoxCall& call) {
    texts.push_back(call.text.str());
    if (texts.size() == 1) {
      std::uint32_t count = 0;
      nestedStatus = dlg->ftListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
      std::uint32_t waiting = 0;
      dlg->ftGetQueueStatus(&waiting);
    }
    return IDOK;
  });
  EXPECT_EQ(dlg->ftListDevices(&g_count, nullptr, FT_LIST_NUMBER_ONLY), 1u);
  EXPECT_EQ(nestedStatus, 1u);
  EXPECT_EQ(texts, Texts{"FT_ListDevices is not valid!"});
  EXPECT_FALSE(dlg->m_driverReportOpen);
  EXPECT_EQ(dlg->ftGetQueueStatus(&g_count), 1u);
  EXPECT_EQ(texts, (Texts{"FT_ListDevices is not valid!", "FT_GetQueueStatus is not valid!"}));
  AfxTestSetMessageBoxHandler({});
}

// Connect on a dialog without a window: which messages a partial binding shows, in
// order, and whether the meter gets connected.
struct ConnectCase {
  const char* without;  // nullptr: no library at all
  const char* loadText;
  Texts connectTexts;
  bool connects;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << (c.without ? c.without : "no library"); }

class ConnectWithPartialBinding : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectWithPartialBinding, ShowsTheMissingEntriesInCallOrder) {
  const ConnectCase& c = GetParam();
  ScopedConfigHome config;
  ScopedSimEnv sim;
  if (c.without)
    sim.useDriverWithout(c.without);
  else
    sim.useNoDriver();
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->m_deviceText = "Meter COM1";
  MessageBoxRecorder boxes;
  dlg->LoadDriver();
  EXPECT_EQ(boxes.texts(), Texts{c.loadText});
  boxes.calls.clear();
  g_connected = 0;
  dlg->OnConnect();
  EXPECT_EQ(boxes.texts(), c.connectTexts);
  EXPECT_EQ(g_connected, c.connects ? 1 : 0);
  if (c.without && std::string(c.without) == "FT_Read") {
    EXPECT_NE(dlg->m_pFT_Write, nullptr);
  }
  if (c.without && std::string(c.without) == "FT_ClrDtr") {
    EXPECT_EQ(dlg->m_pFT_SetFlowControl, nullptr);
  }
}

const Texts kEverythingMissing = {"FT_Close is not valid!",
                                  "FT_Open is not valid!",
                                  "FT_SetFlowControl is not valid!",
                                  "not valid!",
                                  "FT_SetDataCharacteristics is not valid!",
                                  "FT_SetTimeouts is not valid!"};

INSTANTIATE_TEST_SUITE_P(
    Variants, ConnectWithPartialBinding,
    ::testing::Values(
        ConnectCase{nullptr, "Error: Can't Load ft8u245.dll", kEverythingMissing, false},
        ConnectCase{"FT_Read", "Error: Can't Find FT_Read", kEverythingMissing, false},
        ConnectCase{
            "FT_SetFlowControl", "Error: Can't Find FT_SetFlowControl", {"FT_SetFlowControl is not valid!"}, true},
        ConnectCase{"FT_ClrDtr", "Error: Can't Find FT_ClrDtr", {"FT_SetFlowControl is not valid!"}, true}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) {
      return std::string(info.param.without ? info.param.without : "NoLibrary");
    });

}  // namespace
