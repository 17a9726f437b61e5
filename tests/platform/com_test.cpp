// COM set-up, the server module, type libraries and the registrar's scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "tests/support/test_env.h"
#include "ui/resource.h"
#include "ui/resources.h"

namespace {

// Exercises the COM layer from per-thread start-up and the module's Init and Term, through
// registrar scripts that write and remove registry keys, to type libraries whose entries point
// back at a file. Each test that changes the registry makes a ScopedConfigHome first, writes
// through the module, the registrar or the type library calls, and reads the result back with
// Value. The tests share no registry state, but the steps inside one depend on each other:
// register, inspect, unregister, inspect again.
const char* kAppId = "{C439F109-0053-4217-BA1D-80B8E9A5CBF6}";

// Returning "<absent>" keeps a missing value apart from one that exists but is empty. An empty
// name reads the key's own default value, the one a script sets with "Key = s 'text'".
std::string Value(const char* key, const char* name) {
  CString v;
  return AfxRegQueryValue(key, name, &v) ? v.str() : std::string("<absent>");
}

// The count runs 1, 2, 1, 0. The second CoInitialize answers S_FALSE but still counts, so it needs
// its own CoUninitialize before the thread stops being initialised.
TEST(Com, InitialisationCountsPerThread) {
  EXPECT_FALSE(AfxComIsInitialized());
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_TRUE(AfxComIsInitialized());
  CoUninitialize();
  EXPECT_TRUE(AfxComIsInitialized());
  CoUninitialize();
  EXPECT_FALSE(AfxComIsInitialized());
  CoUninitialize();  // one too many does no harm
  EXPECT_FALSE(AfxComIsInitialized());
}

TEST(Com, ModuleRecordsItsThreadAndServesTheEmptyTable) {
  // The null pair ends the table, so this one lists no classes. Registering it still succeeds
  // after Init, with a count of 0.
  static const AfxObjectMapEntry kEmpty[] = {{nullptr, nullptr}};
  CComModule module;
  EXPECT_EQ(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE), E_FAIL);  // before Init
  ASSERT_EQ(module.Init(kEmpty, nullptr), S_OK);
  EXPECT_EQ(module.dwThreadID, GetCurrentThreadId());
  EXPECT_EQ(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE), S_OK);
  EXPECT_EQ(module.m_classObjectsRegistered, 0);
  EXPECT_EQ(module.RevokeClassObjects(), S_OK);
  module.Term();
  EXPECT_FALSE(module.m_bInitialized);
}

// The program's own registration script, run as the switches run it.
TEST(Registrar, TheProgramScriptWritesBothAppIdKeysAndUnregisterKeepsAppId) {
  ScopedConfigHome home;
  EnsureLoggerResources();
  ASSERT_NE(AfxFindCustomResource("REGISTRY", IDR_REGISTRY), nullptr);
  // A neighbour under the same parent key. It must outlive the unregister step, which shows that
  // AppID is not removed as a whole subtree.
  ASSERT_TRUE(AfxRegSetValue("HKCR\\AppID\\{SOMEONE-ELSE}", "", "another program"));

  CComModule module;
  static const AfxObjectMapEntry kEmpty[] = {{nullptr, nullptr}};
  module.Init(kEmpty, nullptr);
  // The quote in the path is doubled, which is how a quoted script string spells a single quote.
  const AfxRegMapEntry replacements[] = {{"Module", "/opt/it''s here/tamberlin"}, {nullptr, nullptr}};
  ASSERT_EQ(module.UpdateRegistryFromResource(IDR_REGISTRY, TRUE, replacements), S_OK);
  const std::string appIdKey = std::string("HKCR\\AppID\\") + kAppId;
  EXPECT_EQ(Value(appIdKey.c_str(), ""), "Quillet");
  EXPECT_EQ(Value("HKCR\\AppID\\Quillet.EXE", "AppID"), kAppId);

  // The same script with FALSE undoes what TRUE wrote, so both runs get the same replacement
  // table.
  ASSERT_EQ(module.UpdateRegistryFromResource(IDR_REGISTRY, FALSE, replacements), S_OK);
  EXPECT_FALSE(AfxRegKeyExists(appIdKey.c_str()));
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\AppID\\Quillet.EXE"));
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\AppID"));
  EXPECT_EQ(Value("HKCR\\AppID\\{SOMEONE-ELSE}", ""), "another program");

  EXPECT_EQ(module.UpdateRegistryFromResource(999, TRUE), E_FAIL);  // no such script
}

