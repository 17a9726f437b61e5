// export: a data file's records in one of the export table's formats.
#include <string>

#include "cli/commands.h"
#include "export/formats.h"

namespace cli {

int RunExport(const ExportOptions& options) {
  const exports::ExportFormat* format = exports::FindExportFormat(options.format);
  if (!format) UsageFail("--format: \"" + options.format + "\" is not a format");
  // Standard output unless a file is named ("-" names standard output too).
  const std::string output = options.output.empty() ? std::string("-") : options.output;
  CheckOutputs({output}, options.force);
  const logdata::RecordLog log = ReadLog(options.file, options.date);
  std::string text;
  exports::ExportSettings settings;
  settings.fahrenheit = options.fahrenheit;
  format->write(log, settings, text);
  WriteOutputs({{output, text}}, options.force);
  NoteUnknownDate(log, "times");
  return 0;
}

}  // namespace cli
