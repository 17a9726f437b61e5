// export: a data file's records in one of the export table's formats.
#include <string>

#include "cli/commands.h"
#include "export/formats.h"

namespace cli {

int RunExport(const ExportOptions& options) {
  const exports::ExportFormat* format = exports::FindExportFormat(options.format);
  if (!format) UsageFail("--format: \"" + options.format + "\" is not a format");
  const std::string what = "--format " + options.format;
  if (format->instants) {
    CheckMeterName(options.meter, what);
    if (options.fahrenheit) UsageFail("--fahrenheit: " + what + " writes temperatures in degrees Celsius");
  }
  if (!options.output.empty()) CheckOutputFree(options.output, options.force);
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
