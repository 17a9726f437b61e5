// export: a data file's records, or a range of the archive, in one of the export
// table's formats.
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/archive_range.h"
#include "cli/commands.h"
#include "export/formats.h"

namespace cli {

namespace {

void DrainToStdout(void*, const char* bytes, std::size_t size) { WriteStdout(std::string_view(bytes, size)); }

}  // namespace

int RunExport(const ExportOptions& options) {
  const exports::ExportFormat* format = exports::FindExportFormat(options.format);
  if (!format) UsageFail("--format: \"" + options.format + "\" is not a format");
  const std::string what = "--format " + options.format;
  if (format->instants) {
    if (!options.range.archive) CheckMeterName(options.meter, what);
    if (options.fahrenheit) UsageFail("--fahrenheit: " + what + " writes temperatures in degrees Celsius");
  }
  if (options.range.archive && options.date) UsageFail("--date: the archive knows the dates of its samples");
  // Standard output unless a file is named ("-" names standard output too).
  const std::string output = options.output.empty() ? std::string("-") : options.output;
  CheckOutputs({output}, options.force);
  std::string text;
  exports::ExportSettings settings;
  settings.fahrenheit = options.fahrenheit;
  // Standard output takes the text as it is written; a file gets it whole, or not at all.
  const bool toStdout = output == "-";
  if (toStdout) settings.drain = DrainToStdout;
  if (options.range.archive) {
    // A range of the archive, read as it is written: its rows are never held whole.
    archive::CArchive a = OpenArchive(options.range.archive, archive::Access::kRead);
    const ResolvedRange range = ResolveRange(a, options.range);
    if (format->instants) CheckSeriesNames(range.meter, what);
    settings.label = range.meter.label;
    settings.serial = range.meter.serial;
    settings.source = archive::MeterName(range.meter);
    CArchiveRows rows(a, range);
    format->writeRows(rows, settings, text);
    if (!toStdout) WriteOutputs({{output, text}}, options.force);
    return 0;
  }
  const logdata::RecordLog log = ReadLog(options.file, options.date);
  if (format->instants) CheckKnownDate(log, what);
  settings.label = options.meter;
  format->write(log, settings, text);
  if (!toStdout) WriteOutputs({{output, text}}, options.force);
  NoteUnknownDate(log, "times");
  return 0;
}

}  // namespace cli
