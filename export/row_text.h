// What the row formats share: the texts of the small numbers a row holds, made once
// per export, and a buffer that rows are written straight into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "export/formats.h"
#include "logdata/number_text.h"

namespace exports {

// The texts of the small values a row holds, made once for an export: a meter's
// CO2, temperature and humidity nearly always fall in these ranges, and a row then
// takes each of its numbers as one word instead of writing it digit by digit.
class NumberTexts {
 public:
  static constexpr std::int32_t kInts = 4096;    // 0 to 4095 ppm
  static constexpr std::int32_t kTenths = 2048;  // 0.0 to 204.7
  NumberTexts() {
    for (std::int32_t v = 0; v < kInts; ++v) Make(m_ints[v], v, logdata::PutInt);
    for (std::int32_t v = 0; v < kTenths; ++v) Make(m_tenths[v], v, logdata::PutTenths);
  }
  char* Int(char* p, std::int32_t v) const {
    return static_cast<std::uint32_t>(v) < kInts ? Put(p, m_ints[v]) : logdata::PutInt(p, v);
  }
  char* Tenths(char* p, std::int32_t v) const {
    return static_cast<std::uint32_t>(v) < kTenths ? Put(p, m_tenths[v]) : logdata::PutTenths(p, v);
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
// (a resize only fills what it adds). With a drain, each kStep bytes go out through it
// and out's buffer is written again from its start: the memory a process touches for
// its output stays that of one step, each page of which a fresh process must have the
// system clear first (for a full log's text, more than the rest of an export costs).
class TextWriter {
 public:
  static constexpr std::size_t kRowRoom = 160;  // more than any row can take
  static constexpr std::size_t kStep = 65536;
  TextWriter(std::string& out, const ExportSettings& settings)
      : m_out(out), m_drain(settings.drain), m_context(settings.drainContext) {}
  // Where the next row goes; room for kRowRoom bytes.
  char* Row() {
    if (m_drain && m_used >= kStep) Drain();
    if (m_out.size() - m_used < kRowRoom) m_out.resize(m_used + kRowRoom + kStep);
    return m_out.data() + m_used;
  }
  void Done(char* end) { m_used = static_cast<std::size_t>(end - m_out.data()); }
  void Append(const std::string& text) {
    if (m_drain && m_used + text.size() > kStep) Drain();
    if (m_out.size() - m_used < text.size()) m_out.resize(m_used + text.size() + kStep);
    std::memcpy(m_out.data() + m_used, text.data(), text.size());
    m_used += text.size();
  }
  void Finish() {
    if (m_drain) {
      Drain();
      m_out.clear();
    } else {
      m_out.resize(m_used);
    }
  }

 private:
  void Drain() {
    if (m_used) m_drain(m_context, m_out.data(), m_used);
    m_used = 0;
  }
  std::string& m_out;
  TextDrain m_drain;
  void* m_context;
  std::size_t m_used = 0;
};

// Copies a C string to p; returns the end.
inline char* Put(char* p, const char* text) {
  while (*text) *p++ = *text++;
  return p;
}

}  // namespace exports
