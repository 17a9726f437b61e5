// Instants of records from the download's local clock and the system's time zone data.
#include "logdata/record_instant.h"

#include <ctime>

namespace logdata {

namespace {

long long OffsetAt(long long t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  if (!localtime_r(&tt, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace

UtcSeconds LocalInstant(const Date& date, unsigned hour, unsigned minute, unsigned second) {
  // The wall time read as if it were UTC; the instant is that less the offset.
  const long long label =
      DaysFromCivil(date.year, date.month, date.day) * 86400LL + hour * 3600LL + minute * 60LL + second;
  // Offsets a day either side: no zone changes its offset twice within two days.
  const long long before = OffsetAt(label - 86400);
  const long long after = OffsetAt(label + 86400);
  long long offset = before;
  bool found = false;
  for (long long candidate : {before, after}) {
    // Valid when the clock shows this wall time at that instant; of two, the earlier
    // instant (the larger offset) comes first.
    if (OffsetAt(label - candidate) != candidate) continue;
    if (!found || candidate > offset) offset = candidate;
    found = true;
  }
  return label - offset;
}

std::optional<UtcSeconds> DownloadInstant(const RecordLog& log) {
  if (!log.firstDay) return std::nullopt;
  const Date day = AddDays(*log.firstDay, static_cast<long>(log.timeBase.spanDays));
  return LocalInstant(day, static_cast<unsigned>(log.opened.hour), static_cast<unsigned>(log.opened.minute),
                      static_cast<unsigned>(log.opened.second));
}

std::optional<UtcSeconds> RecordInstant(const RecordLog& log, std::size_t index) {
  const auto download = DownloadInstant(log);
  if (!download) return std::nullopt;
  return RecordInstant(*download, log.opened.recordCount, index);
}

}  // namespace logdata
