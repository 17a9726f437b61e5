// A data file's records as rows at their true instants.
#include "export/rows.h"

#include <algorithm>

#include "logdata/record_instant.h"

namespace exports {

CRecordRows::CRecordRows(const logdata::RecordLog& log) : m_log(log) {
  if (const auto download = logdata::DownloadInstant(log))
    m_first = logdata::RecordInstant(*download, log.opened.recordCount, 0);
}

std::size_t CRecordRows::Next(Row* rows, std::size_t capacity) {
  const std::size_t n = std::min(capacity, m_log.records.size() - m_next);
  for (std::size_t i = 0; i < n; ++i) {
    const logdata::Record& r = m_log.records[m_next + i];
    rows[i] = Row{m_first + logdata::kRecordPeriodSeconds * static_cast<std::int64_t>(m_next + i), r.co2,
                  r.temperatureC10, r.rh10};
  }
  m_next += n;
  return n;
}

}  // namespace exports
