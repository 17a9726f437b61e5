// The sample store without the dialog: its capacity, the time base, the log a
// download or an Open fills (DownloadLog) and the store that adds the three sample
// arrays (SampleStore), so that the dialog, the command line, the tests and the
// benchmarks fill and read a store by the very same rules.
#pragma once

#include <cstdint>

#include "logdata/number_text.h"
#include "logdata/record_rule.h"
#include "platform/cstring.h"

// Samples per channel. Every slot index used to write or read the sample arrays must
// be below this.
inline constexpr std::uint32_t kSampleCapacity = 65520;

// Seconds between two samples; one sample every 30 s is 2 a minute.
inline constexpr std::uint32_t kSamplePeriodSeconds = 30;
inline constexpr std::uint32_t kSamplesPerMinute = 60 / kSamplePeriodSeconds;

struct TimeBase {
  std::uint32_t startHour = 0;
  std::uint32_t startMinute = 0;
  std::uint32_t startSecond = 0;
  std::uint32_t spanDays = 0;
  std::uint32_t stampHour = 0;
  std::uint32_t stampMinute = 0;
  std::uint32_t stampSecond = 0;
  std::uint32_t stampDay = 0;
};

namespace logdata {

// The three arrays of a store, each of kSampleCapacity entries.
struct Samples {
  std::int32_t* co2;
  std::int32_t* tempF10;
  std::int32_t* rh10;
};

// What a download fills besides the samples, and what an Open sets of it: the text
// that came, the counts, the download clock and why a download ended. The command
// line's download holds just this; the dialog holds a SampleStore.
struct DownloadLog {
  CString m_lineBuf;              // the line being received
  CString m_rawLog;               // every byte received, the clock put before the header
  std::uint32_t m_rawLogPos = 0;  // buildSaveText's read position in m_rawLog
  CString m_saveText;             // what Save writes
  std::uint32_t m_expectedCount = 0;
  std::uint32_t m_recordCount = 0;
  std::uint32_t m_writeIndex = 0;
  std::uint32_t m_idleTicks = 0;
  bool m_headerSeen = false;
  // Set when a download or an Open went past kSampleCapacity; the user is told once.
  bool m_capacityExceeded = false;
  // Why a download ended before its meter went quiet (a DownloadStop), told at its end.
  int m_downloadStop = 0;
  // The meter was lost (its queue could not be asked) during the download.
  bool m_meterLost = false;
  // Ticks since the download started, idle or not, and the bytes of the record lines
  // taken (with their CR LF): what the time limit of a download is measured by.
  std::uint32_t m_pollTicks = 0;
  std::uint64_t m_recordBytes = 0;
  // Where the download clock stands in m_rawLog ("%d,%d,%d," before the header), so
  // that a short download can move it to its last record.
  std::uint32_t m_clockAt = 0;
  std::uint32_t m_clockLength = 0;
  // Record lines that do not have the form the meter sends, and the numbers (from 1)
  // of the first few of them.
  static constexpr int kOddLinesNamed = 3;
  std::uint32_t m_oddLines = 0;
  std::uint32_t m_oddLineNumbers[kOddLinesNamed] = {};
  int m_dlHour = 0;
  int m_dlMinute = 0;
  int m_dlSecond = 0;
  // The same moment as UTC seconds: when the header line arrived (the clock above is
  // its local time then).
  std::int64_t m_dlInstant = 0;
  TimeBase m_timeBase;
};

// A DownloadLog with the samples of its records.
struct SampleStore : DownloadLog {
  std::int32_t m_co2[kSampleCapacity] = {};
  std::int32_t m_tempF10[kSampleCapacity] = {};
  std::int32_t m_rh10[kSampleCapacity] = {};

  Samples samples() { return Samples{m_co2, m_tempF10, m_rh10}; }
  // The number of samples held in the arrays: min(m_recordCount, kSampleCapacity).
  std::uint32_t storedCount() const { return m_recordCount < kSampleCapacity ? m_recordCount : kSampleCapacity; }
};

// The start of a log of recordCount samples whose download clock is hour:minute:second,
// with the running stamp put back to the start and day 1.
TimeBase ComputeTimeBase(std::uint32_t recordCount, std::uint32_t samplesPerMinute, int hour, int minute, int second);

// Moves the running stamp on by one sample period (30 s), across midnight to the next day.
// Inline: Save runs it once per record.
inline void AdvanceStamp(TimeBase& tb) {
  tb.stampSecond += kSamplePeriodSeconds;
  if (tb.stampSecond > 59) {
    tb.stampSecond -= 60;
    if (++tb.stampMinute > 59) {
      tb.stampMinute = 0;
      if (++tb.stampHour > 23) {
        tb.stampHour = 0;
        ++tb.stampDay;
      }
    }
  }
}

void ClearSamples(const Samples& samples);

// A record's fields into slot (ignored at or above the capacity): CO2, temperature
// converted to tenths of °F, humidity.
inline void StoreFields(const Samples& samples, std::uint32_t slot, const RecordFields& f) {
  if (slot >= kSampleCapacity) return;  // past the store: counted by the caller, never written
  samples.co2[slot] = f.co2;
  samples.tempF10[slot] = ToFahrenheit10(f.temperatureC10);
  samples.rh10[slot] = f.rh10;
}

// Decodes the first three fields of a record line into slot, as StoreFields.
void StoreRecord(const Samples& samples, std::uint32_t slot, const char* line, std::size_t length);

}  // namespace logdata
