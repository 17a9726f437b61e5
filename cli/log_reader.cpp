// Data files read for the commands.
#include "cli/log_reader.h"

#include <cstdio>

#include "cli/failure.h"

namespace cli {

logdata::RecordLog ReadLog(const std::string& path, const std::optional<logdata::Date>& date, bool withStore) {
  logdata::RecordLog log;
  std::string reason;
  if (!logdata::ReadRecordLog(log, path, date, withStore, reason)) Fail(path + ": " + reason);
  return log;
}

void NoteUnknownDate(const logdata::RecordLog& log, const char* what) {
  if (log.firstDay) return;
  if (!log.clockKnown) {
    std::fprintf(stderr,
                 "tamberlin-log: the date of %s is unknown (its header holds no clock time); %s are its day "
                 "numbers\n",
                 log.path.c_str(), what);
    return;
  }
  std::fprintf(stderr,
               "tamberlin-log: the date of %s is unknown (its name is not one Save proposes); %s are its day "
               "numbers; --date YYYY-MM-DD gives the first day\n",
               log.path.c_str(), what);
}

}  // namespace cli
