// CFile: byte-exact round trips, the open modes, and the reasons reported for failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "tests/support/test_env.h"

namespace {

const std::string kAwkwardBytes("head\0\r\n\xff\x80tail\n", 14);

TEST(File, WritesAndReadsEveryByte) {
  ScopedTempDir dir;
  const std::string path = dir.file("data.txt");
  CFile out;
  ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  EXPECT_TRUE(out.Write(kAwkwardBytes.data(), kAwkwardBytes.size()));
  EXPECT_TRUE(out.Write("", 0));
  EXPECT_TRUE(out.Flush());
  EXPECT_EQ(out.GetLength(), static_cast<long long>(kAwkwardBytes.size()));
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(ReadFileBytes(path), kAwkwardBytes);

  CFile in;
  ASSERT_TRUE(in.Open(path.c_str(), CFile::modeRead));
  std::string back(64, '?');
  EXPECT_EQ(in.Read(back.data(), back.size()), static_cast<long>(kAwkwardBytes.size()));
  back.resize(kAwkwardBytes.size());
  EXPECT_EQ(back, kAwkwardBytes);
  EXPECT_EQ(in.Read(back.data(), back.size()), 0);  // end of file
}

TEST(File, CreateTruncatesUnlessNoTruncate) {
  ScopedTempDir dir;
  const std::string path = dir.file("f");
  WriteFileBytes(path, "0123456789");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    EXPECT_EQ(f.GetLength(), 10);
    EXPECT_TRUE(f.Write("ab", 2));  // at the start: nothing appended
  }
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(f.GetLength(), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(File, OpenFailuresCarryTheReasonAndThePath) {
  ScopedTempDir dir;
  const struct {
    std::string path;
    UINT flags;
    int cause;
    int err;
  } cases[] = {
      {dir.file("missing.txt"), CFile::modeRead, CFileException::fileNotFound, ENOENT},
      {dir.file("no/such/dir.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, ENOENT},
      {dir.path(), CFile::modeRead, CFileException::badPath, EISDIR},
  };
  for (const auto& c : cases) {
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e)) << c.path;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
    EXPECT_EQ(e.m_lOsError, c.err) << c.path;
    EXPECT_EQ(e.m_strFileName.str(), c.path);
    EXPECT_EQ(e.GetErrorMessage().str(), c.path + ": " + std::strerror(c.err));
  }
}

TEST(File, WriteFailureIsReportedNotSwallowed) {
  CFile full;
  ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
  EXPECT_FALSE(full.Write("x", 1));
  EXPECT_EQ(full.LastError(), ENOSPC);

  ScopedTempDir dir;
  WriteFileBytes(dir.file("r"), "abc");
  CFile readOnly;
  ASSERT_TRUE(readOnly.Open(dir.file("r").c_str(), CFile::modeRead));
  EXPECT_FALSE(readOnly.Write("x", 1));
  EXPECT_EQ(readOnly.LastError(), EBADF);

  CFile writeOnly;
  ASSERT_TRUE(writeOnly.Open(dir.file("r").c_str(), CFile::modeWrite));
  char buffer[4];
  EXPECT_EQ(writeOnly.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(writeOnly.LastError(), EBADF);

  CFile closed;
  EXPECT_FALSE(closed.Write("x", 1));
  EXPECT_EQ(closed.Read(buffer, 1), -1);
  EXPECT_FALSE(closed.Close());
  EXPECT_EQ(closed.GetLength(), -1);
}

TEST(File, OpeningTwiceKeepsTheFirstFile) {
  ScopedTempDir dir;
  WriteFileBytes(dir.file("a"), "A");
  WriteFileBytes(dir.file("b"), "B");
  CFile f;
  ASSERT_TRUE(f.Open(dir.file("a").c_str(), CFile::modeRead));
  EXPECT_FALSE(f.Open(dir.file("b").c_str(), CFile::modeRead));
  char c = 0;
  EXPECT_EQ(f.Read(&c, 1), 1);
  EXPECT_EQ(c, 'A');
}

TEST(File, RenameAndRemove) {
  ScopedTempDir dir;
  WriteFileBytes(dir.file("old"), "content");
  EXPECT_TRUE(CFile::Rename(dir.file("old").c_str(), dir.file("new").c_str()));
  EXPECT_EQ(ReadFileBytes(dir.file("new")), "content");
  CFileException e;
  EXPECT_FALSE(CFile::Rename(dir.file("old").c_str(), dir.file("other").c_str(), &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_TRUE(CFile::Remove(dir.file("new").c_str()));
  EXPECT_FALSE(CFile::Remove(dir.file("new").c_str(), &e));
  EXPECT_EQ(e.m_lOsError, ENOENT);
  EXPECT_EQ(e.m_strFileName.str(), dir.file("new"));
}

}  // namespace
