// The application object: names, command line, message boxes through the class
// library, help, the event loop's quit signals and the process entry.
#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <string>
#include <vector>

#include "platform/afx.h"
#include "platform/testing/testing.h"
#include "tests/support/seams.h"
#include "tests/support/test_env.h"

namespace {

// Replaces the process arguments the layer sees for the life of the object.
class ScopedArguments {
 public:
  // Recovers the present arguments by splitting the joined command line at its blanks, so that the
  // destructor can put them back. An argument that itself contains a blank would come back as two.
  explicit ScopedArguments(std::vector<std::string> args) : m_args(std::move(args)) {
    const std::string before = GetCommandLineA();
    size_t start = 0;
    // The bound includes the end of the string, so a trailing blank yields a last empty argument.
    // For "tb x" the pieces are "tb" at 0 and "x" at 3; start then becomes 5, past the length 4,
    // and the loop ends.
    while (start <= before.size()) {
      size_t end = before.find(' ', start);
      if (end == std::string::npos) end = before.size();
      m_old.push_back(before.substr(start, end - start));
      start = end + 1;
    }
    Apply(m_args);
  }
  ~ScopedArguments() { Apply(m_old); }

 private:
  // The pointers lead into the caller's strings, which is why args is a non-const reference. The
  // closing null pointer is not part of the count passed on.
  static void Apply(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    AfxTestInit(static_cast<int>(args.size()), argv.data());
  }
  std::vector<std::string> m_args;
  std::vector<std::string> m_old;
};

// An application whose start-up result is chosen by the test and whose exit can be counted and
// recognised in the return code.
class CProbeApp : public CWinApp {
 public:
  explicit CProbeApp(LPCSTR name = nullptr, BOOL init = FALSE) : CWinApp(name), m_init(init) {}
  BOOL InitInstance() override { return m_init; }
  int ExitInstance() override {
    ++exits;
    // Adding 40 marks the result: a quit code of 0 returns as 40 and 3 as 43, so the returned
    // value alone shows that ExitInstance ran and that its result was used.
    return CWinApp::ExitInstance() + 40;
  }
  int exits = 0;
  BOOL m_init;
};

}  // namespace

// The first argument is the program and is never parsed, even with a slash and a dash in its path.
// An unknown flag such as "/Embedding2" is dropped, neither matched by its beginning nor taken as
// a file name. Each case needs a second argument, since the failure messages print args[1].
TEST(CommandLine, FlagsAreSeparateArgumentsAfterDashOrSlashInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool embedded, automated;
    const char* fileName;
  } cases[] = {
      {{"/opt/x-y/tamberlin", "/Embedding"}, true, false, ""},
      {{"tamberlin", "-eMbEdDiNg"}, true, false, ""},
      {{"tamberlin", "/AUTOMATION", "data.txt"}, false, true, "data.txt"},
      {{"tamberlin", "Embedding"}, false, false, "Embedding"},  // no flag: a file name
      {{"tamberlin", "/Embedding2"}, false, false, ""},
      {{"tamberlin", "/RegServer"}, false, false, ""},
  };
  for (const Case& c : cases) {
    ScopedArguments args(c.args);
    CCommandLineInfo info;
    CProbeApp app;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_bRunEmbedded != FALSE, c.embedded) << c.args[1];
    EXPECT_EQ(info.m_bRunAutomated != FALSE, c.automated) << c.args[1];
    EXPECT_EQ(info.m_strFileName, c.fileName) << c.args[1];
  }
}

TEST(CommandLine, GetCommandLineJoinsTheArgumentsWithSingleBlanks) {
  ScopedArguments args({"/opt/a-b/tamberlin", "x", "-RegServer"});
  EXPECT_STREQ(GetCommandLineA(), "/opt/a-b/tamberlin x -RegServer");
}

TEST(AppNames, TitleIsTheExecutableNameUnlessGiven) {
  // Started under another name: the title is still the executable file's name.
  ScopedArguments args({"/opt/bin/tb"});
  // Read from the system instead of written out, because the name is that of the test executable.
  const std::string file = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // Holds only while no application object is alive, so it has to come before the first CProbeApp
  // of this test.
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetAppName(), file);  // also without an application object
  {
    // The block ends this object's life before the named one is created, so there is just one
    // application object at a time.
    CProbeApp unnamed;
    EXPECT_EQ(AfxGetApp(), &unnamed);
    EXPECT_EQ(AfxGetAppName(), file);
  }
  CProbeApp named("Given");
  EXPECT_STREQ(AfxGetAppName(), "Given");
}

