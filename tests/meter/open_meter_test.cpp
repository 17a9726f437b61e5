// OpenMeter on a dialog without a window: which device index a device text opens, and
// which texts are refused before the driver is asked.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/seams.h"
#include "tests/support/sim_env.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

using Texts = std::vector<std::string>;

// The calls OpenMeter makes right after FT_Open, in this order, whether or not the open succeeded.
const Texts kSerialSettings = {"FT_SetFlowControl 0 0 0", "FT_SetBaudRate 57600", "FT_SetDataCharacteristics 8 0 0"};
const char kRefusal[] = "Please select a meter in the Meter Select list";

// The name becomes part of the generated test name, so it has to be unique and made of letters,
// digits or underscores.
struct DeviceTextCase {
  const char* name;
  const char* text;
  int openedIndex;  // -1: refused with the message, no driver call at all
};

void PrintTo(const DeviceTextCase& c, std::ostream* os) { *os << c.name; }

class OpenMeterText : public ::testing::TestWithParam<DeviceTextCase> {};

TEST_P(OpenMeterText, OpensTheIndexAfterComOrRefuses) {
  const DeviceTextCase& c = GetParam();
  ScopedConfigHome config;
  ScopedSimEnv sim;
  // As many meters as the highest number accepted, so index 64 exists in the simulator and "Meter
  // COM65" can succeed.
  sim.setMeters(65);
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->LoadDriver();
  sim.clearTrace();
  dlg->m_deviceText = c.text;
  MessageBoxRecorder boxes;

  const FT_STATUS status = dlg->OpenMeter();

  if (c.openedIndex < 0) {
    // D2XX uses 3 for FT_DEVICE_NOT_OPENED as well, so the status alone proves nothing; the empty
    // trace shows that the driver was not asked.
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(boxes.texts(), Texts{kRefusal});
    EXPECT_TRUE(sim.trace().empty());
  } else {
    EXPECT_EQ(status, FT_OK);
    EXPECT_TRUE(boxes.calls.empty());
    // The trace must hold the open and the settings and nothing more, so OpenMeter itself does no
    // reset, purge or timeout call.
    Texts expected = {"FT_Open " + std::to_string(c.openedIndex)};
    expected.insert(expected.end(), kSerialSettings.begin(), kSerialSettings.end());
    EXPECT_EQ(sim.trace(), expected);
  }
  // The text itself is never changed by the cut.
  EXPECT_EQ(dlg->m_deviceText, CString(c.text));
}

// The number after the first "COM", or at the start of the whole text if there is none, must lie
// in 1 to 65, and the index is one less. "xCOM3COM9" reads 3 and opens 2; "3 meter(s) attached:"
// has no COM, reads 3 and opens 2 as well. "Meter com2" is read whole, starts with a letter and
// gives no number.
INSTANTIATE_TEST_SUITE_P(
    Texts, OpenMeterText,
    ::testing::Values(
        DeviceTextCase{"SecondMeterLine", "Meter COM2", 1}, DeviceTextCase{"FirstMeterLine", "Meter COM1", 0},
        DeviceTextCase{"LastOpenableMeter", "Meter COM65", 64}, DeviceTextCase{"BeyondTheLastMeter", "Meter COM66", -1},
        DeviceTextCase{"MeterZero", "Meter COM0", -1}, DeviceTextCase{"NegativeNumber", "Meter COM-3", -1},
        DeviceTextCase{"EmptyText", "", -1}, DeviceTextCase{"NothingAfterCom", "Meter COM", -1},
        DeviceTextCase{"BlanksAfterComSkipped", "COM  7 ", 6}, DeviceTextCase{"OnlyTheFirstComCounts", "xCOM3COM9", 2},
        DeviceTextCase{"SaturatedNumberDoesNotWrap", "Meter COM99999999999", -1},
        DeviceTextCase{"TypedNumberWithoutComReadWhole", "4", 3},
        DeviceTextCase{"CountLineWithoutComReadWhole", "3 meter(s) attached:", 2},
        DeviceTextCase{"WordsWithoutComRefused", "kitchen meter", -1},
        DeviceTextCase{"LowerCaseComIsNotCom", "Meter com2", -1}),
    [](const ::testing::TestParamInfo<DeviceTextCase>& info) { return std::string(info.param.name); });

TEST(OpenMeter, PromptIsRefusedWithoutMessageOrDriverCall) {
  ScopedConfigHome config;
  ScopedSimEnv sim;
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->LoadDriver();
  sim.clearTrace();
  // The second text has extra characters on both sides of the phrase, so the prompt is recognised
  // inside a longer text too.
  for (const char* text : {kDevicePrompt, "xx Enter device Description yy"}) {
    dlg->m_deviceText = text;
    // A new recorder for each text, so a box shown for the first cannot be counted against the
    // second.
    MessageBoxRecorder boxes;
    EXPECT_EQ(dlg->OpenMeter(), 3u) << text;
    EXPECT_TRUE(boxes.calls.empty()) << text;
  }
  EXPECT_TRUE(sim.trace().empty());
}

// A failed open is returned as it is, and the serial settings still go out.
TEST(OpenMeter, FailedOpenReturnsTheDriverStatusAfterTheSettings) {
  ScopedConfigHome config;
  ScopedSimEnv sim;
  sim.setMeters(1);
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->LoadDriver();
  sim.clearTrace();
  // The number 2 passes the text check, but with one meter only index 0 exists, so the refusal
  // comes from the driver.
  dlg->m_deviceText = "Meter COM2";
  MessageBoxRecorder boxes;
  // The status is that of the open; the results of the settings calls that follow do not replace
  // it.
  EXPECT_EQ(dlg->OpenMeter(), FT_DEVICE_NOT_FOUND);
  EXPECT_TRUE(boxes.calls.empty());
  Texts expected = {"FT_Open 1"};
  expected.insert(expected.end(), kSerialSettings.begin(), kSerialSettings.end());
  EXPECT_EQ(sim.trace(), expected);
}

}  // namespace
