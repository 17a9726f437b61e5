// The archive file's tables, and how an existing file is told apart: ours (and which
// version), empty, or not ours.
#pragma once

#include <string>

namespace archive {

// The tables of schema version 1, made in one transaction with the application id and
// the version.
extern const char kSchemaSql[];

enum class FileIdentity { kEmpty, kOurs, kNewer, kOlder, kForeign };

struct FileFacts {
  FileIdentity identity = FileIdentity::kEmpty;
  int version = 0;
  int applicationId = 0;
  bool immutable = false;  // readable only as it lies on disk (a WAL file in a read-only folder)
};

}  // namespace archive
