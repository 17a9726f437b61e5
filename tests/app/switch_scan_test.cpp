// The registration switch scan over raw command lines.
#include <gtest/gtest.h>

#include <ostream>

#include "app/logger_app.h"

namespace {

struct SwitchCase {
  const char* name;
  const char* commandLine;
  int expected;  // 1 RegServer, -1 UnregServer, 0 none
};

const SwitchCase kCases[] = {
    {"RegServerAfterSlash", "/usr/bin/tamberlin /RegServer", 1},
    {"RegServerAfterDashLowerCase", "/usr/bin/tamberlin -regserver", 1},
    {"UnregServerAfterDashLowerCase", "/usr/bin/tamberlin -unregserver", -1},
    {"UnregServerUpperCase", "/usr/bin/tamberlin /UNREGSERVER", -1},
    {"TrailingBlankHidesSwitch", "/usr/bin/tamberlin /RegServer ", 0},
    {"TrailingTabHidesSwitch", "/usr/bin/tamberlin /RegServer\t", 0},
    {"DashInPathDoesNotHideSwitch", "/opt/air-tools/tamberlin /RegServer", 1},
    {"DashInPathWithoutSwitch", "/opt/air-tools/tamberlin", 0},
    {"TextAroundSwitchHidesIt", "/usr/bin/tamberlin x/RegServerx", 0},
    {"TextBeforeSlashStillCounts", "/usr/bin/tamberlin x/RegServer", 1},
    {"TruncatedSwitch", "/usr/bin/tamberlin /Reg", 0},
    {"TruncatedUnregSwitch", "/usr/bin/tamberlin /Unreg", 0},
    {"SwitchFollowedByAnotherArgument", "/usr/bin/tamberlin /RegServer /Embedding", 0},
    {"LaterArgumentIsTheSwitch", "/usr/bin/tamberlin /Embedding /UnregServer", -1},
    {"DoubleDashScansOn", "/usr/bin/tamberlin --RegServer", 1},
    {"NoSwitchCharacter", "/usr/bin/tamberlin RegServer", 0},
    {"WholeLineIsSwitch", "-RegServer", 1},
    {"LoneSlashAtEnd", "/usr/bin/tamberlin /", 0},
    {"EmptyLine", "", 0},
    {"PathOnly", "/usr/bin/tamberlin", 0},
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.commandLine << '"'; }

class SwitchScan : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchScan, FindsOnlyASwitchThatEndsTheLine) {
  EXPECT_EQ(FindRegistrationSwitch(GetParam().commandLine), GetParam().expected) << GetParam().commandLine;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SwitchScan, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST(SwitchScanNull, NullCommandLineHasNoSwitch) { EXPECT_EQ(FindRegistrationSwitch(nullptr), 0); }

}  // namespace
