// The true instant of a data file's record: the download's clock on its date in the
// local time zone, then 30 s of real time back for every record after it, as the
// meter samples and as the archive places a download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "logdata/calendar.h"
#include "logdata/record_log.h"

namespace logdata {

// Seconds since 1970-01-01T00:00:00Z.
using UtcSeconds = std::int64_t;
inline constexpr UtcSeconds kRecordPeriodSeconds = 30;

// The instant a local wall time names, by the system's time zone data. A time that
// the clock shows twice (the hour when daylight saving ends) is the first of the two;
// a time the clock skips is read with the offset in force before the change (as
// UtcOffsetText reads both).
UtcSeconds LocalInstant(const Date& date, unsigned hour, unsigned minute, unsigned second);

// When the download's header arrived: the header's clock on the day the log ends (its
// first day and the time base's days after it). nullopt when the first day is unknown.
std::optional<UtcSeconds> DownloadInstant(const RecordLog& log);

// The instant of record index (0 first) of a download of recordCount records (the
// header's count) that arrived at download: the last record was taken then, each
// earlier one 30 s before.
inline UtcSeconds RecordInstant(UtcSeconds download, std::uint32_t recordCount, std::size_t index) {
  return download - kRecordPeriodSeconds * (static_cast<UtcSeconds>(recordCount) - 1 - static_cast<UtcSeconds>(index));
}
// The same for log.records[index]; nullopt when the first day is unknown.
std::optional<UtcSeconds> RecordInstant(const RecordLog& log, std::size_t index);

}  // namespace logdata
