// Profile strings: the INI file named after the executable, values of any bytes, and
// the difference between an empty value and an absent key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/app.h"
#include "tests/support/test_env.h"

namespace {

// The test program's application object if it has one, else one of our own.
CWinApp& App() {
  if (CWinApp* app = AfxGetApp()) return *app;
  static CWinApp app;
  return app;
}

std::string ExeBaseName() {
  if (AfxGetApp() && !AfxGetApp()->m_strExeName.IsEmpty()) return AfxGetApp()->m_strExeName.str();
  return std::filesystem::read_symlink("/proc/self/exe").stem().string();
}

TEST(Profile, TheFileIsNamedAfterTheExecutableInTheConfigFolder) {
  ScopedConfigHome home;
  EXPECT_EQ(App().GetProfilePath().str(), home.path() + "/" + ExeBaseName() + ".INI");
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "DevNmbr", "COM3 FT232R"));
  EXPECT_EQ(ReadFileBytes(App().GetProfilePath().str()), "[MyQuilletAp]\nDevNmbr=COM3 FT232R\n");
}

TEST(Profile, TheConfigFolderIsCreatedWhenMissing) {
  ScopedConfigHome home;
  const std::string nested = home.path() + "/not/yet";
  setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
  ASSERT_TRUE(App().WriteProfileString("S", "K", "v"));
  struct stat st;
  EXPECT_EQ(::stat((nested + "/" + ExeBaseName() + ".INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // settings are the user's own
  EXPECT_EQ(App().GetProfileString("S", "K", "d"), "v");
}

TEST(Profile, DefaultOnlyWhenTheKeyIsAbsent) {
  ScopedConfigHome home;
  const char* kDefault = "Enter device Description or Serial Number here.";
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", kDefault), kDefault);  // no file
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "Other", "x"));
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", kDefault), kDefault);  // no key
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "DevNmbr", ""));
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", kDefault), "");  // stored empty
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "DevNmbr", nullptr));   // removed
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", kDefault), kDefault);
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "Other", kDefault), "x");
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", nullptr), "");
}

TEST(Profile, AwkwardValuesSurviveARoundTrip) {
  ScopedConfigHome home;
  const std::string values[] = {" leading blank",
                                "trailing blank ",
                                "  ",
                                "\"quoted\"",
                                "\"",
                                "back\\slash\\",
                                "tab\there",
                                "line\nbreak",
                                "cr\r",
                                "\r\n",
                                std::string("\x01\x1b\x7f\x80\xff", 5),
                                "caf\xc3\xa9",
                                "=",
                                "a=b=c",
                                "[Section]",
                                ";not a comment",
                                "#hash",
                                "\\x41",
                                "\\\"",
                                "%APPDATA%",
                                "Enter device Description"};
  int i = 0;
  for (const std::string& v : values) {
    const std::string key = "k" + std::to_string(i++);
    ASSERT_TRUE(App().WriteProfileString("Awkward", key.c_str(), v.c_str()));
  }
  i = 0;
  for (const std::string& v : values) {
    const std::string key = "k" + std::to_string(i++);
    EXPECT_EQ(App().GetProfileString("Awkward", key.c_str(), "absent").str(), v) << key;
  }
  // One line per key, plus the header: nothing escaped leaked into a line break.
  const std::string text = ReadFileBytes(App().GetProfilePath().str());
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), std::size(values) + 1);
}

TEST(Profile, AwkwardSectionAndKeyNamesAreKeptApart) {
  ScopedConfigHome home;
  ASSERT_TRUE(App().WriteProfileString("a]b", "k=1", "first"));
  ASSERT_TRUE(App().WriteProfileString("a", "k", "second"));
  ASSERT_TRUE(App().WriteProfileString("a]b", " k ", "third"));
  EXPECT_EQ(App().GetProfileString("a]b", "k=1", ""), "first");
  EXPECT_EQ(App().GetProfileString("a", "k", ""), "second");
  EXPECT_EQ(App().GetProfileString("a]b", " k ", ""), "third");
  EXPECT_EQ(App().GetProfileString("a]b", "k", "none"), "none");
}

