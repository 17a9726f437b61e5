// export: one row per record with a header row, as CSV or JSON.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "logdata/line_rule.h"

namespace cli {

namespace {

char* PutInt(char* p, std::int32_t value) {
  const long long v = value;
  if (v < 0) *p++ = '-';
  return logdata::PutDecimal(p, static_cast<std::uint32_t>(v < 0 ? -v : v));
}

}  // namespace

void ExportText(const LogFile& log, const std::string& format, bool fahrenheit, std::string& out) {
  const bool json = format == "json";
  const char* unit = fahrenheit ? "F" : "C";
  out.clear();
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
      char buffer[96];
      char* e = buffer;
      const auto put = [&e](const char* text) {
        while (*text) *e++ = *text++;
      };
      put("\",\"co2_ppm\":");
      e = PutInt(e, r.co2);
      put(fahrenheit ? ",\"temperature_f\":" : ",\"temperature_c\":");
      e = PutTenths(e, fahrenheit ? r.tempF10 : r.temperatureC10);
      put(",\"rh_percent\":");
      e = PutTenths(e, r.rh10);
      *e++ = '}';
      out.append(buffer, static_cast<std::size_t>(e - buffer));
    }
    out += "\n]}\n";
    return;
  }
  out += log.firstDay ? "time" : "time (date unknown: day number and time of the data file)";
  out += ",CO2 (ppm),temperature (\xC2\xB0";
  out += unit;
  out += "),relative humidity (%)\r\n";
  for (const Record& r : log.records) {
    times.Append(out, r);
    char buffer[64];
    char* e = buffer;
    *e++ = ',';
    e = PutInt(e, r.co2);
    *e++ = ',';
    e = PutTenths(e, fahrenheit ? r.tempF10 : r.temperatureC10);
    *e++ = ',';
    e = PutTenths(e, r.rh10);
    *e++ = '\r';
    *e++ = '\n';
    out.append(buffer, static_cast<std::size_t>(e - buffer));
  }
}

int RunExport(const ExportOptions& options) {
  if (!options.output.empty()) CheckOutputFree(options.output, options.force);
  const LogFile log = ReadLog(options.file, options.date);
  std::string text;
  ExportText(log, options.format, options.fahrenheit, text);
  if (options.output.empty())
    WriteStdout(text);
  else
    WriteOutputs({{options.output, text}}, options.force);
  NoteUnknownDate(log, "times");
  return 0;
}

}  // namespace cli
