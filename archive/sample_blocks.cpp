// Packing and unpacking a block of samples.
#include "archive/sample_blocks.h"

#include <cstring>
#include <limits>

namespace archive {
namespace {

bool Fits16(std::int32_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

void Put(std::string& out, std::int32_t v, int width) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int b = 0; b < width; ++b) out.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
}

std::int32_t Get(const unsigned char* p, int width) {
  std::uint32_t u = 0;
  for (int b = 0; b < width; ++b) u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
  if (width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
  return static_cast<std::int32_t>(u);
}

}  // namespace

EncodedBlock EncodeBlock(std::span<const Values> values) {
  EncodedBlock block;
  for (const Values& v : values) {
    if (!Fits16(v.co2) || !Fits16(v.temperatureC10) || !Fits16(v.rh10)) {
      block.width = 4;
      break;
    }
  }
  block.data.reserve(values.size() * 3 * static_cast<std::size_t>(block.width));
  for (const Values& v : values) {
    Put(block.data, v.co2, block.width);
    Put(block.data, v.temperatureC10, block.width);
    Put(block.data, v.rh10, block.width);
  }
  return block;
}

bool DecodeBlock(int width, const void* data, std::size_t size, std::uint32_t count, std::vector<Values>& out) {
  if ((width != 2 && width != 4) || size != static_cast<std::size_t>(count) * 3 * static_cast<std::size_t>(width))
    return false;
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t step = static_cast<std::size_t>(width);
  for (std::uint32_t i = 0; i < count; ++i, p += 3 * step)
    out.push_back(Values{Get(p, width), Get(p + step, width), Get(p + 2 * step, width)});
  return true;
}

}  // namespace archive