TEST(Profile, SectionsAndKeysIgnoreCaseAndRewritesKeepOtherEntries) {
  ScopedConfigHome home;
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "DevNmbr", "one"));
  ASSERT_TRUE(App().WriteProfileString("Second", "Key", "two"));
  ASSERT_TRUE(App().WriteProfileString("myquilletap", "DEVNMBR", "three"));
  EXPECT_EQ(App().GetProfileString("MYQUILLETAP", "devnmbr", ""), "three");
  EXPECT_EQ(App().GetProfileString("second", "key", ""), "two");
  EXPECT_EQ(ReadFileBytes(App().GetProfilePath().str()), "[MyQuilletAp]\nDevNmbr=three\n\n[Second]\nKey=two\n");
}

TEST(Profile, HandWrittenFilesAreRead) {
  ScopedConfigHome home;
  WriteFileBytes(App().GetProfilePath().str(),
                 "; written by hand\r\n[MyQuilletAp]\r\n  DevNmbr = COM2 \r\nQuoted=\"  x\\ty \"\r\n");
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", ""), "COM2");
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "Quoted", ""), "  x\ty ");
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "New", "n"));
  const std::string text = ReadFileBytes(App().GetProfilePath().str());
  EXPECT_NE(text.find("; written by hand"), std::string::npos);
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", ""), "COM2");
  // Its CR LF line ends are kept, also on the line that was added.
  EXPECT_EQ(text, "; written by hand\r\n[MyQuilletAp]\r\n  DevNmbr = COM2 \r\nQuoted=\"  x\\ty \"\r\nNew=n\r\n");
}

// A profile kept elsewhere behind a symbolic link is written there; the link and the
// file's permission bits stay.
TEST(Profile, ARewriteGoesThroughASymlinkedProfile) {
  ScopedConfigHome home;
  ScopedTempDir elsewhere;
  WriteFileBytes(elsewhere.file("kept.INI"), "[MyQuilletAp]\nDevNmbr=Meter COM1\n");
  ASSERT_EQ(::chmod(elsewhere.file("kept.INI").c_str(), 0640), 0);
  ASSERT_EQ(::symlink(elsewhere.file("kept.INI").c_str(), App().GetProfilePath().GetString()), 0);
  ASSERT_TRUE(App().WriteProfileString("MyQuilletAp", "DevNmbr", "Meter COM2"));
  struct stat st;
  ASSERT_EQ(::lstat(App().GetProfilePath().GetString(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(elsewhere.file("kept.INI")), "[MyQuilletAp]\nDevNmbr=Meter COM2\n");
  ASSERT_EQ(::stat(elsewhere.file("kept.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A FIFO or a device in the profile's place holds no settings: reading neither blocks
// nor grows, the default comes back, and nothing replaces them.
TEST(Profile, AFifoOrADeviceAsTheProfileIsReadAsAbsentAndNeverReplaced) {
  ScopedConfigHome home;
  const std::string path = App().GetProfilePath().str();
  for (int kind = 0; kind < 2; ++kind) {
    std::filesystem::remove(path);
    if (kind == 0)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", "default"), "default") << kind;
    EXPECT_FALSE(App().WriteProfileString("MyQuilletAp", "DevNmbr", "Meter COM1")) << kind;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(kind == 0 ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << kind;
  }
}

// A profile of more than a few MiB is no profile of ours: unreadable, never rewritten.
TEST(Profile, AnOversizedProfileIsUnreadableAndKept) {
  ScopedConfigHome home;
  const std::string path = App().GetProfilePath().str();
  const std::string big = "[MyQuilletAp]\nDevNmbr=Meter COM1\n" + std::string(5u << 20, ';');
  WriteFileBytes(path, big);
  EXPECT_EQ(App().GetProfileString("MyQuilletAp", "DevNmbr", "default"), "default");
  EXPECT_FALSE(App().WriteProfileString("MyQuilletAp", "DevNmbr", "Meter COM2"));
  EXPECT_EQ(std::filesystem::file_size(path), big.size());
}

TEST(Profile, AnUnreadableFileIsNotReplaced) {
  ScopedConfigHome home;
  // A folder where the file should be: reading fails, and writing must not clobber it.
  ASSERT_EQ(::mkdir(App().GetProfilePath().GetString(), 0700), 0);
  EXPECT_FALSE(App().WriteProfileString("S", "K", "v"));
  EXPECT_EQ(App().GetProfileString("S", "K", "default"), "default");
}

}  // namespace
