// A data file through Open, then Save to another file: whatever the file holds, the
// saved bytes are the opened file's bytes, reading it stays inside the store, and the
// store is what the record rules give, read line after line.
// With FUZZ_LONG_LOGS set, an input whose first byte is 0xFF stands for the rest with
// its records repeated past the store's capacity (the regression inputs).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "logdata/line_rule.h"
#include "logdata/record_rule.h"
#include "platform/testing/testing.h"

namespace {

std::string g_openPath;
std::string g_savePath;

bool WriteBytes(const std::string& path, const std::uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The store Open must leave, by the rules read line after line: each record line
// decoded into the next slot up to the header's count, later ones into the slot at
// the count, the slots past the store never written and those left unfilled 0.
void CheckStoreAsTheRulesGive(const std::string& input, const CLoggerDlg& dlg) {
  std::vector<std::int32_t> co2(kSampleCapacity, 0), tempF10(kSampleCapacity, 0), rh10(kSampleCapacity, 0);
  std::size_t pos = 0, begin = 0, length = 0;
  if (!logdata::NextLine(input.data(), input.size(), pos, begin, length)) return;
  const std::uint32_t count = dlg.m_recordCount;
  for (std::uint32_t slot = 0; logdata::NextLine(input.data(), input.size(), pos, begin, length);) {
    if (slot < kSampleCapacity) {
      const logdata::RecordFields f = logdata::DecodeRecord(input.data() + begin, input.data() + begin + length);
      co2[slot] = f.co2;
      tempF10[slot] = logdata::ToFahrenheit10(f.temperatureC10);
      rh10[slot] = f.rh10;
    }
    if (slot < count) ++slot;
  }
  for (std::uint32_t i = 0; i < kSampleCapacity; ++i)
    if (dlg.m_co2[i] != co2[i] || dlg.m_tempF10[i] != tempF10[i] || dlg.m_rh10[i] != rh10[i])
      fuzz::Fail(("Open's store differs from the record rules at slot " + std::to_string(i)).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init(argc, argv);
  g_openPath = fuzz::TempDir() + "/opened.txt";
  g_savePath = fuzz::TempDir() + "/saved.txt";
  AfxTestSetFileDialogHandler([](const AfxFileDialogCall& call) -> std::optional<CString> {
    return CString(call.open ? g_openPath : g_savePath);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // Regression runs: a first byte 0xFF asks for the records repeated past the store.
  if (fuzz::LongLogs() && !input.empty() && static_cast<unsigned char>(input[0]) == 0xFF)
    input = fuzz::RepeatRecords(input.substr(1));
  if (!WriteBytes(g_openPath, reinterpret_cast<const std::uint8_t*>(input.data()), input.size()))
    fuzz::Fail("cannot write the input file");
  std::remove(g_savePath.c_str());

  // A file without a complete header line is no data file: refused, the empty log of
  // the fresh dialog stays, and Save writes that.
  std::size_t pos = 0, begin = 0, length = 0;
  const bool dataFile = logdata::NextLine(input.data(), input.size(), pos, begin, length);
  const std::string kept = dataFile ? input : std::string();
  CLoggerDlg& dlg = fuzz::FreshDialog();
  dlg.OnOpen();
  if (dlg.m_saveText.str() != kept) fuzz::Fail("Open did not keep the file's bytes");
  if (!dataFile && fuzz::MessageBoxTexts().empty()) fuzz::Fail("a file without a header line was not refused");
  if (dlg.m_writeIndex > dlg.m_recordCount) fuzz::Fail("write index beyond the header's count");
  if (dataFile) CheckStoreAsTheRulesGive(input, dlg);
  dlg.OnSave();
  if (ReadBytes(g_savePath) != kept) fuzz::Fail("the saved file differs from the opened one");
  if (fuzz::LongLogs())
    std::fprintf(stderr, "fuzz: file of %zu bytes, count %u, checked\n", input.size(), dlg.m_recordCount);
  return 0;
}
