// CTime: local time fields, strftime formatting, and the seam that fixes "now".
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/testing/testing.h"

namespace {

// Runs the test in a fixed time zone so the local fields are known.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) {
      m_oldTz = tz;
      m_hadTz = true;
    }
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    AfxTestSetCurrentTime(std::nullopt);
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_oldTz;
  bool m_hadTz = false;
};

TEST_F(Clock, FieldsAndFormatFollowLocalTime) {
  const CTime t(std::time_t{1700000000});  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(t.GetYear(), 2023);
  EXPECT_EQ(t.GetMonth(), 11);
  EXPECT_EQ(t.GetDay(), 14);
  EXPECT_EQ(t.GetHour(), 22);
  EXPECT_EQ(t.GetMinute(), 13);
  EXPECT_EQ(t.GetSecond(), 20);
  EXPECT_EQ(t.Format("%H:%M:%S"), "22:13:20");
  EXPECT_EQ(t.Format(""), "");
  const std::string wide(500, 'x');
  EXPECT_EQ(t.Format((wide + "%Y").c_str()).str(), wide + "2023");  // longer than a first guess
}

TEST_F(Clock, TheSeamFixesNowUntilCleared) {
  AfxTestSetCurrentTime(std::time_t{86399});
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 86399);
  EXPECT_EQ(CTime::GetCurrentTime().Format("%H:%M:%S"), "23:59:59");
  AfxTestSetCurrentTime(std::nullopt);
  const std::time_t before = std::time(nullptr);
  const std::time_t now = CTime::GetCurrentTime().GetTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

}  // namespace
