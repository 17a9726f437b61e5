// The command line's settings file, $XDG_CONFIG_HOME/tamberlin/tamberlin-log.conf
// (~/.config/… by default): "key = value" lines, "#" comments. It names where push
// sends (influx, db, org, bucket), the files that hold its secrets (token-file,
// login-file) and its batch size and time-out; never a secret itself.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct CommandSettings {
  std::string path;  // the file read, or looked for
  bool found = false;
  std::string influx, db, org, bucket;
  std::string tokenFile, loginFile;  // absolute ("~/" and relative paths resolved)
  std::optional<unsigned> batch, timeout;
};

// The settings file's path by the XDG rules.
std::string SettingsPath();
// Reads the settings file (none: all empty). Fails (exit 1) naming the file and line
// of a line it cannot read, an unknown key, or a secret written into it.
CommandSettings ReadSettings();
// Reads the settings from path (for tests).
CommandSettings ReadSettingsFile(const std::string& path);

}  // namespace cli
