// Samples as the archive stores them: a piece's samples in blocks of up to
// kBlockSamples, each block one row holding its first instant and its values packed as
// little-endian integers (2 bytes each when every value fits, else 4). One row per
// block rather than per sample keeps reading a month a few hundred rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace archive {

inline constexpr std::uint32_t kBlockSamples = 480;  // four hours

// The bytes of a block of values and their width (2 or 4).
struct EncodedBlock {
  int width = 2;
  std::string data;
};
EncodedBlock EncodeBlock(std::span<const Values> values);

// Appends the count values of a block to out; false when its bytes are not count
// values of that width.
bool DecodeBlock(int width, const void* data, std::size_t size, std::uint32_t count, std::vector<Values>& out);

}  // namespace archive