TEST(AppMessageBoxes, ClassLibraryBoxesCarryTheTitleAndTheWarningIconByDefault) {
  CProbeApp app("Title");
  MessageBoxRecorder boxes;
  // An answer other than the usual OK shows that AfxMessageBox returns the handler's result.
  boxes.answer = IDCANCEL;
  EXPECT_EQ(AfxMessageBox("plain"), IDCANCEL);
  // A type that already names an icon is passed on unchanged; the exclamation icon is added only
  // where none is given.
  AfxMessageBox("stop", MB_OKCANCEL | MB_ICONSTOP);
  CWnd none;
  none.MessageBox("direct");  // Win32 box: no icon added
  ASSERT_EQ(boxes.calls.size(), 3u);
  EXPECT_EQ(boxes.calls[0].caption, "Title");
  EXPECT_EQ(boxes.calls[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(boxes.calls[1].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONSTOP));
  EXPECT_EQ(boxes.calls[2].caption, "Title");
  EXPECT_EQ(boxes.calls[2].type, static_cast<UINT>(MB_OK));
}

TEST(AppHelp, MissingHelpFileIsNamedAndAnExistingOneIsShown) {
  ScopedTempDir dir;
  CProbeApp app("Title");
  MessageBoxRecorder boxes;
  app.m_strHelpFilePath = dir.file("absent.HLP").c_str();
  app.OnHelp();
  // Fatal, because the count of one box at the end of the test relies on this being the only
  // message.
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Cannot open the help file " + dir.file("absent.HLP") + "."});
  EXPECT_FALSE(AfxTestHelpWindow());
  WriteFileBytes(dir.file("tool.HLP"), "# Using the tool\n\nConnect, then *Download Data*.\n");
  app.m_strHelpFilePath = dir.file("tool.HLP").c_str();
  // Asks for a help context instead of calling OnHelp; the whole file is still shown, with its
  // markup left as written.
  app.WinHelp(HID_BASE_RESOURCE + 102);
  CString shown;
  ASSERT_TRUE(AfxTestHelpWindow(&shown));
  EXPECT_EQ(shown, "# Using the tool\n\nConnect, then *Download Data*.\n");
  // Still the one box from the absent file, so showing the existing one reported nothing.
  EXPECT_EQ(boxes.calls.size(), 1u);
}

TEST(AppRun, QuitSignalsEndTheLoopAndExitInstanceRuns) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // A new application for each signal, so that exits starts at 0 and no quit state carries over
    // in the object.
    CProbeApp app;
    // Raised from a posted task, so the signal arrives while the loop in Run is already turning.
    AfxTestPostTask([sig] { std::raise(sig); });
    EXPECT_EQ(app.Run(), 40) << sig;
    EXPECT_EQ(app.exits, 1) << sig;
  }
}

TEST(AppRun, PostQuitMessageEndsTheLoopWithItsCode) {
  CProbeApp app;
  AfxTestPostTask([] { AfxPostQuitMessage(3); });
  // The posted code 3 plus the 40 added by ExitInstance.
  EXPECT_EQ(app.Run(), 43);
}

TEST(AppWinMain, InitInstanceFalseRunsExitInstanceAndSetsTheNames) {
  std::vector<std::string> args{"/somewhere/tamberlin", "-x"};
  std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
  CProbeApp app(nullptr, FALSE);
  // AfxWinMain is handed arguments of its own below; this object saves the earlier ones beforehand
  // and puts them back when the test ends.
  ScopedArguments restore(args);
  // InitInstance returns FALSE and nothing here posts a quit, so the call can only come back if
  // the event loop is skipped. The 40 shows that ExitInstance still supplied the result.
  EXPECT_EQ(AfxWinMain(2, argv.data()), 40);
  EXPECT_EQ(app.exits, 1);
  // Named after the executable file itself, not after the name it was started under.
  const std::string file = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(app.m_strExeName.str(), file);
  EXPECT_EQ(app.m_strAppName.str(), file);
  // Fatal, because the next check reads the first character.
  ASSERT_FALSE(app.m_strExePath.IsEmpty());
  EXPECT_EQ(app.m_strExePath[0], '/');  // resolved through /proc/self/exe
  EXPECT_EQ(app.m_strHelpFilePath, app.m_strExePath + ".HLP");
}

TEST(FileDialogSeam, DefaultExtensionGoesOnNamesWithoutOne) {
  struct Case {
    const char* answer;
    const char* path;
  } cases[] = {
      {"/tmp/log", "/tmp/log.txt"},
      {"/tmp/log.csv", "/tmp/log.csv"},
      {"/tmp/dir.d/log", "/tmp/dir.d/log.txt"},  // a dot in a folder is not an extension
  };
  MessageBoxRecorder boxes;  // a replace question, should one of the names exist
  for (const Case& c : cases) {
    // One script per case, so the call count and the recorded values belong to this dialog alone.
    FileDialogScript script;
    script.push(std::string(c.answer));
    // FALSE asks for a save dialog, which the script records as open being false.
    CFileDialog dialog(FALSE, "txt", "Log.txt", OFN_OVERWRITEPROMPT, "All Files (*.*)|*.*||");
    dialog.m_ofn.lpstrTitle = "Save data";
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), c.path);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_FALSE(script.calls[0].open);
    EXPECT_EQ(script.calls[0].title, "Save data");
    EXPECT_EQ(script.calls[0].initialName, "Log.txt");
    // Compared for equality, so the dialog may not add flags of its own to those the caller
    // passed.
    EXPECT_EQ(script.calls[0].flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
  }
  FileDialogScript cancel;
  // An empty optional stands for the user cancelling. The path then has to stay empty, although a
  // default extension was given.
  cancel.push(std::nullopt);
  CFileDialog open(TRUE, "txt");
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  EXPECT_TRUE(open.GetPathName().IsEmpty());
}
