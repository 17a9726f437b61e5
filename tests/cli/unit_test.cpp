// --unit c|f on every command that shows a temperature (export, stats, plot), Celsius
// by default, with the flags of earlier releases (--celsius, --fahrenheit) kept as
// aliases that the help leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

struct UnitCase {
  const char* name;
  std::vector<std::string> flags;
  bool fahrenheit;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class Unit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Unit, EveryCommandShowsTheUnitAsked) {
  const UnitCase& c = GetParam();
  ScopedTempDir dir;
  // 20.0 °C is 68.0 °F, -5.5 °C is 22.1 °F.
  WriteFileBytes(dir.file("log.txt"), SavedFile({"600,200,450,", "610,-55,460,"}, 12, 0, 0));
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    return RunTool(dir.path(), args, false);
  };

  const ToolRun exported = run({"export", "log.txt"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const std::string unit = c.fahrenheit ? "\xC2\xB0"
                                          "F"
                                        : "\xC2\xB0"
                                          "C";
  EXPECT_NE(exported.out.find(",temperature (" + unit + "),"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find(c.fahrenheit ? ",600,68.0,45.0\r\n" : ",600,20.0,45.0\r\n"), std::string::npos);
  EXPECT_NE(exported.out.find(c.fahrenheit ? ",610,22.1,46.0\r\n" : ",610,-5.5,46.0\r\n"), std::string::npos);

  const ToolRun stats = run({"stats", "log.txt"});
  ASSERT_EQ(stats.code, 0) << stats.err;
  EXPECT_NE(stats.out.find("temperature (" + unit + "): minimum " + (c.fahrenheit ? "22.1" : "-5.5")),
            std::string::npos)
      << stats.out;
  EXPECT_NE(stats.out.find(std::string("maximum ") + (c.fahrenheit ? "68.0" : "20.0")), std::string::npos);

  // The picture is the one --unit gives for that unit, and the two units differ.
  ASSERT_EQ(RunTool(dir.path(), {"plot", "log.txt", "-o", "c.png", "--unit", "c"}, false).code, 0);
  ASSERT_EQ(RunTool(dir.path(), {"plot", "log.txt", "-o", "f.png", "--unit", "f"}, false).code, 0);
  const ToolRun plotted = run({"plot", "log.txt", "-o", "page.png"});
  ASSERT_EQ(plotted.code, 0) << plotted.err;
  EXPECT_NE(ReadFileBytes(dir.file("c.png")), ReadFileBytes(dir.file("f.png")));
  EXPECT_EQ(ReadFileBytes(dir.file("page.png")), ReadFileBytes(dir.file(c.fahrenheit ? "f.png" : "c.png")));
}

INSTANTIATE_TEST_SUITE_P(Spellings, Unit,
                         ::testing::Values(UnitCase{"Default", {}, false}, UnitCase{"UnitC", {"--unit", "c"}, false},
                                           UnitCase{"UnitF", {"--unit", "f"}, true},
                                           UnitCase{"UnitCapitalF", {"--unit", "F"}, true},
                                           UnitCase{"OldCelsius", {"--celsius"}, false},
                                           UnitCase{"OldFahrenheit", {"--fahrenheit"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnitHelp, NamesUnitAndNotTheOldFlags) {
  ScopedTempDir dir;
  for (const char* command : {"export", "stats", "plot"}) {
    const ToolRun run = RunTool(dir.path(), {command, "--help"}, false);
    ASSERT_EQ(run.code, 0) << command;
    EXPECT_NE(run.out.find("--unit"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("--celsius"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("--fahrenheit"), std::string::npos) << run.out;
  }
}

}  // namespace
