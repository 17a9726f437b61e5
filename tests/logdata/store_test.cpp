// The sample store's rules as tables: numbers, fields, record decoding, the
// temperature conversion, the time base and the line rule.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "ui/logger_dlg.h"

namespace {

struct FahrenheitCase {
  int celsius10;
  int fahrenheit10;
};

void PrintTo(const FahrenheitCase& c, std::ostream* os) { *os << c.celsius10; }

class Fahrenheit : public ::testing::TestWithParam<FahrenheitCase> {};

TEST_P(Fahrenheit, TruncatesTowardZero) {
  EXPECT_EQ(CLoggerDlg::toFahrenheit10(GetParam().celsius10), GetParam().fahrenheit10)
      << "celsius10 " << GetParam().celsius10;
}

INSTANTIATE_TEST_SUITE_P(Table, Fahrenheit,
                         ::testing::Values(FahrenheitCase{235, 743}, FahrenheitCase{1, 321}, FahrenheitCase{-1, 318},
                                           FahrenheitCase{-5, 311}, FahrenheitCase{-178, 0},  // -0.4 gives 0
                                           FahrenheitCase{-179, -2}, FahrenheitCase{-200, -40}, FahrenheitCase{0, 320},
                                           // the last value that fits, and the first that does not: a heat
                                           // past the range stays the highest value, a cold the lowest
                                           FahrenheitCase{1193046293, 2147483647}, FahrenheitCase{1193046294, INT_MAX},
                                           FahrenheitCase{-1193046649, INT_MIN + 0},
                                           FahrenheitCase{-1193046650, INT_MIN}, FahrenheitCase{INT_MAX, INT_MAX},
                                           FahrenheitCase{INT_MIN, INT_MIN}));

// A temperature field far past the range reads as the largest number and is stored
// as the highest temperature, not the lowest.
TEST(Fahrenheit, AHugeTemperatureFieldIsStoredAsTheHighest) {
  auto dlg = std::make_unique<CLoggerDlg>();
  const CString line("450,9999999999,456,");
  dlg->decodeRecordLine(line, 0);
  EXPECT_EQ(dlg->m_tempF10[0], INT_MAX);
  dlg->decodeRecordLine(CString("450,-9999999999,456,"), 1);
  EXPECT_EQ(dlg->m_tempF10[1], INT_MIN);
}

// The conversion in whole numbers against the rule as written, in double, over
// every value a meter's field can hold and well beyond.
TEST(Fahrenheit, AgreesWithTheProductInDouble) {
  for (int c = -2000000; c <= 2000000; ++c) {
    const double f = static_cast<double>(c) * 1.8 + 320.0;
    ASSERT_EQ(CLoggerDlg::toFahrenheit10(c), static_cast<int>(f)) << "celsius10 " << c;
  }
}

struct NumberCase {
  const char* text;
  int value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, Reads) {
  EXPECT_EQ(CLoggerDlg::readNumber(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, NumberRule,
                         ::testing::Values(NumberCase{"450", 450}, NumberCase{"  +12x", 12}, NumberCase{"-7,", -7},
                                           NumberCase{" \t\n\v\f\r5", 5}, NumberCase{"", 0}, NumberCase{"abc", 0},
                                           NumberCase{"+-3", 0}, NumberCase{"- 3", 0}, NumberCase{"1 2", 1},
                                           NumberCase{"2147483647", INT_MAX}, NumberCase{"2147483648", INT_MAX},
                                           NumberCase{"-2147483648", INT_MIN}, NumberCase{"-2147483649", INT_MIN},
                                           NumberCase{"99999999999999999999999", INT_MAX},
                                           NumberCase{"-99999999999999999999999", INT_MIN}));

TEST(FieldRule, TakesTextBeforeTheCommaAndLeavesTheRestWithoutOne) {
  CString rest("a,bc,,d");
  EXPECT_EQ(CLoggerDlg::takeField(rest), "a");
  EXPECT_EQ(rest, "bc,,d");
  EXPECT_EQ(CLoggerDlg::takeField(rest), "bc");
  EXPECT_EQ(CLoggerDlg::takeField(rest), "");
  EXPECT_EQ(rest, "d");
  EXPECT_EQ(CLoggerDlg::takeField(rest), "");  // no comma: empty, nothing removed
  EXPECT_EQ(rest, "d");
}

struct RecordCase {
  std::string line;
  int co2, tempF10, rh10;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

class RecordDecoding : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordDecoding, StoresTheFirstThreeFields) {
  auto dlg = std::make_unique<CLoggerDlg>();
  const RecordCase& c = GetParam();
  dlg->m_co2[7] = dlg->m_tempF10[7] = dlg->m_rh10[7] = 99;
  dlg->decodeRecordLine(CString(c.line), 7);
  EXPECT_EQ(dlg->m_co2[7], c.co2);
  EXPECT_EQ(dlg->m_tempF10[7], c.tempF10);
  EXPECT_EQ(dlg->m_rh10[7], c.rh10);
  EXPECT_EQ(dlg->m_co2[6], 0);
  EXPECT_EQ(dlg->m_co2[8], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordDecoding,
    ::testing::Values(RecordCase{"450,235,456,", 450, 743, 456},
                      RecordCase{"450,235,456", 450, 743, 0},  // humidity needs a comma after it
                      RecordCase{"450", 450, 320, 0},          // CO2 is read without a comma
                      RecordCase{"450,235", 450, 320, 0},
                      RecordCase{"\n450,235,456,", 450, 743, 456},  // a data file's leading LF
                      RecordCase{"\n450,235,456,  D1 14:4:39", 450, 743, 456},
                      RecordCase{"450,235,456,77,88,", 450, 743, 456}, RecordCase{"450,,456,", 450, 320, 456},
                      RecordCase{"x,y,z,", 0, 320, 0}, RecordCase{"-5,-178,-1,", -5, 0, -1}, RecordCase{"", 0, 320, 0},
                      RecordCase{std::string("45\0"
                                             "9,235,456,",
                                             13),
                                 45, 743, 456},
                      // Nine digits and more, signs and blanks before a number.
                      RecordCase{"\n123456789,235,456,", 123456789, 743, 456},
                      RecordCase{"\n99999999999,235,456,", INT_MAX, 743, 456}, RecordCase{"+450,+235,-0,", 450, 743, 0},
                      RecordCase{"\n 450, 235,456,", 450, 743, 456}, RecordCase{"-,5,6,", 0, 329, 6}));

TEST(RecordDecoding, SlotsAtOrPastTheCapacityAreNeverWritten) {
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->m_timeBase.startHour = 5;
  for (std::uint32_t slot : {kSampleCapacity, kSampleCapacity + 1, 0xFFFFFFFFu})
    dlg->decodeRecordLine("450,235,456,", slot);
  EXPECT_EQ(dlg->m_co2[kSampleCapacity - 1], 0);
  EXPECT_EQ(dlg->m_tempF10[kSampleCapacity - 1], 0);
  EXPECT_EQ(dlg->m_rh10[kSampleCapacity - 1], 0);
  EXPECT_EQ(dlg->m_tempF10[0], 0);
  EXPECT_EQ(dlg->m_rh10[0], 0);
  EXPECT_EQ(dlg->m_timeBase.startHour, 5u);
  dlg->decodeRecordLine("450,235,456,", kSampleCapacity - 1);
  EXPECT_EQ(dlg->m_co2[kSampleCapacity - 1], 450);
}

struct TimeCase {
  std::uint32_t n;
  int h0, m0, s0;
  std::uint32_t hour, minute, second, spanDays;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << "N=" << c.n << " at " << c.h0 << ':' << c.m0 << ':' << c.s0;
}

class TimeBaseTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeBaseTable, StartsTheSpanBeforeTheDownload) {
  auto dlg = std::make_unique<CLoggerDlg>();
  const TimeCase& c = GetParam();
  dlg->m_recordCount = c.n;
  dlg->m_dlHour = c.h0;
  dlg->m_dlMinute = c.m0;
  dlg->m_dlSecond = c.s0;
  dlg->m_timeBase = TimeBase{9, 9, 9, 9, 9, 9, 9, 9};
  dlg->computeTimeBase();
  const TimeBase& tb = dlg->m_timeBase;
  EXPECT_EQ(tb.startHour, c.hour);
  EXPECT_EQ(tb.startMinute, c.minute);
  EXPECT_EQ(tb.startSecond, c.second);
  EXPECT_EQ(tb.spanDays, c.spanDays);
  EXPECT_EQ(tb.stampHour, c.hour);
  EXPECT_EQ(tb.stampMinute, c.minute);
  EXPECT_EQ(tb.stampSecond, c.second);
  EXPECT_EQ(tb.stampDay, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeBaseTable,
                         ::testing::Values(TimeCase{0, 14, 5, 9, 14, 5, 9, 0}, TimeCase{240, 14, 5, 9, 12, 5, 9, 0},
                                           TimeCase{241, 0, 0, 10, 22, 0, 40, 1},  // day borrow
                                           TimeCase{3, 0, 0, 0, 23, 59, 30, 1},    // minute borrows the hour
                                           TimeCase{3000, 3, 0, 0, 2, 0, 0, 1},    // 25 hours
                                           TimeCase{1, 14, 5, 9, 14, 5, 39, 0},    // odd: the second moves only
                                           TimeCase{1, 14, 5, 40, 14, 5, 10, 0}, TimeCase{2, 14, 5, 9, 14, 4, 9, 0},
                                           TimeCase{6000, 12, 0, 0, 10, 0, 0, 2}));

// Feeds bytes one at a time through the line rule and collects the lines.
std::vector<std::string> Lines(CLoggerDlg& dlg, const std::string& bytes) {
  std::vector<std::string> out;
  CString line;
  for (char c : bytes) {
    dlg.m_lineBuf.AppendChar(c);
    if (dlg.takeLine(line)) {
      out.push_back(line.str());
      EXPECT_TRUE(dlg.m_lineBuf.IsEmpty());
    }
  }
  return out;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::string rest;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, TakesCompleteLines) {
  auto dlg = std::make_unique<CLoggerDlg>();
  EXPECT_EQ(Lines(*dlg, GetParam().bytes), GetParam().lines);
  EXPECT_EQ(dlg->m_lineBuf.str(), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Table, LineRule,
                         ::testing::Values(LineCase{"one", "AB\r\n", {"AB"}, ""},
                                           LineCase{"two", "A\r\nB\r\n", {"A", "B"}, ""},
                                           LineCase{"tail_kept", "A\r\nBC", {"A"}, "BC"},
                                           LineCase{"lone_cr_and_lf_end_nothing", "A\rB\nC\r\n", {"A\rB\nC"}, ""},
                                           LineCase{"cr_before_crlf", "\r\r\n", {"\r"}, ""},
                                           LineCase{"lf_starts_a_file_record", "H\r\n\n45\r\n", {"H", "\n45"}, ""},
                                           LineCase{"empty_line_dropped_at_start", "\r\nAB\r\n", {"AB"}, ""},
                                           LineCase{"empty_line_between", "A\r\n\r\nB\r\n", {"A", "B"}, ""},
                                           LineCase{"empty_lines_only", "\r\n\r\n\r\n", {}, ""},
                                           LineCase{"cr_at_end_waits", "AB\r", {}, "AB\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineRule, CrAndLfSplitByOtherCallsJoin) {
  auto dlg = std::make_unique<CLoggerDlg>();
  EXPECT_TRUE(Lines(*dlg, "45,2\r").empty());
  EXPECT_EQ(Lines(*dlg, "\n"), std::vector<std::string>{"45,2"});
}

TEST(Store, ClearSamplesZeroesEverySlot) {
  auto dlg = std::make_unique<CLoggerDlg>();
  for (std::uint32_t i = 0; i < kSampleCapacity; i += 997) dlg->m_co2[i] = dlg->m_tempF10[i] = dlg->m_rh10[i] = 3;
  dlg->m_co2[kSampleCapacity - 1] = dlg->m_tempF10[kSampleCapacity - 1] = dlg->m_rh10[kSampleCapacity - 1] = 4;
  dlg->clearSamples();
  for (std::uint32_t i = 0; i < kSampleCapacity; ++i) {
    ASSERT_EQ(dlg->m_co2[i], 0) << i;
    ASSERT_EQ(dlg->m_tempF10[i], 0) << i;
    ASSERT_EQ(dlg->m_rh10[i], 0) << i;
  }
}

TEST(Store, StoredCountNeverPassesTheCapacity) {
  auto dlg = std::make_unique<CLoggerDlg>();
  for (auto [count, stored] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0},
                                                            {5, 5},
                                                            {kSampleCapacity, kSampleCapacity},
                                                            {kSampleCapacity + 1, kSampleCapacity},
                                                            {0xFFFFFFFFu, kSampleCapacity}}) {
    dlg->m_recordCount = count;
    EXPECT_EQ(dlg->storedCount(), stored) << count;
  }
}

}  // namespace
