// export: one row per record with a header row, as CSV or JSON.
#include <cstdio>
#include <cstring>
#include <memory>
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

// The texts of the small values a row holds, made once for an export: a meter's
// CO2, temperature and humidity nearly always fall in these ranges, and a row then
// takes each of its numbers as one word instead of writing it digit by digit.
class NumberTexts {
 public:
  static constexpr std::int32_t kInts = 4096;    // 0 to 4095 ppm
  static constexpr std::int32_t kTenths = 2048;  // 0.0 to 204.7
  NumberTexts() {
    for (std::int32_t v = 0; v < kInts; ++v) Make(m_ints[v], v, PutInt);
    for (std::int32_t v = 0; v < kTenths; ++v) Make(m_tenths[v], v, PutTenths);
  }
  char* Int(char* p, std::int32_t v) const {
    return static_cast<std::uint32_t>(v) < kInts ? Put(p, m_ints[v]) : PutInt(p, v);
  }
  char* Tenths(char* p, std::int32_t v) const {
    return static_cast<std::uint32_t>(v) < kTenths ? Put(p, m_tenths[v]) : PutTenths(p, v);
  }

 private:
  struct Text {
    char bytes[7];  // at most "204.7" or "4095"
    std::uint8_t length;
  };
  static void Make(Text& t, std::int32_t v, char* (*put)(char*, std::int32_t)) {
    char buffer[24];
    t.length = static_cast<std::uint8_t>(put(buffer, v) - buffer);
    std::memcpy(t.bytes, buffer, t.length);
  }
  // All eight bytes are written (a row has room past its end); the length counts.
  static char* Put(char* p, const Text& t) {
    std::memcpy(p, &t, 8);
    return p + t.length;
  }
  Text m_ints[kInts] = {};
  Text m_tenths[kTenths] = {};
};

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
  const auto numbers = std::make_unique<NumberTexts>();  // 48 KB: not on the stack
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
