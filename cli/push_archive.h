// push's parts that download also uses: the destination and batch from the options
// and the settings file, and one meter's unsent samples sent from the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive.h"
#include "cli/commands.h"
#include "cli/influx_client.h"
#include "cli/settings_file.h"

namespace cli {

// The destination: each part from the command line, else the settings file; the
// secrets from the file the command line names, else the environment, else the file
// the settings name. Usage failure when no server is named anywhere.
InfluxTarget PushDestination(const PushOptions& options, const CommandSettings& settings);
unsigned PushBatch(const PushOptions& options, const CommandSettings& settings);

struct ArchivePush {
  std::uint64_t points = 0;
  std::size_t batches = 0;
};
// Sends the samples of meter that the writer's destination has not confirmed, in
// batches of at most batch points; the destination's mark moves after each batch the
// server confirmed. Fails (exit 1) at the first batch that is not, with the server's
// reason and what was confirmed before it. confirmed, when given, is told the points
// confirmed so far after each batch's mark has moved.
ArchivePush PushMeter(archive::CArchive& a, const archive::Meter& meter, CInfluxWriter& writer, unsigned batch,
                      const std::function<void(std::uint64_t points)>& confirmed = nullptr);
// "pushed 12 new points of Room 204 (A1B2) to http://… (database air) in 1 batch", or
// that nothing was new.
std::string PushedText(const ArchivePush& done, const archive::Meter& meter, const CInfluxWriter& writer);

}  // namespace cli
