// The subcommands of tamberlin-log, each with the options it was given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/failure.h"
#include "cli/log_reader.h"
#include "cli/output_commit.h"
#include "logdata/calendar.h"
#include "logdata/record_log.h"

namespace cli {

// driver: the driver library's file; empty, the one the library search finds.
int RunMeters(const std::string& driver);

struct DownloadOptions {
  int meter = 1;
  std::string output;  // empty: the name Save proposes, in the current folder; "-": standard output
  bool force = false;
  std::string driver;  // as for RunMeters
};
int RunDownload(const DownloadOptions& options);

struct ExportOptions {
  std::string file;
  std::string format = "csv";
  std::string output;  // empty: standard output
  std::optional<logdata::Date> date;
  std::string meter;  // the meter's name, for the formats that write it
  bool fahrenheit = false;
  bool force = false;
};
int RunExport(const ExportOptions& options);

// Each destination part empty, or unset, when the command line does not give it: the
// settings file's then applies.
struct PushOptions {
  std::string file;
  std::optional<logdata::Date> date;
  std::string meter;
  std::string influx, db, org, bucket;
  std::string tokenFile, loginFile;
  std::optional<unsigned> batch, timeout;
};
int RunPush(const PushOptions& options);

struct PlotOptions {
  std::string file;
  std::string output;
  std::optional<unsigned> page;
  bool all = false;
  unsigned co2Scale = 1;
  unsigned rhtScale = 1;
  bool fahrenheit = false;
  bool force = false;
  // An overview of this span instead of pages: local "YYYY-MM-DD[THH:MM]", to excluded.
  std::string from, to;
  // The overview from the archive instead of the file: its path and the meter (serial
  // or label).
  std::string archive;
  std::string meter;
  std::optional<logdata::Date> date;
};
int RunPlot(const PlotOptions& options);

struct StatsOptions {
  std::string file;
  std::vector<unsigned> thresholds;  // empty: 1000 and 1400 ppm
  bool json = false;
  std::optional<logdata::Date> date;
  bool fahrenheit = false;
};
int RunStats(const StatsOptions& options);
// The text (or JSON) stats writes for a log, temperatures in degrees Celsius or
// Fahrenheit.
std::string StatsText(const logdata::RecordLog& log, const std::vector<unsigned>& thresholds, bool json, bool fahrenheit = false);

struct ServeOptions {
  std::string archive;  // "" for the default archive (when no files are named)
  std::vector<std::string> files;
  std::optional<logdata::Date> date;
  std::string listen = "127.0.0.1:8470";
  std::string tokenFile;
};
int RunServe(const ServeOptions& options);

}  // namespace cli