// Runs one script in both directions. Registering must honour each marker, and unregistering must
// remove only what the script names, leaving NoRemove keys and values it never listed.
TEST(Registrar, MarkersQuotesAndReplacements) {
  ScopedConfigHome home;
  ASSERT_TRUE(AfxRegSetValue("HKCR\\Forced\\Stale", "", "old"));
  ASSERT_TRUE(AfxRegSetValue("HKCR\\Doomed", "", "x"));
  // The script mixes bare and quoted names, doubled quotes, string and number values, nested keys
  // and replacements. %Module% and %MODULE% both find the "Module" entry, so the lookup ignores
  // case, and %% yields a single percent sign.
  const char* script =
      "HKCR {\n"
      "  NoRemove Shared { val Listed = s 'gone on unregister' }\n"
      "  'Name with ''quotes''' = s 'it''s %Module%' { val 'Path' = s '%MODULE%\\bin' val N = d 5 }\n"
      "  ForceRemove Forced { Fresh = s '100%%' }\n"
      "  Delete Doomed\n"
      "}\n";
  const AfxRegMapEntry map[] = {{"Module", "/usr/bin/tamberlin"}, {nullptr, nullptr}};
  ASSERT_EQ(AfxRegistrarRun(script, TRUE, map), S_OK);
  EXPECT_EQ(Value("HKCR\\Name with 'quotes'", ""), "it's /usr/bin/tamberlin");
  EXPECT_EQ(Value("HKCR\\Name with 'quotes'", "Path"), "/usr/bin/tamberlin\\bin");
  EXPECT_EQ(Value("HKCR\\Name with 'quotes'", "N"), "5");
  EXPECT_EQ(Value("HKCR\\Shared", "Listed"), "gone on unregister");
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\Forced\\Stale"));  // ForceRemove cleared the old subtree
  EXPECT_EQ(Value("HKCR\\Forced\\Fresh", ""), "100%");
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\Doomed"));

  // Added behind the script's back, so the unregister run has something in Shared that it does not
  // own.
  ASSERT_TRUE(AfxRegSetValue("HKCR\\Shared", "Unlisted", "stays"));
  ASSERT_EQ(AfxRegistrarRun(script, FALSE, map), S_OK);
  EXPECT_TRUE(AfxRegKeyExists("HKCR\\Shared"));
  EXPECT_EQ(Value("HKCR\\Shared", "Listed"), "<absent>");
  EXPECT_EQ(Value("HKCR\\Shared", "Unlisted"), "stays");
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\Name with 'quotes'"));
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\Forced"));
  EXPECT_TRUE(AfxRegKeyExists("HKCR"));
}

// A script must parse in full before anything is written. The last entry shows why: its first root
// is valid, so writing while parsing would leave the key First behind when the second root fails.
TEST(Registrar, AMalformedScriptChangesNothing) {
  const char* bad[] = {
      "HKCR { Key = s 'unterminated }",
      "HKCR { Key { }",                            // missing closing brace
      "HKXX { Key }",                              // unknown root
      "HKCR { Key = q 'x' }",                      // unknown value type
      "HKCR { Key = s '%Unknown%' }",              // replacement not in the table
      "HKCR { Key = s '%Module' }",                // unterminated replacement
      "HKCR { NoRemove }",                         // marker without a name
      "HKCR { First = s 'ok' } HKCR { = s 'y' }",  // a value without a key, after a good root
  };
  const AfxRegMapEntry map[] = {{"Module", "m"}, {nullptr, nullptr}};
  for (const char* script : bad) {
    // Made anew for each script, so a registry file written by one case cannot affect the
    // existence check of the next.
    ScopedConfigHome home;
    EXPECT_EQ(AfxRegistrarRun(script, TRUE, map), E_FAIL) << script;
    EXPECT_FALSE(std::filesystem::exists(AfxRegistryPath().str())) << script;
  }
  EXPECT_EQ(AfxRegistrarRun(nullptr, TRUE, map), E_FAIL);
}

