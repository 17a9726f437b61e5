// The program's resources (dialog templates, strings, icon, registration script) and
// the version data.
#pragma once

#include "platform/resources.h"

// Registers the program's resource table with the layer; idempotent.
void EnsureLoggerResources();
const AfxResourceTable& LoggerResources();

struct VersionInfo {
  const char* fileVersion;       // "1.33"
  const char* productVersion;    // "1.33"
  unsigned fixedVersion[4];      // 1.0.0.0
  const char* fileDescription;   // "Tamberlin"
  const char* productName;       // "Tamberlin"
  const char* internalName;      // "Quillet"
  const char* originalFilename;
  const char* legalCopyright;
  const char* comments;
  const char* companyName;
  const char* legalTrademarks;
  const char* privateBuild;
  const char* specialBuild;
  unsigned languageId;  // 0x0409 US English
  unsigned codePage;    // 1200 Unicode
};
const VersionInfo& LoggerVersion();
