// Outputs written complete or not at all.
#include "cli/output_commit.h"

#include <cerrno>

#include "cli/failure.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/safe_file.h"

namespace cli {

bool PathTaken(const std::string& pathText) {
  const CString path(pathText);
  CFile probe;
  CFileException error;
  if (probe.Open(path, CFile::modeRead, &error)) return true;
  return error.m_lOsError != ENOENT;
}

namespace {

// The two halves of an output, so that a command can write several files all or
// none: the complete bytes into a new file beside path (its name in temp), then the
// rename of that file over path (with replace false an existing target is left alone
// and the commit fails). A failed commit removes the temporary file; reason says why.
bool WriteTemporary(const CString& path, const std::string& data, CString& temp, CString& reason) {
  // A fresh name made exclusively: nothing planted in the folder can block or redirect it.
  std::string made;
  int error = 0;
  if (!AfxWriteTemporaryBeside(path.str(), data, made, error)) {
    reason = AfxFileErrorText(error);
    return false;
  }
  temp = CString(made);
  return true;
}

bool CommitTemporary(const CString& temp, const CString& path, bool replace, CString& reason) {
  // Without replace a file that is there already is refused; one that appears between
  // this look and the rename would be replaced, a window of a few microseconds.
  if (!replace && PathTaken(path.str())) {
    reason = "the file exists";
    CFile::Remove(temp);
    return false;
  }
  CFileException renameError;
  if (!CFile::Rename(temp, path, &renameError)) {
    reason = AfxFileErrorText(renameError.m_lOsError);
    CFile::Remove(temp);
    return false;
  }
  return true;
}

}  // namespace

void CheckOutputFree(const std::string& path, bool replace) {
  if (!replace && PathTaken(path)) Fail(path + ": the file exists; --force replaces it");
}

void WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs, bool replace) {
  for (const auto& [path, bytes] : outputs) CheckOutputFree(path, replace);
  std::vector<CString> temps;
  const auto removeTemps = [&temps] {
    for (const CString& t : temps) CFile::Remove(t);
  };
  for (const auto& [path, bytes] : outputs) {
    CString temp, reason;
    if (!WriteTemporary(CString(path), bytes, temp, reason)) {
      removeTemps();
      Fail(path + ": cannot be written: " + reason.str());
    }
    temps.push_back(temp);
  }
  // Every output is complete beside its target; now they go into place.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    CString reason;
    if (!CommitTemporary(temps[i], CString(outputs[i].first), replace, reason)) {
      // The ones already in place stay (they are complete); the rest are removed.
      for (std::size_t j = i + 1; j < temps.size(); ++j) CFile::Remove(temps[j]);
      Fail(outputs[i].first + ": cannot be written: " + reason.str());
    }
  }
}

}  // namespace cli
