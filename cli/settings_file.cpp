// The settings file of the command line, read line by line.
#include "cli/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/failure.h"

namespace cli {

namespace {

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "";
}

// "~/x" under the home folder, "x" beside the settings file.
std::string ResolvePath(const std::string& value, const std::string& settingsPath) {
  if (value.rfind("~/", 0) == 0) return Home() + value.substr(1);
  if (!value.empty() && value[0] == '/') return value;
  const std::size_t slash = settingsPath.rfind('/');
  return (slash == std::string::npos ? std::string(".") : settingsPath.substr(0, slash)) + "/" + value;
}

}  // namespace

std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative folder.
  const std::string base = config && config[0] == '/' ? std::string(config) : Home() + "/.config";
  return base + "/tamberlin/tamberlin-log.conf";
}

CommandSettings ReadSettings() { return ReadSettingsFile(SettingsPath()); }

CommandSettings ReadSettingsFile(const std::string& path) {
  CommandSettings s;
  s.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return s;
    Fail(path + ": " + std::strerror(errno));
  }
  s.found = true;
  std::string line;
  int number = 0;
  const auto bad = [&](const std::string& why) { Fail(path + ", line " + std::to_string(number) + ": " + why); };
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) bad("not \"key = value\"");
    const std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    const auto number_value = [&](unsigned low, unsigned high) {
      char* end = nullptr;
      errno = 0;
      const unsigned long v = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end || errno || v < low || v > high || value[0] == '-')
        bad(key + ": \"" + value + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high));
      return static_cast<unsigned>(v);
    };
    if (key == "influx")
      s.influx = value;
    else if (key == "db")
      s.db = value;
    else if (key == "org")
      s.org = value;
    else if (key == "bucket")
      s.bucket = value;
    else if (key == "token-file")
      s.tokenFile = ResolvePath(value, path);
    else if (key == "login-file")
      s.loginFile = ResolvePath(value, path);
    else if (key == "batch")
      s.batch = number_value(1, 1000000);
    else if (key == "timeout")
      s.timeout = number_value(1, 3600);
    else if (key == "token" || key == "password" || key == "user")
      // Its value is not repeated: it may be the secret itself.
      bad(key + ": secrets are not kept here; name a file holding it with token-file or login-file");
    else
      bad("unknown key \"" + key + "\"");
  }
  if (in.bad()) Fail(path + ": cannot be read");
  return s;
}

}  // namespace cli
