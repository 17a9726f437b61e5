// The table of export formats. A new format: its file defines kXxxFormat, declared
// and listed here.
#include "export/formats.h"

namespace exports {

extern const ExportFormat kCsvFormat;
extern const ExportFormat kJsonFormat;
extern const ExportFormat kInfluxFormat;
extern const ExportFormat kOpenMetricsFormat;

namespace {

const ExportFormat* const kFormats[] = {
    &kCsvFormat,
    &kJsonFormat,
    &kInfluxFormat,
    &kOpenMetricsFormat,
};

}  // namespace

std::span<const ExportFormat* const> ExportFormats() { return kFormats; }

const ExportFormat* FindExportFormat(std::string_view name) {
  for (const ExportFormat* format : kFormats)
    if (name == format->name) return format;
  return nullptr;
}

}  // namespace exports
