// export: one row per record with a header row, as CSV or JSON.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "logdata/line_rule.h"

namespace cli {

namespace {

// Tenths with one digit after the point, appended without a temporary string.
void AppendTenths(std::string& out, std::int32_t tenths) {
  const long long v = tenths;
  const auto a = static_cast<std::uint64_t>(v < 0 ? -v : v);
  if (v < 0) out.push_back('-');
  char digits[24];
  char* e = logdata::PutDecimal(digits, static_cast<std::uint32_t>(a / 10));
  *e++ = '.';
  *e++ = static_cast<char>('0' + a % 10);
  out.append(digits, static_cast<std::size_t>(e - digits));
}

void AppendInt(std::string& out, std::int32_t value) {
  if (value < 0) out.push_back('-');
  const long long v = value;
  logdata::AppendDecimal(out, static_cast<std::uint32_t>(v < 0 ? -v : v));
}

}  // namespace

std::string ExportText(const LogFile& log, const std::string& format, bool fahrenheit) {
  const bool json = format == "json";
  const char* unit = fahrenheit ? "F" : "C";
  std::string out;
  out.reserve(log.records.size() * (json ? 96 : 48) + 256);
  TimeWriter times(log);
  if (json) {
    out += "{\"file\":\"";
    for (char c : log.path) {
      if (c == '"' || c == '\\') out.push_back('\\');
      if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
    }
    out += "\",\"date_known\":";
    out += log.firstDay ? "true" : "false";
    out += ",\"temperature_unit\":\"";
    out += unit;
    out += "\",\"records\":[";
    bool first = true;
    for (const Record& r : log.records) {
      out += first ? "\n" : ",\n";
      first = false;
      out += "{\"time\":\"";
      times.Append(out, r);
      out += "\",\"co2_ppm\":";
      AppendInt(out, r.co2);
      out += fahrenheit ? ",\"temperature_f\":" : ",\"temperature_c\":";
      AppendTenths(out, fahrenheit ? r.tempF10 : r.temperatureC10);
      out += ",\"rh_percent\":";
      AppendTenths(out, r.rh10);
      out += "}";
    }
    out += "\n]}\n";
    return out;
  }
  out += log.firstDay ? "time" : "time (date unknown: day number and time of the data file)";
  out += ",CO2 (ppm),temperature (\xC2\xB0";
  out += unit;
  out += "),relative humidity (%)\r\n";
  for (const Record& r : log.records) {
    times.Append(out, r);
    out.push_back(',');
    AppendInt(out, r.co2);
    out.push_back(',');
    AppendTenths(out, fahrenheit ? r.tempF10 : r.temperatureC10);
    out.push_back(',');
    AppendTenths(out, r.rh10);
    out += "\r\n";
  }
  return out;
}

int RunExport(const ExportOptions& options) {
  if (!options.output.empty()) CheckOutputFree(options.output, options.force);
  const LogFile log = ReadLog(options.file, options.date);
  const std::string text = ExportText(log, options.format, options.fahrenheit);
  if (options.output.empty())
    WriteStdout(text);
  else
    WriteOutputs({{options.output, text}}, options.force);
  if (!log.firstDay)
    std::fprintf(stderr,
                 "tamberlin-log: the date of %s is unknown (its name is not one Save proposes); times are its day "
                 "numbers; --date YYYY-MM-DD gives the first day\n",
                 options.file.c_str());
  return 0;
}

}  // namespace cli
