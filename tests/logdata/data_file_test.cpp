// The save text, Save and Open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "tests/logdata/fake_meter.h"
#include "tests/support/seams.h"
#include "tests/support/test_env.h"
#include "ui/logger_dlg.h"

namespace {

struct SaveTextCase {
  const char* name;
  std::string rawLog;
  std::uint32_t records;
  int hour, minute, second;
  std::string saveText;
};

void PrintTo(const SaveTextCase& c, std::ostream* os) { *os << c.name; }

class SaveText : public ::testing::TestWithParam<SaveTextCase> {};

TEST_P(SaveText, IsTheDataFileFormat) {
  auto dlg = std::make_unique<CLoggerDlg>();
  const SaveTextCase& c = GetParam();
  dlg->m_rawLog = CString(c.rawLog);
  dlg->m_recordCount = c.records;
  dlg->m_dlHour = c.hour;
  dlg->m_dlMinute = c.minute;
  dlg->m_dlSecond = c.second;
  dlg->m_saveText = "stale";
  dlg->computeTimeBase();
  dlg->buildSaveText();
  EXPECT_EQ(dlg->m_saveText.str(), c.saveText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveText,
    ::testing::Values(
        SaveTextCase{"worked_example", "14,5,9,F,2\r\n450,235,456,\r\n451,236,457,\r\n", 2, 14, 5, 9,
                     "14,5,9,F,2\r\n\n450,235,456,  D1 14:4:39\r\n\n451,236,457,  D1 14:5:9\r\n"},
        SaveTextCase{"across_midnight", "0,0,30,F,2\r\n1,2,3,\r\n4,5,6,\r\n", 2, 0, 0, 30,
                     "0,0,30,F,2\r\n\n1,2,3,  D2 0:0:0\r\n\n4,5,6,  D2 0:0:30\r\n"},
        SaveTextCase{"count0_cut_at_fourth_comma", "A,B,C,D,E,0\r\n", 0, 0, 0, 0, "A,B,C,D,0\r\n"},
        SaveTextCase{"count0_cut_at_last_comma_with_records", "SAN,0\r\n1,2,3,\r\n", 1, 7, 8, 9,
                     "SAN,1\r\n\n1,2,3,  D1 7:9:9\r\n"},
        SaveTextCase{"header_without_comma", "NOCOMMA\r\n", 0, 0, 0, 0, "0\r\n"},
        SaveTextCase{"unfinished_tail_left_out", "14,5,9,F,2\r\n1,2,3,\r\n4,5", 1, 14, 5, 9,
                     "14,5,9,F,1\r\n\n1,2,3,  D1 14:6:9\r\n"},
        SaveTextCase{"no_complete_line", "14,5", 0, 14, 5, 9, ""},
        SaveTextCase{"nothing_received", "", 0, 14, 5, 9, ""},
        SaveTextCase{"empty_meter_line_dropped", "14,5,9,F,2\r\n1,2,3,\r\n\r\n4,5,6,\r\n", 2, 14, 5, 9,
                     "14,5,9,F,2\r\n\n1,2,3,  D1 14:4:39\r\n\n4,5,6,  D1 14:5:9\r\n"},
        SaveTextCase{"lone_cr_and_lf_kept", "1,2,3,F,1\r\n4\n5\r6,\r\n", 1, 1, 2, 3,
                     "1,2,3,F,1\r\n\n4\n5\r6,  D1 1:3:3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveText, ConsumesTheRawLogOnce) {
  auto dlg = std::make_unique<CLoggerDlg>();
  dlg->m_rawLog = "1,2,3,F,1\r\n4,5,6,\r\nrest";
  dlg->m_recordCount = 1;
  dlg->computeTimeBase();
  dlg->buildSaveText();
  EXPECT_EQ(dlg->m_rawLogPos, static_cast<std::uint32_t>(dlg->m_rawLog.GetLength() - 4));
  EXPECT_EQ(dlg->m_timeBase.stampDay, 1u);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class DataFile : public ::testing::Test {
 protected:
  void SetUp() override { dlg = std::make_unique<CLoggerDlg>(); }
  void TearDown() override { AfxTestSetCurrentTime(std::nullopt); }
  void open(const std::string& bytes) {
    WriteFileBytes(dir.file("in.txt"), bytes);
    files.push(dir.file("in.txt"));
    dlg->OnOpen();
  }
  std::unique_ptr<CLoggerDlg> dlg;
  ScopedTempDir dir;
  MessageBoxRecorder boxes;
  FileDialogScript files;
};

TEST_F(DataFile, SaveAsksWithTheDefaultNameAndWritesTheTextExactly) {
  AfxTestSetCurrentTime(LocalTimeOfDay(14, 5, 9));
  dlg->m_saveText = CString(std::string("a\r\n\nb\0c\r", 8));
  files.push(dir.file("out.txt"));
  dlg->OnSave();
  ASSERT_EQ(files.calls.size(), 1u);
  const AfxFileDialogCall& call = files.calls[0];
  EXPECT_FALSE(call.open);
  EXPECT_EQ(call.title, "Save Data");
  EXPECT_EQ(call.defExt, "txt");
  EXPECT_EQ(call.initialName, "2026-12-18-14-05-09");
  EXPECT_EQ(call.filter, "All Files (*.*)|*.*||");
  EXPECT_EQ(call.flags, 0x1004u);
  EXPECT_EQ(ReadFileBytes(dir.file("out.txt")), dlg->m_saveText.str());
  EXPECT_TRUE(boxes.calls.empty());
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST_F(DataFile, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  WriteFileBytes(dir.file("out.txt"), "an older and longer content");
  dlg->m_saveText = "new";
  files.push(dir.file("out.txt"));
  dlg->OnSave();
  EXPECT_EQ(ReadFileBytes(dir.file("out.txt")), "new");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST_F(DataFile, SaveBeforeAnyDownloadWritesAnEmptyFile) {
  files.push(dir.file("empty.txt"));
  dlg->OnSave();
  EXPECT_TRUE(std::filesystem::exists(dir.file("empty.txt")));
  EXPECT_EQ(ReadFileBytes(dir.file("empty.txt")), "");
}

TEST_F(DataFile, CancelledSaveWritesNothing) {
  dlg->m_saveText = "x";
  files.push(std::nullopt);
  dlg->OnSave();
  EXPECT_EQ(files.calls.size(), 1u);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DataFile, SaveBelowARegularFileIsReportedWithThePath) {
  WriteFileBytes(dir.file("plain"), "keep me");
  const std::string target = dir.file("plain") + "/data.txt";
  dlg->m_saveText = "x";
  files.push(target);
  dlg->OnSave();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_NE(boxes.calls[0].text.str().find(target), std::string::npos) << boxes.calls[0].text.str();
  EXPECT_NE(boxes.calls[0].text.str().find("Not a directory"), std::string::npos) << boxes.calls[0].text.str();
  EXPECT_EQ(ReadFileBytes(dir.file("plain")), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain"});
}

TEST_F(DataFile, SaveOverAFolderFailsAndLeavesItAsItWas) {
  std::filesystem::create_directory(dir.file("data.txt"));
  WriteFileBytes(dir.file("data.txt") + "/inside", "keep me");
  dlg->m_saveText = "x";
  files.push(dir.file("data.txt"));
  dlg->OnSave();
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_NE(boxes.calls[0].text.str().find(dir.file("data.txt")), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir.file("data.txt") + "/inside"), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"data.txt"});
}

const std::string kTwoRecords =
    "14,5,9,F,2\r\n\n450,235,456,  D1 14:4:39\r\n\n451,236,457,  D1 14:5:9\r\n";

TEST_F(DataFile, OpenReadsHeaderAndRecordsAndSavesTheSameBytes) {
  const std::string bytes = kTwoRecords + "unfinished\r";
  dlg->m_co2[5] = 99;
  dlg->m_page = 2;
  dlg->m_rawLog = "raw";
  dlg->m_expectedCount = 77;
  open(bytes);
  ASSERT_EQ(files.calls.size(), 1u);
  const AfxFileDialogCall& call = files.calls[0];
  EXPECT_TRUE(call.open);
  EXPECT_EQ(call.title, "Open File");
  EXPECT_EQ(call.defExt, "txt");
  EXPECT_EQ(call.initialName, "");
  EXPECT_EQ(call.filter, "All Files (*.*)|*.*||");
  EXPECT_EQ(call.flags, 0x1004u);

  EXPECT_EQ(dlg->m_dlHour, 14);
  EXPECT_EQ(dlg->m_dlMinute, 5);
  EXPECT_EQ(dlg->m_dlSecond, 9);
  EXPECT_EQ(dlg->m_recordCount, 2u);
  EXPECT_EQ(dlg->m_writeIndex, 2u);
  EXPECT_EQ(dlg->m_co2[0], 450);
  EXPECT_EQ(dlg->m_tempF10[0], 743);
  EXPECT_EQ(dlg->m_rh10[1], 457);
  EXPECT_EQ(dlg->m_co2[5], 0);
  EXPECT_EQ(dlg->m_page, 0u);
  EXPECT_EQ(dlg->m_timeBase.startHour, 14u);
  EXPECT_EQ(dlg->m_timeBase.startMinute, 4u);
  EXPECT_EQ(dlg->m_saveText.str(), bytes);
  EXPECT_EQ(dlg->m_lineBuf.str(), "unfinished\r");
  EXPECT_EQ(dlg->m_rawLog.str(), "raw");
  EXPECT_EQ(dlg->m_expectedCount, 77u);
  EXPECT_TRUE(boxes.calls.empty());

  files.push(dir.file("copy.txt"));
  dlg->OnSave();
  EXPECT_EQ(ReadFileBytes(dir.file("copy.txt")), bytes);
}

TEST_F(DataFile, RecordsPastTheHeaderCountLandInTheSlotAtTheCount) {
  open("1,2,3,F,1\r\n\n10,0,0,\r\n\n20,0,0,\r\n\n30,0,0,\r\n");
  EXPECT_EQ(dlg->m_recordCount, 1u);
  EXPECT_EQ(dlg->m_writeIndex, 1u);
  EXPECT_EQ(dlg->m_co2[0], 10);
  EXPECT_EQ(dlg->m_co2[1], 30);  // the last surplus line wins
  EXPECT_EQ(dlg->m_co2[2], 0);
}

TEST_F(DataFile, MissingRecordsAreZero) {
  for (int i = 0; i < 10; ++i) dlg->m_co2[i] = dlg->m_tempF10[i] = dlg->m_rh10[i] = 7;
  open("1,2,3,F,5\r\n\n10,0,0,\r\n\n20,0,0,\r\n");
  EXPECT_EQ(dlg->m_recordCount, 5u);
  EXPECT_EQ(dlg->m_writeIndex, 2u);
  EXPECT_EQ(dlg->m_co2[1], 20);
  for (int i = 2; i < 10; ++i) {
    EXPECT_EQ(dlg->m_co2[i], 0) << i;
    EXPECT_EQ(dlg->m_tempF10[i], 0) << i;
    EXPECT_EQ(dlg->m_rh10[i], 0) << i;
  }
}

TEST_F(DataFile, EmptyFileStoresNothingAndKeepsTheCount) {
  dlg->m_recordCount = 7;
  dlg->m_dlHour = 3;
  dlg->m_co2[0] = 5;
  dlg->m_saveText = "old";
  open("");
  EXPECT_EQ(dlg->m_recordCount, 7u);
  EXPECT_EQ(dlg->m_dlHour, 3);
  EXPECT_EQ(dlg->m_co2[0], 0);
  EXPECT_TRUE(dlg->m_saveText.IsEmpty());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DataFile, FileWithoutACompleteHeaderLineKeepsTheTimeBase) {
  dlg->m_recordCount = 4;
  dlg->m_dlMinute = 30;
  dlg->computeTimeBase();
  const TimeBase before = dlg->m_timeBase;
  open("12,0,0,F,2");
  EXPECT_EQ(dlg->m_recordCount, 4u);
  EXPECT_EQ(dlg->m_timeBase.startMinute, before.startMinute);
  EXPECT_EQ(dlg->m_saveText.str(), "12,0,0,F,2");
  EXPECT_EQ(dlg->m_lineBuf.str(), "12,0,0,F,2");
}

struct Kept {
  std::uint32_t count, page;
  int co2;
  std::string saveText;
};

Kept Snapshot(const CLoggerDlg& dlg) { return {dlg.m_recordCount, dlg.m_page, dlg.m_co2[3], dlg.m_saveText.str()}; }

TEST_F(DataFile, CancelledOpenLeavesTheStoreAndPage) {
  dlg->m_recordCount = 9;
  dlg->m_page = 2;
  dlg->m_co2[3] = 44;
  dlg->m_saveText = "previous";
  files.push(std::nullopt);
  dlg->OnOpen();
  const Kept k = Snapshot(*dlg);
  EXPECT_EQ(k.count, 9u);
  EXPECT_EQ(k.page, 2u);
  EXPECT_EQ(k.co2, 44);
  EXPECT_EQ(k.saveText, "previous");
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(DataFile, UnreadableChoicesAreReportedAndLeaveTheStore) {
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string& path : {dir.file("missing.txt"), dir.file("folder")}) {
    dlg->m_recordCount = 9;
    dlg->m_page = 2;
    dlg->m_co2[3] = 44;
    dlg->m_saveText = "previous";
    boxes.calls.clear();
    files.push(path);
    dlg->OnOpen();
    const Kept k = Snapshot(*dlg);
    EXPECT_EQ(k.count, 9u) << path;
    EXPECT_EQ(k.page, 2u) << path;
    EXPECT_EQ(k.co2, 44) << path;
    EXPECT_EQ(k.saveText, "previous") << path;
    ASSERT_EQ(boxes.calls.size(), 1u) << path;
    EXPECT_NE(boxes.calls[0].text.str().find(path), std::string::npos) << boxes.calls[0].text.str();
  }
}

TEST_F(DataFile, SaveAndOpenRefuseDuringADownload) {
  dlg->m_downloading = true;
  dlg->m_co2[3] = 44;
  files.push(dir.file("x.txt"));
  files.push(dir.file("x.txt"));
  dlg->OnSave();
  dlg->OnOpen();
  EXPECT_TRUE(files.calls.empty());
  EXPECT_EQ(dlg->m_co2[3], 44);
}

TEST_F(DataFile, FileBeyondTheCapacityIsShownUpToItAndKeptWhole) {
  const std::uint32_t n = kSampleCapacity + 1;
  std::string bytes = "1,0,0,F," + std::to_string(n) + "\r\n";
  const std::string records = Records(n);
  for (std::size_t p = 0; p < records.size();) {
    const std::size_t e = records.find("\r\n", p) + 2;
    bytes += "\n" + records.substr(p, e - p);
    p = e;
  }
  open(bytes);
  EXPECT_EQ(dlg->m_recordCount, n);
  EXPECT_EQ(dlg->storedCount(), kSampleCapacity);
  EXPECT_EQ(dlg->m_co2[kSampleCapacity - 1], 400 + static_cast<int>((kSampleCapacity - 1) % 1000));
  EXPECT_EQ(dlg->m_saveText.str(), bytes);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_NE(boxes.calls[0].text.str().find("65520"), std::string::npos);

  // A header count past the capacity with few lines is told the same way.
  boxes.calls.clear();
  open("1,0,0,F,70000\r\n\n5,0,0,\r\n");
  EXPECT_EQ(dlg->m_co2[0], 5);
  EXPECT_EQ(boxes.calls.size(), 1u);
  // Within the capacity nothing is said.
  boxes.calls.clear();
  open(kTwoRecords);
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
