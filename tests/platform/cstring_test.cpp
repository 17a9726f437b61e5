// CString: bytes kept exactly (NUL included), formatting, and the index edge cases
// of Find, Mid, Left, Right, Delete, Insert and Replace.
#include <gtest/gtest.h>

#include <string>

#include "platform/cstring.h"

namespace {

// Checks CString against literal results, often through small tables of arguments and expected
// values. Where NUL bytes matter, the tests compare str() with a std::string of explicit length,
// because a plain literal would end at its first NUL. Out-of-range positions and counts are
// clamped or find nothing; they are not errors. Tests share no strings, but many steps work on the
// value the previous step left, so their order matters.
TEST(CString, KeepsNulBytesThroughEveryOperation) {
  const char raw[] = {'a', '\0', 'b', '\r', '\n', '\0'};
  CString s(raw, 6);
  EXPECT_EQ(s.GetLength(), 6);
  // The explicit length keeps the leading NUL. The string is now 8 bytes and the appended NUL
  // makes 9, which puts 'z' at index 7 and the last NUL at 8.
  s += CString("\0z", 2);
  s.AppendChar('\0');
  EXPECT_EQ(s.str(), std::string("a\0b\r\n\0\0z\0", 9));
  EXPECT_EQ(s.Find('b'), 2);
  EXPECT_EQ(s.Find('z'), 7);
  EXPECT_EQ(s.Mid(1, 3).str(), std::string("\0b\r", 3));
  EXPECT_EQ(s.Right(2).str(), std::string("z\0", 2));
  EXPECT_EQ(s.ReverseFind('\0'), 8);
  CString copy = s;
  EXPECT_TRUE(copy == s);
  EXPECT_FALSE(copy == CString("a"));  // the C view stops at the NUL; comparison does not
}

TEST(CString, NullPointersAndNegativeLengthsGiveNothing) {
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)).GetLength(), 0);
  EXPECT_EQ(CString(static_cast<const char*>(nullptr), 5).GetLength(), 0);
  EXPECT_EQ(CString("abc", -1).GetLength(), 0);
  CString s("ab");
  s.Append("cdef", -1);  // once read as a huge size_t: far past the source
  s.Append(nullptr, 3);
  s.Append("cdef", 2);
  EXPECT_EQ(s, "abcd");
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(s, "abcd");
}

TEST(CString, FormatHandlesShortLongAndNulOutput) {
  CString s;
  s.Format("%d,%u,%s", -5, 7u, "x");
  EXPECT_EQ(s, "-5,7,x");
  const std::string longText(1000, 'q');
  s.Format("[%s]", longText.c_str());
  EXPECT_EQ(s.GetLength(), 1002);
  EXPECT_EQ(s.str(), "[" + longText + "]");
  // The NUL produced by %c counts towards the length, so the result has 2 bytes where a strlen
  // would see 1.
  s.Format("%c%c", 'a', '\0');
  EXPECT_EQ(s.str(), std::string("a\0", 2));
  s = "t=";
  s.AppendFormat("%02d:%02d", 7, 5);
  s.AppendFormat("%s", longText.c_str());
  EXPECT_EQ(s.str(), "t=07:05" + longText);
}

// A start below 0 counts as 0 and one past the end finds nothing. Searching "bc" from 2 skips the
// match at 1 and returns 4, an index from the start of the string.
TEST(CString, FindClampsItsStartAndMissesCleanly) {
  const CString s("abcabc");
  const struct {
    const char* sub;
    int start;
    int want;
  } cases[] = {{"bc", 0, 1},    {"bc", 2, 4},       {"bc", 5, -1}, {"bc", -3, 1},
               {"bc", 100, -1}, {"abcabcd", 0, -1}, {"c", 5, 5}};
  for (const auto& c : cases) EXPECT_EQ(s.Find(c.sub, c.start), c.want) << c.sub << " from " << c.start;
  EXPECT_EQ(s.Find('a', 1), 3);
  EXPECT_EQ(s.Find('a', 4), -1);
  EXPECT_EQ(s.Find('a', 1000), -1);
  EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

// A negative start moves to 0 without shortening the count: Mid(-2, 3) gives "hel", not "h". A
// negative count gives an empty string.
TEST(CString, SubstringsClampOutOfRangeArguments) {
  const CString s("hello");
  const struct {
    int first, count;
    const char* want;
  } mids[] = {{0, 5, "hello"}, {1, 2, "el"}, {3, 100, "lo"}, {5, 1, ""}, {9, 1, ""}, {-2, 3, "hel"}, {2, -1, ""}};
  for (const auto& m : mids) EXPECT_EQ(s.Mid(m.first, m.count), m.want) << m.first << "," << m.count;
  EXPECT_EQ(s.Mid(-1), "hello");
  EXPECT_EQ(s.Mid(4), "o");
  EXPECT_EQ(s.Mid(6), "");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Left(9), "hello");
  EXPECT_EQ(s.Right(-1), "");
  EXPECT_EQ(s.Right(9), "hello");
  EXPECT_EQ(s.Right(2), "lo");
}

// Delete returns the resulting length even when nothing was removed: a count of 0 or -4 leaves
// "abcdef" and returns 6. Insert puts text at the end for index 100 and at the front for -1.
TEST(CString, DeleteAndInsertClampAndReportTheNewLength) {
  const struct {
    int index, count;
    const char* want;
  } cases[] = {{0, 1, "bcdef"}, {2, 2, "abef"},   {4, 10, "abcd"},  {6, 1, "abcdef"},
               {-3, 2, "cdef"}, {1, 0, "abcdef"}, {1, -4, "abcdef"}};
  for (const auto& c : cases) {
    CString s("abcdef");
    EXPECT_EQ(s.Delete(c.index, c.count), static_cast<int>(std::string(c.want).size()));
    EXPECT_EQ(s, c.want) << c.index << "," << c.count;
  }
  CString s("ace");
  EXPECT_EQ(s.Insert(1, "b"), 4);
  EXPECT_EQ(s.Insert(100, "!"), 5);
  EXPECT_EQ(s.Insert(-1, ">"), 6);
  EXPECT_EQ(s, ">abce!");
}

// The search resumes after the inserted text, or replacing "a" with "aa" would never end. An empty
// search string matches nothing and returns 0.
TEST(CString, ReplaceDoesNotRescanWhatItInserted) {
  CString s("a-a-a");
  EXPECT_EQ(s.Replace("a", "aa"), 3);
  EXPECT_EQ(s, "aa-aa-aa");
  EXPECT_EQ(s.Replace("-", ""), 2);
  EXPECT_EQ(s, "aaaaaa");
  EXPECT_EQ(s.Replace("", "x"), 0);
  CString quote("it's 'x'");
  EXPECT_EQ(quote.Replace("'", "''"), 3);
  EXPECT_EQ(quote, "it''s ''x''");
}

TEST(CString, CaseTrimAndBuffer) {
  CString s("  MiXed \t\r\n");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "MiXed");
  EXPECT_EQ(s.CompareNoCase("mixed"), 0);
  EXPECT_LT(s.CompareNoCase("mixedz"), 0);
  EXPECT_GT(s.CompareNoCase("mix"), 0);
  s.MakeUpper();
  EXPECT_EQ(s, "MIXED");
  char* p = s.GetBuffer(10);
  std::snprintf(p, 10, "%s", "abc");
  // Without an argument the length is measured up to the NUL that snprintf wrote, giving 3.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "abc");
  p = s.GetBuffer(4);
  p[0] = 'z';
  // The buffer still held "abc", so it now reads "zbc", and the explicit length cuts it to "zb".
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "zb");
}

}  // namespace
