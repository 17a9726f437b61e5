// Data files for the command-line tests, made as the dialog's Save makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logdata/data_file.h"
#include "logdata/sample_store.h"

// The data file of a download of these record lines, received at h:m:s.
inline std::string SavedFile(const std::vector<std::string>& records, int h, int m, int s,
                             const std::string& header = "HDR") {
  std::string raw = std::to_string(h) + "," + std::to_string(m) + "," + std::to_string(s) + "," + header + "," +
                    std::to_string(records.size()) + "\r\n";
  for (const std::string& r : records) raw += r + "\r\n";
  TimeBase tb = logdata::ComputeTimeBase(static_cast<std::uint32_t>(records.size()), 2, h, m, s);
  std::size_t pos = 0;
  std::string out;
  logdata::BuildSaveText(raw, pos, static_cast<std::uint32_t>(records.size()), tb, out);
  return out;
}

// n records "co2,temp,rh," following the index.
inline std::vector<std::string> CountingRecords(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back(std::to_string(400 + i) + "," + std::to_string(200 + i) + "," + std::to_string(450 + i) + ",");
  return out;
}
