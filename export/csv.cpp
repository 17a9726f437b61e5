// CSV: a header row, then one row per record (time, CO2, temperature, humidity), CR LF.
#include <memory>
#include <string>

#include "export/formats.h"
#include "export/row_text.h"
#include "export/time_text.h"

namespace exports {

namespace {

void WriteCsv(const logdata::RecordLog& log, const ExportSettings& settings, std::string& out) {
  const bool fahrenheit = settings.fahrenheit;
  if (!settings.drain) out.reserve(log.records.size() * 48 + 256);
  TextWriter w(out, settings);
  TimeWriter times(log);
  const auto numbers = std::make_unique<NumberTexts>();  // 48 KB: not on the stack
  std::string head = log.firstDay ? "time" : "time (date unknown: day number and time of the data file)";
  head += ",CO2 (ppm),temperature (\xC2\xB0";
  head += fahrenheit ? "F" : "C";
  head += "),relative humidity (%)\r\n";
  w.Append(head);
  for (const logdata::Record& r : log.records) {
    char* e = times.Put(w.Row(), r);
    *e++ = ',';
    e = numbers->Int(e, r.co2);
    *e++ = ',';
    e = numbers->Tenths(e, fahrenheit ? logdata::ToFahrenheit10(r.temperatureC10) : r.temperatureC10);
    *e++ = ',';
    e = numbers->Tenths(e, r.rh10);
    *e++ = '\r';
    *e++ = '\n';
    w.Done(e);
  }
  w.Finish();
}

}  // namespace

extern const ExportFormat kCsvFormat{"csv", "comma-separated rows with a header row", WriteCsv};

}  // namespace exports
