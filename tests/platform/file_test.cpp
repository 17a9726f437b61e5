// CFile: byte-exact round trips, the open modes, and the reasons reported for failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/safe_file.h"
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

// A FIFO would block the open for ever, a device is no file: neither is opened for
// reading or writing, and the reason says so.
TEST(File, OnlyRegularFilesAreOpened) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.file("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  symlink("/dev/zero", dir.file("zero-link").c_str());
  for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero"), dir.file("zero-link"), socketPath}) {
    for (UINT flags : {UINT(CFile::modeRead), UINT(CFile::modeWrite), UINT(CFile::modeCreate | CFile::modeWrite)}) {
      CFile f;
      CFileException e;
      EXPECT_FALSE(f.Open(path.c_str(), flags, &e)) << path << " " << flags;
      EXPECT_EQ(e.m_lOsError, AFX_ENOTREGULAR) << path << " " << flags;
      EXPECT_EQ(e.GetErrorMessage().str(), path + ": Not a regular file (a FIFO, a device or a socket)");
    }
  }
  close(sock);
}

TEST(File, WriteFailureIsReportedNotSwallowed) {
  ScopedTempDir dir;
  {
    // A file size limit makes the write fail as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit tiny = old;
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    CFile full;
    const bool opened = full.Open(dir.file("limited").c_str(), CFile::modeCreate | CFile::modeWrite);
    const bool wrote = opened && full.Write("0123456789", 10);
    const int error = full.LastError();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, EFBIG);
  }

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
