// A data file read with the time stamp of each record.
#include "logdata/record_log.h"

#include <algorithm>

#include "logdata/record_rule.h"
#include "logdata/stamp_text.h"

namespace logdata {

bool ReadRecordLog(RecordLog& log, const std::string& path, const std::optional<Date>& date, bool withStore,
                   std::string& reasonOut) {
  log.path = path;
  log.records.clear();
  log.firstDay.reset();
  CString problem, reason;
  if (!ReadWholeFile(CString(path), log.bytes, problem, &reason)) {
    reasonOut = reason.str();
    return false;
  }

  // One pass by the Open rules: the records counted by the header and present in the
  // file, each with its stamp, and (for plot) the store as Open leaves it.
  if (withStore && !log.co2) {
    log.co2.reset(new std::int32_t[kSampleCapacity]);
    log.tempF10.reset(new std::int32_t[kSampleCapacity]);
    log.rh10.reset(new std::int32_t[kSampleCapacity]);
  }
  if (withStore) {
    ClearSamples(Samples{log.co2.get(), log.tempF10.get(), log.rh10.get()});
  }
  // Each record line the header counts ends, as Save writes it, in the running stamp;
  // only a line that does not has its stamp read from its text, and keeps the running
  // one when it has none that can be read.
  struct Reader {
    RecordLog& log;
    Samples store;
    bool withStore;
    RecordDecoder decoder;
    RunningStamps& stamps;
    bool stamped = false;

    void onHeader(const OpenedFile& r) {
      stamped = stamps.Start(ComputeTimeBase(r.recordCount, kSamplesPerMinute, r.hour, r.minute, r.second));
      log.records.reserve(std::min<std::size_t>(r.recordCount, log.bytes.size() / 8 + 1));
    }
    void onRecord(const OpenedFile& r, const char* line, std::size_t length) {
      const RecordFields f = decoder.Decode(line, length);
      if (withStore) StoreFields(store, r.writeIndex, f);
      // Without a clock time in its header it is no data file, and is refused.
      if (r.recordLines > r.recordCount || !stamped) return;
      stamps.Next();
      log.records.push_back(
          Record{f.co2, f.temperatureC10, f.rh10, stamps.Day(), stamps.Hour(), stamps.Minute(), stamps.Second()});
      if (!stamps.Ends(line, length)) [[unlikely]] {
        Stamp stamp;
        if (ParseStamp(line, length, stamp)) {
          Record& r = log.records.back();
          r.day = stamp.day;
          r.hour = stamp.hour;
          r.minute = stamp.minute;
          r.second = stamp.second;
        }
      }
    }
  };
  // The clock texts take 46 KB, more than a stack frame should.
  const auto stamps = std::make_unique<RunningStamps>();
  Reader reader{log, Samples{log.co2.get(), log.tempF10.get(), log.rh10.get()}, withStore, {}, *stamps};
  log.opened = ScanDataFileFor(log.bytes, reader);
  const OpenedFile& opened = log.opened;
  CString notData;
  if (!IsDataFile(log.bytes, opened, notData)) {
    reasonOut = "not a data file: " + notData.str();
    return false;
  }

  log.timeBase = ComputeTimeBase(opened.recordCount, kSamplesPerMinute, opened.hour, opened.minute, opened.second);
  if (date) {
    log.firstDay = date;
  } else if (const auto saved = SaveTimeOfName(path)) {
    // The download ended at the latest moment not after the save whose clock is the
    // header's time; the first day lies the span's days before it.
    const long savedSecond = saved->hour * 3600L + saved->minute * 60L + saved->second;
    const long headerSecond = opened.hour * 3600L + opened.minute * 60L + opened.second;
    const Date downloadDay = headerSecond <= savedSecond ? saved->date : AddDays(saved->date, -1);
    log.firstDay = AddDays(downloadDay, -static_cast<long>(log.timeBase.spanDays));
  }
  return true;
}

}  // namespace logdata
