// push: a data file's records sent to an InfluxDB server as line protocol, in
// batches, to the destination of the command line or of the settings file, with the
// secrets read from files or the environment.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cli/commands.h"
#include "cli/influx_client.h"
#include "cli/settings_file.h"
#include "export/formats.h"

namespace cli {

namespace {

constexpr unsigned kDefaultBatch = 5000;
constexpr unsigned kDefaultTimeoutSeconds = 30;

// The first line of a file holding a secret, without its line end and blanks around.
std::string SecretLine(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path + ": the " + std::string(what) + " file cannot be read: " + std::strerror(errno));
  std::string line;
  if (!std::getline(in, line) && in.bad()) Fail(path + ": the " + std::string(what) + " file cannot be read");
  const std::size_t a = line.find_first_not_of(" \t");
  const std::size_t b = line.find_last_not_of(" \t\r");
  line = a == std::string::npos ? "" : line.substr(a, b - a + 1);
  if (line.empty()) Fail(path + ": its first line holds no " + what);
  return line;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The destination: each part from the command line, else the settings file; the
// secrets from the file the command line names, else the environment, else the file
// the settings name.
InfluxTarget Destination(const PushOptions& o, const CommandSettings& s) {
  InfluxTarget t;
  const auto pick = [](const std::string& option, const std::string& setting) {
    return option.empty() ? setting : option;
  };
  t.url = pick(o.influx, s.influx);
  // The API follows the command line's choice when it makes one.
  const bool v2Given = !o.org.empty() || !o.bucket.empty();
  if (!o.db.empty() && v2Given) UsageFail("--db is for the 1.x API, --org and --bucket for the 2.x API: not both");
  if (!o.db.empty() || v2Given) {
    t.database = o.db;
    t.org = pick(o.org, v2Given ? s.org : "");
    t.bucket = pick(o.bucket, v2Given ? s.bucket : "");
  } else {
    t.database = s.db;
    t.org = s.org;
    t.bucket = s.bucket;
    if (!t.database.empty() && (!t.org.empty() || !t.bucket.empty()))
      Fail(s.path + ": db is for the 1.x API, org and bucket for the 2.x API: not both");
  }
  if (t.url.empty()) UsageFail("no server to push to: give --influx URL, or influx = URL in " + s.path);
  const bool v2 = !t.org.empty() || !t.bucket.empty();
  if (v2) {
    if (!o.tokenFile.empty())
      t.token = SecretLine(o.tokenFile, "token");
    else if (!Env("TAMBERLIN_INFLUX_TOKEN").empty())
      t.token = Env("TAMBERLIN_INFLUX_TOKEN");
    else if (!s.tokenFile.empty())
      t.token = SecretLine(s.tokenFile, "token");
  } else {
    std::string login;
    if (!o.loginFile.empty())
      login = SecretLine(o.loginFile, "login");
    else if (!Env("TAMBERLIN_INFLUX_USER").empty())
      login = Env("TAMBERLIN_INFLUX_USER") + ":" + Env("TAMBERLIN_INFLUX_PASSWORD");
    else if (!s.loginFile.empty())
      login = SecretLine(s.loginFile, "login");
    if (!login.empty()) {
      const std::size_t colon = login.find(':');
      if (colon == std::string::npos || colon == 0) Fail("the login is not USER:PASSWORD");
      t.user = login.substr(0, colon);
      t.password = login.substr(colon + 1);
    }
  }
  const unsigned timeout = o.timeout ? *o.timeout : s.timeout ? *s.timeout : kDefaultTimeoutSeconds;
  t.timeoutMs = static_cast<long>(timeout) * 1000;
  return t;
}

}  // namespace

int RunPush(const PushOptions& options) {
  const exports::ExportFormat* influx = exports::FindExportFormat("influx");
  CheckMeterName(options.meter, "push");
  const CommandSettings settings = ReadSettings();
  const InfluxTarget target = Destination(options, settings);
  const unsigned batch = options.batch ? *options.batch : settings.batch ? *settings.batch : kDefaultBatch;

  CInfluxWriter writer;
  std::string reason;
  if (!writer.Open(target, reason)) Fail(reason);

  const logdata::RecordLog log = ReadLog(options.file, options.date);
  CheckKnownDate(log, "push");
  exports::ExportSettings series;
  series.label = options.meter;
  std::string text;
  influx->write(log, series, text);

  const std::vector<std::string_view> batches = LineBatches(text, batch);
  const std::size_t points = CountLines(text);
  std::size_t confirmed = 0;
  if (!SendBatches(
          writer, batches, [&](std::size_t lines) { confirmed += lines; }, reason))
    Fail(reason + " (" + std::to_string(confirmed) + " of " + std::to_string(points) +
         " points were confirmed before it)");
  std::printf("pushed %zu points of %s to %s in %zu batch%s\n", points, options.file.c_str(), writer.Name().c_str(),
              batches.size(), batches.size() == 1 ? "" : "es");
  std::fflush(stdout);
  return 0;
}

}  // namespace cli
