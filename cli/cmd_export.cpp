// export: one row per record with a header row, as CSV or JSON.
#include <cstdio>
#include <cstring>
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

// The text is written straight into out, which is grown ahead of the rows in steps
// and cut to its length at the end: no row is copied a second time, and a buffer kept
// from a run before is written over as it is, without being cleared or filled first
// (a resize only fills what it adds).
class TextWriter {
 public:
  static constexpr std::size_t kRowRoom = 160;  // more than any row can take
  static constexpr std::size_t kStep = 65536;
  explicit TextWriter(std::string& out) : m_out(out) {}
  // Where the next row goes; room for kRowRoom bytes.
  char* Row() {
    if (m_out.size() - m_used < kRowRoom) m_out.resize(m_used + kRowRoom + kStep);
    return m_out.data() + m_used;
  }
  void Done(char* end) { m_used = static_cast<std::size_t>(end - m_out.data()); }
  void Append(const std::string& text) {
    if (m_out.size() - m_used < text.size()) m_out.resize(m_used + text.size() + kStep);
    std::memcpy(m_out.data() + m_used, text.data(), text.size());
    m_used += text.size();
  }
  void Finish() { m_out.resize(m_used); }

 private:
  std::string& m_out;
  std::size_t m_used = 0;
};

char* Put(char* p, const char* text) {
  while (*text) *p++ = *text++;
  return p;
}

}  // namespace

void ExportText(const LogFile& log, const std::string& format, bool fahrenheit, std::string& out) {
  const bool json = format == "json";
  const char* unit = fahrenheit ? "F" : "C";
  out.reserve(log.records.size() * (json ? 96 : 48) + 256);
  TextWriter w(out);
  TimeWriter times(log);
  if (json) {
    std::string head = "{\"file\":\"";
    for (char c : log.path) {
      if (c == '"' || c == '\\') head.push_back('\\');
      if (static_cast<unsigned char>(c) >= 0x20) head.push_back(c);
    }
    head += "\",\"date_known\":";
    head += log.firstDay ? "true" : "false";
    head += ",\"temperature_unit\":\"";
    head += unit;
    head += "\",\"records\":[";
    w.Append(head);
    bool first = true;
    const char* temperatureKey = fahrenheit ? ",\"temperature_f\":" : ",\"temperature_c\":";
    for (const Record& r : log.records) {
      char* e = w.Row();
      e = Put(e, first ? "\n{\"time\":\"" : ",\n{\"time\":\"");
      first = false;
      e = times.Put(e, r);
      e = Put(e, "\",\"co2_ppm\":");
      e = PutInt(e, r.co2);
      e = Put(e, temperatureKey);
      e = PutTenths(e, fahrenheit ? r.tempF10 : r.temperatureC10);
      e = Put(e, ",\"rh_percent\":");
      e = PutTenths(e, r.rh10);
      *e++ = '}';
      w.Done(e);
    }
    w.Append("\n]}\n");
    w.Finish();
    return;
  }
  std::string head = log.firstDay ? "time" : "time (date unknown: day number and time of the data file)";
  head += ",CO2 (ppm),temperature (\xC2\xB0";
  head += unit;
  head += "),relative humidity (%)\r\n";
  w.Append(head);
  for (const Record& r : log.records) {
    char* e = times.Put(w.Row(), r);
    *e++ = ',';
    e = PutInt(e, r.co2);
    *e++ = ',';
    e = PutTenths(e, fahrenheit ? r.tempF10 : r.temperatureC10);
    *e++ = ',';
    e = PutTenths(e, r.rh10);
    *e++ = '\r';
    *e++ = '\n';
    w.Done(e);
  }
  w.Finish();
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