TEST(TypeLib, OnlyATypeLibraryFileLoadsAndRegistrationNamesItsHelpFolder) {
  ScopedConfigHome home;
  ScopedTempDir dir;
  // A non-null starting value, so the null check after the failed load proves that LoadTypeLib
  // cleared the pointer.
  void* lib = reinterpret_cast<void*>(1);
  EXPECT_EQ(LoadTypeLib("/proc/self/exe", &lib), E_FAIL);  // the executable holds none
  EXPECT_EQ(lib, nullptr);
  EXPECT_EQ(LoadTypeLib(dir.file("missing.tlb").c_str(), &lib), E_FAIL);
  EXPECT_EQ(RegisterTypeLib(nullptr, "x", "y"), E_FAIL);

  const std::string tlb = dir.file("tamberlin.tlb");
  WriteFileBytes(tlb, "MSFT....");
  ASSERT_EQ(LoadTypeLib(tlb.c_str(), &lib), S_OK);
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(RegisterTypeLib(lib, tlb.c_str(), dir.path().c_str()), S_OK);
  // Released before the checks below, since unregistering works from the path and not from the
  // loaded library.
  AfxReleaseTypeLib(lib);
  // The key uses only the file name, while its default value holds the full path. Two libraries
  // with the same name in different folders therefore compete for one key.
  EXPECT_EQ(Value("HKCR\\TypeLib\\tamberlin.tlb", ""), tlb);
  EXPECT_EQ(Value("HKCR\\TypeLib\\tamberlin.tlb", "HELPDIR"), dir.path());
  // The same file name finds the key, but the stored path differs, so the entry is refused and
  // left for the next call to remove.
  EXPECT_EQ(UnRegisterTypeLib(dir.file("elsewhere/tamberlin.tlb").c_str()), E_FAIL);  // not this file's entry
  EXPECT_EQ(UnRegisterTypeLib(tlb.c_str()), S_OK);
  EXPECT_FALSE(AfxRegKeyExists("HKCR\\TypeLib\\tamberlin.tlb"));
  EXPECT_EQ(AfxGetShortPathName("/a b/c"), "/a b/c");
}

// One test, so that no other test process sees the ".tlb" it puts beside the executable.
TEST(TypeLib, ServerRegistersTheTypeLibraryBesideTheExecutableOnlyWhenThereIsOne) {
  ScopedConfigHome home;
  static const AfxObjectMapEntry kEmpty[] = {{nullptr, nullptr}};
  CComModule module;
  module.Init(kEmpty, nullptr);
  // With TRUE a type library is required, and none lies beside the executable yet. With FALSE the
  // call succeeds and does not even create the registry file.
  EXPECT_EQ(module.RegisterServer(TRUE), E_FAIL);
  EXPECT_EQ(module.UnregisterServer(TRUE), E_FAIL);
  EXPECT_EQ(module.RegisterServer(FALSE), S_OK);
  EXPECT_FALSE(std::filesystem::exists(AfxRegistryPath().str()));

  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::string tlb = exe.string() + ".tlb";  // the executable has no extension
  // The destructor deletes the file even when an ASSERT leaves the test early. A leftover would
  // make the E_FAIL checks above fail on the next run.
  struct RemoveAfter {
    std::string path;
    ~RemoveAfter() { std::filesystem::remove(path); }
  } cleanup{tlb};
  WriteFileBytes(tlb, "MSFT");
  const std::string key = "HKCR\\TypeLib\\" + exe.filename().string() + ".tlb";
  ASSERT_EQ(module.RegisterServer(TRUE), S_OK);
  EXPECT_EQ(Value(key.c_str(), ""), tlb);
  EXPECT_EQ(Value(key.c_str(), "HELPDIR"), exe.parent_path().string());
  ASSERT_EQ(module.UnregisterServer(TRUE), S_OK);
  EXPECT_FALSE(AfxRegKeyExists(key.c_str()));
}

}  // namespace
