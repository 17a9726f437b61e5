// JSON: the file's name, whether its date is known, the unit, and one object per record.
#include <memory>
#include <string>

#include "export/formats.h"
#include "export/json_string.h"
#include "export/row_text.h"
#include "export/time_text.h"

namespace exports {

namespace {

void WriteJson(const logdata::RecordLog& log, const ExportSettings& settings, std::string& out) {
  const bool fahrenheit = settings.fahrenheit;
  if (!settings.drain) out.reserve(log.records.size() * 96 + 256);
  TextWriter w(out, settings);
  TimeWriter times(log);
  const auto numbers = std::make_unique<NumberTexts>();  // 48 KB: not on the stack
  std::string head = "{\"file\":";
  AppendJsonString(head, log.path);
  head += ",\"date_known\":";
  head += log.firstDay ? "true" : "false";
  head += ",\"temperature_unit\":\"";
  head += fahrenheit ? "F" : "C";
  head += "\",\"records\":[";
  w.Append(head);
  bool first = true;
  const char* temperatureKey = fahrenheit ? ",\"temperature_f\":" : ",\"temperature_c\":";
  for (const logdata::Record& r : log.records) {
    char* e = w.Row();
    e = Put(e, first ? "\n{\"time\":\"" : ",\n{\"time\":\"");
    first = false;
    e = times.Put(e, r);
    e = Put(e, "\",\"co2_ppm\":");
    e = numbers->Int(e, r.co2);
    e = Put(e, temperatureKey);
    e = numbers->Tenths(e, fahrenheit ? logdata::ToFahrenheit10(r.temperatureC10) : r.temperatureC10);
    e = Put(e, ",\"rh_percent\":");
    e = numbers->Tenths(e, r.rh10);
    *e++ = '}';
    w.Done(e);
  }
  w.Append("\n]}\n");
  w.Finish();
}

}  // namespace

extern const ExportFormat kJsonFormat{"json", "one object with the records as an array", WriteJson};

}  // namespace exports
