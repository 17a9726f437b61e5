// Shared by the fuzz targets: one windowless main dialog in static storage, made fresh
// for every input (so a finding reproduces from its input alone), and the user's
// stand-in at message boxes.
#pragma once

#include <string>
#include <vector>

#include "ui/logger_dlg.h"

namespace fuzz {

// Destroys the previous input's dialog and constructs a new one in the same storage.
CLoggerDlg& FreshDialog();

// Message boxes are answered OK and their texts kept (cleared by FreshDialog).
const std::vector<std::string>& MessageBoxTexts();

// A private temporary folder for this process, removed at exit.
const std::string& TempDir();

// Once per process: the layer set up windowless, the message-box answer installed.
void Init(int* argc, char*** argv);

// Set by FUZZ_LONG_LOGS: inputs may ask for logs longer than the store (regression runs).
bool LongLogs();
// Input bytes, with the records after the first CR LF repeated past the store's capacity.
std::string RepeatRecords(const std::string& input);

// Aborts the process with a message: a broken invariant is a finding.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz
