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

// Rows are written into a block on the stack and appended a block at a time, so the
// text grows by one copy of each row and no row allocates.
class RowBlock {
 public:
  static constexpr std::size_t kRowRoom = 160;  // more than any row can take
  explicit RowBlock(std::string& out) : m_out(out) {}
  ~RowBlock() { Flush(); }
  // Where the next row goes; room for kRowRoom bytes.
  char* Row() {
    if (static_cast<std::size_t>(m_end - m_block) > sizeof m_block - kRowRoom) Flush();
    return m_end;
  }
  void Done(char* end) { m_end = end; }
  void Flush() {
    m_out.append(m_block, static_cast<std::size_t>(m_end - m_block));
    m_end = m_block;
  }

 private:
  std::string& m_out;
  char m_block[32768];
  char* m_end = m_block;
};

char* Put(char* p, const char* text) {
  while (*text) *p++ = *text++;
  return p;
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
    const char* temperatureKey = fahrenheit ? ",\"temperature_f\":" : ",\"temperature_c\":";
    {
      RowBlock block(out);
      for (const Record& r : log.records) {
        char* e = block.Row();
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
        block.Done(e);
      }
    }
    out += "\n]}\n";
    return;
  }
  out += log.firstDay ? "time" : "time (date unknown: day number and time of the data file)";
  out += ",CO2 (ppm),temperature (\xC2\xB0";
  out += unit;
  out += "),relative humidity (%)\r\n";
  RowBlock block(out);
  for (const Record& r : log.records) {
    char* e = times.Put(block.Row(), r);
    *e++ = ',';
    e = PutInt(e, r.co2);
    *e++ = ',';
    e = PutTenths(e, fahrenheit ? r.tempF10 : r.temperatureC10);
    *e++ = ',';
    e = PutTenths(e, r.rh10);
    *e++ = '\r';
    *e++ = '\n';
    block.Done(e);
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
