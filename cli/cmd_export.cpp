// export: a data file's records in one of the export table's formats.
#include <cstddef>
#include <string>
#include <string_view>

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
    CheckMeterName(options.meter, what);
    if (options.fahrenheit) UsageFail("--fahrenheit: " + what + " writes temperatures in degrees Celsius");
  }
  // Standard output unless a file is named ("-" names standard output too).
  const std::string output = options.output.empty() ? std::string("-") : options.output;
  CheckOutputs({output}, options.force);
  const logdata::RecordLog log = ReadLog(options.file, options.date);
  if (format->instants) CheckKnownDate(log, what);
  std::string text;
  exports::ExportSettings settings;
  settings.fahrenheit = options.fahrenheit;
  settings.label = options.meter;
  // Standard output takes the text as it is written; a file gets it whole, or not at all.
  const bool toStdout = output == "-";
  if (toStdout) settings.drain = DrainToStdout;
  format->write(log, settings, text);
  if (!toStdout) WriteOutputs({{output, text}}, options.force);
  NoteUnknownDate(log, "times");
  return 0;
}

}  // namespace cli
