// The registry store: keys and values in a line file of the config folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace {

std::vector<std::string> Names(const std::vector<CString>& keys) {
  std::vector<std::string> out;
  for (const CString& k : keys) out.push_back(k.str());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Registry, TheStoreIsAFileNamedAfterTheExecutable) {
  ScopedConfigHome home;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").stem().string();
  EXPECT_EQ(AfxRegistryPath().str(), home.path() + "/" + exe + ".registry");
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID"));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\Quillet.EXE", "AppID", "{X}"));
  EXPECT_TRUE(std::filesystem::exists(AfxRegistryPath().str()));
}

// A FIFO in the store's place would block every lookup; a huge store would fill memory.
TEST(Registry, AFifoOrAnOversizedStoreNeitherBlocksNorIsReplaced) {
  ScopedConfigHome home;
  const std::string path = AfxRegistryPath().str();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID"));
  EXPECT_FALSE(AfxRegSetValue("HKCR\\AppID\\Quillet.EXE", "AppID", "{X}"));
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  std::filesystem::remove(path);
  const std::string big = "key\tHKCR\\AppID\n" + std::string(5u << 20, '#');
  WriteFileBytes(path, big);
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID"));
  EXPECT_FALSE(AfxRegSetValue("HKCR\\AppID\\Quillet.EXE", "AppID", "{X}"));
  EXPECT_EQ(std::filesystem::file_size(path), big.size());
}

TEST(Registry, ValuesOfAnyTextSurviveAndNamesIgnoreCase) {
  ScopedConfigHome home;
  const std::string awkward[] = {"", "tab\tin", "line\nbreak\r\n", "100%", "%41", "back\\slash", "caf\xc3\xa9 \xff"};
  int i = 0;
  for (const std::string& v : awkward)
    ASSERT_TRUE(AfxRegSetValue("HKCR\\Weird\\Key", ("name\t" + std::to_string(i++)).c_str(), v.c_str()));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\Weird\\Key", "", "default"));
  i = 0;
  for (const std::string& v : awkward) {
    CString got("unset");
    ASSERT_TRUE(AfxRegQueryValue("hkcr\\WEIRD\\key", ("NAME\t" + std::to_string(i++)).c_str(), &got));
    EXPECT_EQ(got.str(), v);
  }
  CString def;
  EXPECT_TRUE(AfxRegQueryValue("HKEY_CLASSES_ROOT\\Weird\\Key\\", "", &def));  // long root, trailing slash
  EXPECT_EQ(def, "default");
  EXPECT_FALSE(AfxRegQueryValue("HKCR\\Weird\\Key", "missing", &def));
  // Replacing a value keeps one entry.
  ASSERT_TRUE(AfxRegSetValue("HKCR\\Weird\\Key", "", "again"));
  const std::string text = ReadFileBytes(AfxRegistryPath().str());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 + 8);  // comment, 3 keys, 8 values
}

TEST(Registry, CreatingAKeyCreatesItsParents) {
  ScopedConfigHome home;
  ASSERT_TRUE(AfxRegCreateKey("HKCR\\AppID\\{GUID}"));
  EXPECT_TRUE(AfxRegKeyExists("HKCR"));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID"));
  EXPECT_TRUE(AfxRegKeyExists("hkcr\\appid\\{guid}"));
  EXPECT_FALSE(AfxRegCreateKey(""));
  EXPECT_FALSE(AfxRegCreateKey("\\\\"));
}

TEST(Registry, DeletingAKeyTakesItsSubtreeButNotKeysThatShareAPrefix) {
  ScopedConfigHome home;
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\{A}", "", "a"));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\{A}\\Deep\\Deeper", "v", "d"));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\{A}x", "", "sibling with the same prefix"));
  ASSERT_TRUE(AfxRegCreateKey("HKCR\\AppID\\Other.EXE"));
  EXPECT_EQ(Names(AfxRegEnumKeys("HKCR\\AppID")), (std::vector<std::string>{"Other.EXE", "{A}", "{A}x"}));

  EXPECT_TRUE(AfxRegDeleteKey("hkcr\\appid\\{a}"));
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID\\{A}"));
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID\\{A}\\Deep\\Deeper"));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID\\{A}x"));
  EXPECT_EQ(Names(AfxRegEnumKeys("HKCR\\AppID")), (std::vector<std::string>{"Other.EXE", "{A}x"}));
  EXPECT_FALSE(AfxRegDeleteKey("HKCR\\AppID\\{A}"));  // already gone

  EXPECT_TRUE(AfxRegDeleteValue("HKCR\\AppID\\{A}x", ""));
  EXPECT_FALSE(AfxRegDeleteValue("HKCR\\AppID\\{A}x", ""));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID\\{A}x"));  // the key outlives its values
}

TEST(Registry, WritesReplaceTheFileAtomically) {
  ScopedConfigHome home;
  ASSERT_TRUE(AfxRegSetValue("HKCR\\K", "", "1"));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\K", "", "2"));
  // Only the store itself is left in the folder: no temporary files behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
