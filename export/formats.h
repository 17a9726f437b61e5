// The output formats of export as one table: each format is a file of this folder
// that defines its ExportFormat, and one row of the table in formats.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/rows.h"
#include "logdata/record_log.h"

namespace exports {

// What every format is told besides the log.
struct ExportSettings {
  bool fahrenheit = false;  // temperatures in °F instead of °C
  // The meter, for the formats that name it (a data file holds neither: its label is
  // the user's name for it, and its serial stays empty).
  std::string label;
  std::string serial;
  // Where rows of the archive came from, for the formats that say so (json): the
  // meter as the archive names it, "Room 204 (A1B2C3D4)".
  std::string source;
};

// Writes the whole output for a log into out (its buffer reused, its old text replaced).
using FormatWriter = void (*)(const logdata::RecordLog& log, const ExportSettings& settings, std::string& out);
// Writes the output for rows at their instants (each time in local time with the
// offset in force then), streamed into sink.
using RowWriter = void (*)(CRowSource& rows, const ExportSettings& settings, CTextSink& sink);

struct ExportFormat {
  const char* name;         // as --format takes it
  const char* description;  // a few words for the help
  FormatWriter write;
  // Writes each record at its UTC instant (logdata/record_instant.h), for a
  // time-series database: it needs the log's date (without one it writes nothing) and
  // a name for the meter (MeterNameProblem), and writes °C only.
  bool instants = false;
  // The same output from rows of any source (a range of the archive); for a data file
  // whose date is known, from CRecordRows, it equals write's.
  RowWriter writeRows = nullptr;
};

// Every format, in the order the help lists them.
std::span<const ExportFormat* const> ExportFormats();
// The format of that name, or nullptr.
const ExportFormat* FindExportFormat(std::string_view name);

}  // namespace exports
