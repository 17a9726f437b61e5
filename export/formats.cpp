// The table of export formats. A new format: its file defines kXxxFormat, declared
// and listed here.
#include "export/formats.h"

namespace exports {

extern const ExportFormat kCsvFormat;
extern const ExportFormat kJsonFormat;

namespace {

const ExportFormat* const kFormats[] = {
    &kCsvFormat,
    &kJsonFormat,
};

}  // namespace

std::span<const ExportFormat* const> ExportFormats() { return kFormats; }

const ExportFormat* FindExportFormat(std::string_view name) {
  for (const ExportFormat* format : kFormats)
    if (name == format->name) return format;
  return nullptr;
}

}  // namespace exports
