// The sample store: line rule, field and number rules, record decoding, the
// temperature conversion and the time base.
#include <algorithm>
#include <climits>
#include <cstring>

#include "logdata/line_rule.h"
#include "ui/logger_dlg.h"

bool CLoggerDlg::takeLine(CString& line) {
  std::string& buf = m_lineBuf.str();
  const std::size_t n = buf.size();
  // Called after every byte, so a CR LF that ends a line is always the last two bytes.
  if (n < 2 || buf[n - 2] != '\r' || buf[n - 1] != '\n') return false;
  if (n == 2) {
    buf.clear();  // an empty line is dropped
    return false;
  }
  // Hand the buffer over instead of copying it; the line's old storage becomes the
  // next line buffer, so a caller that reuses one CString allocates nothing per line.
  line.str().swap(buf);
  line.str().resize(n - 2);
  buf.clear();
  return true;
}

CString CLoggerDlg::takeField(CString& rest) {
  std::string& s = rest.str();
  const std::size_t comma = s.find(',');
  if (comma == std::string::npos) return CString();
  CString field(s.substr(0, comma));
  s.erase(0, comma + 1);
  return field;
}

int CLoggerDlg::readNumber(const char* text) {
  if (!text) return 0;
  return logdata::ReadNumber(text, text + std::strlen(text));
}

void CLoggerDlg::decodeRecordLine(const CString& line, std::uint32_t slot) {
  if (slot >= kSampleCapacity) return;  // past the store: counted by the caller, never written
  const std::string& s = line.str();
  const logdata::RecordFields f = logdata::DecodeRecord(s.data(), s.data() + s.size());
  m_co2[slot] = f.co2;
  m_tempF10[slot] = logdata::ToFahrenheit10(f.temperatureC10);
  m_rh10[slot] = f.rh10;
}

int CLoggerDlg::toFahrenheit10(int celsius10) { return logdata::ToFahrenheit10(celsius10); }

void CLoggerDlg::computeTimeBase() {
  const std::uint32_t n = m_recordCount;
  const std::uint32_t p = m_samplesPerMinute;
  const std::uint32_t h0 = static_cast<std::uint32_t>(m_dlHour);
  const std::uint32_t m0 = static_cast<std::uint32_t>(m_dlMinute);
  const std::uint32_t s0 = static_cast<std::uint32_t>(m_dlSecond);
  TimeBase& tb = m_timeBase;

  const std::uint32_t perHour = p * 60u;
  // A zero rate never happens (it is fixed at 2); guard the divisions anyway.
  const std::uint32_t hours = perHour ? n / perHour : 0u;
  tb.spanDays = hours / 24u;
  const std::uint32_t r = hours % 24u;
  const std::uint32_t minutes = p ? (n - hours * perHour) / p : 0u;

  if (r > h0) {
    tb.startHour = h0 - r + 24u;
    tb.spanDays += 1u;
  } else {
    tb.startHour = h0 - r;
  }
  if (minutes > m0) {
    tb.startMinute = m0 - minutes + 60u;
    if (tb.startHour == 0u) {
      tb.startHour = 23u;
      tb.spanDays += 1u;
    } else {
      tb.startHour -= 1u;
    }
  } else {
    tb.startMinute = m0 - minutes;
  }
  tb.startSecond = (n % 2u) ? (s0 + 30u) % 60u : s0;

  tb.stampHour = tb.startHour;
  tb.stampMinute = tb.startMinute;
  tb.stampSecond = tb.startSecond;
  tb.stampDay = 1u;
}

void CLoggerDlg::clearSamples() {
  std::fill(std::begin(m_co2), std::end(m_co2), 0);
  std::fill(std::begin(m_tempF10), std::end(m_tempF10), 0);
  std::fill(std::begin(m_rh10), std::end(m_rh10), 0);
}

std::uint32_t CLoggerDlg::storedCount() const { return std::min(m_recordCount, kSampleCapacity); }
