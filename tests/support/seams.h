// Test doubles for the user at message boxes and file dialogs.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/testing.h"

// Records every message box and answers it (IDOK unless told otherwise).
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  std::vector<AfxMessageBoxCall> calls;
  int answer = 1;  // IDOK
  std::vector<std::string> texts() const;
};

// Answers file dialogs in order from a script: a path, or nullopt for Cancel.
class FileDialogScript {
 public:
  FileDialogScript();
  ~FileDialogScript();
  void push(std::optional<std::string> answer) { answers.push_back(std::move(answer)); }
  std::deque<std::optional<std::string>> answers;
  std::vector<AfxFileDialogCall> calls;
};
