// export --format openmetrics read by Debian's promtool: its back-fill turns the file
// into blocks without an error, holding every record's three samples from the first
// record's instant on.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/servers.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

TEST(Promtool, BackFillsEveryRecordsThreeSamples) {
  const std::string promtool = FindProgram("promtool");
  REQUIRE_PROGRAM(promtool, "promtool", "prometheus");
  ScopedEnv tz("TZ", "UTC0");
  tzset();
  ScopedTempDir dir;
  // 601 records (five hours, so several two-hour blocks) received at 14:05:09.
  WriteFileBytes(dir.file("log.txt"), SavedFile(CountingRecords(601), 14, 5, 9));
  const ToolRun run = RunTool(dir.path(), {"export", "log.txt", "--format", "openmetrics", "--date", "2026-12-18",
                                           "--meter", "Room \"204\", east", "-o", "air.om"});
  ASSERT_EQ(run.code, 0) << run.err;

  std::string output;
  ASSERT_EQ(
      RunProgram({promtool, "tsdb", "create-blocks-from", "openmetrics", dir.file("air.om"), dir.file("tsdb")}, output),
      0)
      << output;
  ASSERT_EQ(RunProgram({promtool, "tsdb", "list", dir.file("tsdb")}, output), 0) << output;
  // BLOCK ULID, MIN TIME, MAX TIME, DURATION, NUM SAMPLES, NUM CHUNKS, NUM SERIES, SIZE
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  ASSERT_NE(line.find("NUM SAMPLES"), std::string::npos) << output;
  long long samples = 0, blocks = 0, first = -1;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string ulid, duration;
    long long minTime = 0, maxTime = 0, count = 0, chunks = 0, series = 0;
    if (!(fields >> ulid >> minTime >> maxTime >> duration >> count >> chunks >> series)) continue;
    ++blocks;
    samples += count;
    EXPECT_EQ(series, 3) << line;
    if (first < 0 || minTime < first) first = minTime;
  }
  EXPECT_GE(blocks, 3) << output;
  EXPECT_EQ(samples, 601 * 3) << output;
  // The first record: 600 periods before 2026-12-18T14:05:09Z, in milliseconds.
  EXPECT_EQ(first, (1797602709LL - 600 * 30) * 1000) << output;
  tzset();
}

}  // namespace
