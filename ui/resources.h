// The program's resources (dialog templates, strings, icon, registration script) and
// the version data.
#pragma once

#include "platform/resources.h"

// Registers the program's resource table with the layer; idempotent.
void EnsureLoggerResources();
const AfxResourceTable& LoggerResources();

struct VersionInfo {
  const char* fileVersion;      // "1.33"
  const char* productVersion;   // "1.33"
  unsigned fixedVersion[4];     // 1.0.0.0
  const char* fileDescription;  // "Tamberlin"
  const char* productName;      // "Tamberlin"
  const char* internalName;     // "Quillet"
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

// What a screen reader says for the main dialog's controls: a name per control (per
// arrow for the Time control, whose arrows are children 1 and 2), and the chart's
// description, formatted with the span in hours, the first hour label of the page
// and its day label.
struct AccessibleNameResource {
  UINT controlId;
  LONG childId;
  const char* name;
};
struct AccessibleNameTable {
  const AccessibleNameResource* names;
  int count;
  const char* chartDescription;
};
const AccessibleNameTable& LoggerAccessibleNames();
