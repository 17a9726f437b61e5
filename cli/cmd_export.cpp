// export: a data file's records, or a range of the archive, in one of the export
// table's formats.
#include <string>

#include "cli/archive_range.h"
#include "cli/commands.h"
#include "export/formats.h"

namespace cli {

namespace {

// A range of the archive: to standard output as a stream, or into the file whole.
int ExportRange(const ExportOptions& options, const exports::ExportFormat& format) {
  if (options.date) UsageFail("--date: the archive knows the dates of its samples");
  archive::CArchive a = OpenArchive(options.range.archive, archive::Access::kRead);
  const ResolvedRange range = ResolveRange(a, options.range);
  if (format.instants) CheckSeriesNames(range.meter, "--format " + options.format);
  exports::ExportSettings settings;
  settings.fahrenheit = options.fahrenheit;
  settings.label = range.meter.label;
  settings.serial = range.meter.serial;
  settings.source = archive::MeterName(range.meter);
  CArchiveRows rows(a, range);
  if (options.output.empty()) {
    CStdoutSink sink;
    format.writeRows(rows, settings, sink);
    WriteStdout("");
  } else {
    std::string text;
    exports::CStringSink sink(text);
    format.writeRows(rows, settings, sink);
    WriteOutputs({{options.output, text}}, options.force);
  }
  return 0;
}

}  // namespace

int RunExport(const ExportOptions& options) {
  const exports::ExportFormat* format = exports::FindExportFormat(options.format);
  if (!format) UsageFail("--format: \"" + options.format + "\" is not a format");
  const std::string what = "--format " + options.format;
  if (format->instants) {
    if (!options.range.archive) CheckMeterName(options.meter, what);
    if (options.fahrenheit) UsageFail("--fahrenheit: " + what + " writes temperatures in degrees Celsius");
  }
  if (!options.output.empty()) CheckOutputFree(options.output, options.force);
  if (options.range.archive) return ExportRange(options, *format);
  const logdata::RecordLog log = ReadLog(options.file, options.date);
  if (format->instants) CheckKnownDate(log, what);
  std::string text;
  exports::ExportSettings settings;
  settings.fahrenheit = options.fahrenheit;
  settings.label = options.meter;
  format->write(log, settings, text);
  if (options.output.empty())
    WriteStdout(text);
  else
    WriteOutputs({{options.output, text}}, options.force);
  NoteUnknownDate(log, "times");
  return 0;
}

}  // namespace cli
