// Test doubles for the user at message boxes and file dialogs.
#include "tests/support/seams.h"

MessageBoxRecorder::MessageBoxRecorder() {
  AfxTestSetMessageBoxHandler([this](const AfxMessageBoxCall& call) {
    calls.push_back(call);
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { AfxTestSetMessageBoxHandler({}); }

std::vector<std::string> MessageBoxRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.text.str());
  return out;
}

FileDialogScript::FileDialogScript() {
  AfxTestSetFileDialogHandler([this](const AfxFileDialogCall& call) -> std::optional<CString> {
    calls.push_back(call);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    if (!a) return std::nullopt;
    return CString(*a);
  });
}

FileDialogScript::~FileDialogScript() { AfxTestSetFileDialogHandler({}); }
