// The fast readers against the rules they stand for: the whole-buffer line scan
// against NextLine, and the record decoder, line after line, against DecodeRecord.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "logdata/line_rule.h"
#include "logdata/record_rule.h"

namespace {

struct Lines {
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // begin, length
  std::size_t rest = 0;
};

Lines ByNextLine(const std::string& data, std::size_t pos) {
  Lines out;
  std::size_t begin = 0, length = 0;
  while (logdata::NextLine(data.data(), data.size(), pos, begin, length)) out.lines.emplace_back(begin, length);
  out.rest = pos;
  return out;
}

Lines ByForEachLine(const std::string& data, std::size_t pos) {
  Lines out;
  out.rest = logdata::ForEachLine(data.data(), data.size(), pos, [&](const char* line, std::size_t length) {
    out.lines.emplace_back(static_cast<std::size_t>(line - data.data()), length);
  });
  return out;
}

void ExpectSameLines(const std::string& data, std::size_t pos) {
  const Lines want = ByNextLine(data, pos);
  const Lines got = ByForEachLine(data, pos);
  ASSERT_EQ(got.lines, want.lines) << "pos " << pos << " of " << data.size() << " bytes";
  ASSERT_EQ(got.rest, want.rest) << "pos " << pos << " of " << data.size() << " bytes";
}

// A CR LF on each side of the 64-byte blocks, empty lines, an LF first, a CR LF at
// the start position itself, a CR at the very end.
TEST(ForEachLine, GivesTheLinesOfNextLineAtTheEdges) {
  std::string blockEdge(200, 'a');
  for (std::size_t at : {62, 63, 64, 65, 127, 128}) blockEdge.replace(at, 2, "\r\n");
  const std::vector<std::string> cases = {
      "",
      "\r\n",
      "\r\n\r\nabc\r\n",
      "\nabc\r\n\n12,3,\r\n",
      "a\r\r\n\n\r\n\r",
      "x\n\r\ny",
      blockEdge,
      std::string(63, 'b') + "\r\n" + std::string(70, 'c') + "\r\n",
      std::string(64, '\r') + std::string(64, '\n'),
  };
  for (const std::string& data : cases)
    for (std::size_t pos = 0; pos <= data.size(); ++pos) ExpectSameLines(data, pos);
}

TEST(ForEachLine, GivesTheLinesOfNextLineForAnyBytes) {
  std::mt19937 random(20261219);
  const char alphabet[] = {'\r', '\n', 'a', ','};
  for (int round = 0; round < 3000; ++round) {
    std::string data(random() % 300, ' ');
    for (char& c : data) c = alphabet[random() % 4];
    const std::size_t pos = data.empty() ? 0 : random() % (data.size() + 1);
    ExpectSameLines(data, pos);
  }
}

void ExpectDecodedAsTheRule(logdata::RecordDecoder& decoder, const std::string& line) {
  const logdata::RecordFields want = logdata::DecodeRecord(line.data(), line.data() + line.size());
  const logdata::RecordFields got = decoder.Decode(line.data(), line.size());
  ASSERT_EQ(got.co2, want.co2) << '"' << line << '"';
  ASSERT_EQ(got.temperatureC10, want.temperatureC10) << '"' << line << '"';
  ASSERT_EQ(got.rh10, want.rh10) << '"' << line << '"';
}

// One decoder for a whole sequence, as a file is read: a line that looks like the
// one before only in part must not be read by that line's layout.
TEST(RecordDecoder, ReadsEachLineAsDecodeRecordDoes) {
  logdata::RecordDecoder decoder;
  const std::vector<std::string> lines = {
      "\n1234,235,456,  D1 14:0:30",
      "\n1234,235,456,  D1 14:1:0",
      "\n999,235,456,  D1 14:1:30",
      "\n1234,2a5,456,  D1 14:2:0",
      "\n1234,-35,456,  D1 14:2:30",
      "\n1234,235,4567,  D1 14:3:0",
      "\n1234,235,45678,  D1 14:3:30",
      "\n12345,235,456,  D1 14:4:0",
      "\n1234,235 ,456,  D1 14:4:30",
      "\n1234,,456,  D1 14:5:0",
      "\n,235,456,  D1 14:5:30",
      "\n1234,235,456  D1 14:6:0 ...",
      "1234,235,456,  D1 14:6:30",
      "\n1234,235,456,",
      "\n1,2,3,",
      "\n1,2,3,4,5,6,7,8,9,10,11",
      "\n0000,0000,0000,  D1 0:0:0",
      "\n9999,9999,9999,  D1 0:0:30",
      "\n+123,235,456,  D1 14:7:0",
      "\n 123,235,456,  D1 14:7:30",
      "\n1234,235,456,  D1 14:8:0",
  };
  for (const std::string& line : lines) ExpectDecodedAsTheRule(decoder, line);
}

TEST(RecordDecoder, ReadsAnyLineAsDecodeRecordDoes) {
  std::mt19937 random(1219);
  const char bytes[] = "0123456789,,,-+ D:\n\r";
  logdata::RecordDecoder decoder;
  std::string line;
  for (int round = 0; round < 20000; ++round) {
    if (round % 3 == 0 || line.empty()) {
      // A meter's line, its field widths and signs drawn at random.
      line = "\n";
      for (int f = 0; f < 3; ++f) {
        if (random() % 8 == 0) line += '-';
        for (unsigned d = random() % 6; d > 0; --d) line += static_cast<char>('0' + random() % 10);
        line += ',';
      }
      line += "  D1 12:34:56";
    } else {
      // The line before with one byte changed, so that its layout is almost the same.
      line[random() % line.size()] = bytes[random() % (sizeof bytes - 1)];
    }
    ExpectDecodedAsTheRule(decoder, line);
  }
}

}  // namespace

namespace {

// Every number of one to four digits, leading zeros included, with any byte after it
// in the word: the four-digit reader gives what the number rule reads.
TEST(ReadFourDigits, ReadsEveryFieldOfOneToFourDigits) {
  for (unsigned digits = 1; digits <= 4; ++digits) {
    unsigned limit = 1;
    for (unsigned k = 0; k < digits; ++k) limit *= 10;
    for (unsigned value = 0; value < limit; ++value) {
      char text[5] = {',', ',', ',', ',', '\0'};
      for (unsigned k = 0, v = value; k < digits; ++k, v /= 10) text[digits - 1 - k] = static_cast<char>('0' + v % 10);
      // Past the digits: a comma, or whatever a line holds there.
      for (char after : {',', '9', '\xFF'}) {
        for (unsigned k = digits; k < 4; ++k) text[k] = after;
        std::uint32_t word;
        std::memcpy(&word, text, 4);
        ASSERT_EQ(logdata::ReadFourDigits(word, digits), static_cast<int>(value))
            << std::string(text, digits) << " after " << static_cast<int>(after);
      }
    }
  }
}

}  // namespace
