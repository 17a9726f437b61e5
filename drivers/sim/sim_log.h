// The log a simulated meter answers "SAN-0001" with.
#pragma once

#include <string>

namespace sim {

// A generated log: header "<header>,<records>" CR LF, then one "co2,temp,rh," CR LF line
// per 30-second sample of an occupied room, starting at midnight: CO2 in ppm (400 …
// 1500), temperature in tenths of °C (190 … 240), RH in tenths of % (350 … 600). The
// meter index varies the noise so that two meters do not hold the same bytes.
std::string GenerateLog(const std::string& header, long records, int meterIndex);

}  // namespace sim
