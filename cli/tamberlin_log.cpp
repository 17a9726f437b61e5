// The command line of tamberlin-log: subcommands, options, help, version, and the
// exit codes of usage errors and failures.
#include "cli/tamberlin_log.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "export/formats.h"
#include "logdata/version.h"

namespace {

constexpr const char kProgram[] = "tamberlin-log";

// A date option given as YYYY-MM-DD.
std::optional<logdata::Date> DateOption(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const auto date = logdata::ParseDate(text);
  if (!date) cli::UsageFail("--date: \"" + text + "\" is not a date in the form YYYY-MM-DD");
  return date;
}

// The temperature unit of a command that shows temperatures: --unit c|f, and the
// flags earlier releases had (--celsius, --fahrenheit), kept working but left out of
// the help. The unit is given once at most.
struct UnitChoice {
  std::string unit = "c";
  CLI::Option* unitOption = nullptr;
  CLI::Option* celsius = nullptr;
  CLI::Option* fahrenheit = nullptr;
  bool Fahrenheit() const {
    if (unitOption->count() + celsius->count() + fahrenheit->count() > 1)
      cli::UsageFail("--unit: give the temperature unit once, as --unit c or --unit f");
    return fahrenheit->count() || (unitOption->count() && (unit == "f" || unit == "F"));
  }
};

void AddUnitOption(CLI::App* command, UnitChoice& choice) {
  choice.unitOption =
      command->add_option("--unit", choice.unit, "Temperature unit: c (degrees Celsius, the default) or f (Fahrenheit)")
          ->check(CLI::IsMember({"c", "f"}, CLI::ignore_case));
  choice.celsius = command->add_flag("--celsius")->group("");
  choice.fahrenheit = command->add_flag("--fahrenheit")->group("");
}

// The driver library of the commands that reach a meter: by default the one the
// library search finds, as the dialog does; --driver or TAMBERLIN_DRIVER names a file.
void AddDriverOption(CLI::App* command, std::string& driver) {
  command
      ->add_option("--driver", driver,
                   "Driver library file to reach the meter through (default: the libftd2xx.so found)")
      ->envname("TAMBERLIN_DRIVER");
}

int Run(int argc, char** argv) {
  CLI::App app{"Downloads, exports, plots and summarises the logs of the indoor-air meter.", kProgram};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(kProgram) + " " + kFileVersion);
  app.footer("Run \"tamberlin-log COMMAND --help\" for the options of a command.");

  std::string metersDriver;
  CLI::App* meters = app.add_subcommand("meters", "List the attached meters, numbered as the Meter Select list.");
  AddDriverOption(meters, metersDriver);

  cli::DownloadOptions download;
  CLI::App* dl = app.add_subcommand("download", "Download the whole log of a meter into a data file.");
  dl->add_option("-m,--meter", download.meter, "Meter number, as listed by \"meters\" (default 1)")
      ->check(CLI::Range(1, 65));
  dl->add_option("-o,--output", download.output,
                 "Data file to write, - for standard output (default: the name Save proposes, "
                 "YYYY-MM-DD-HH-MM-SS.txt)");
  dl->add_flag("-f,--force", download.force, "Replace an existing output file");
  AddDriverOption(dl, download.driver);

  cli::ExportOptions exp;
  std::string exportDate;
  CLI::App* ex = app.add_subcommand(
      "export", "Export a data file with dates and times: CSV, JSON, InfluxDB line protocol or OpenMetrics.");
  ex->add_option("file", exp.file, "Data file")->required();
  std::vector<std::string> formatNames;
  std::string formatHelp = "Output format:";
  for (const exports::ExportFormat* format : exports::ExportFormats()) {
    formatNames.emplace_back(format->name);
    formatHelp += std::string(formatNames.size() == 1 ? " " : "; ") + format->name + " (" + format->description + ")";
  }
  formatHelp += "; default csv";
  ex->add_option("--format", exp.format, formatHelp)->check(CLI::IsMember(formatNames));
  ex->add_option("-o,--output", exp.output, "File to write, - for standard output (the default)");
  ex->add_option("--date", exportDate, "Date of the data file's day 1, YYYY-MM-DD");
  UnitChoice exportUnit;
  AddUnitOption(ex, exportUnit);
  ex->add_option("--meter", exp.meter, "The meter's name, written by influx and openmetrics (which need it)");
  ex->add_flag("-f,--force", exp.force, "Replace an existing output file");

  cli::PlotOptions plot;
  unsigned page = 0;
  CLI::App* pl = app.add_subcommand("plot", "Draw the chart of a data file as PNG, as the dialog draws it.");
  pl->add_option("file", plot.file, "Data file (not with --archive)");
  pl->add_option("-o,--output", plot.output, "PNG file to write; with --all, OUT-000.png, OUT-001.png, ...")
      ->required();
  CLI::Option* pageOption = pl->add_option("--page", page, "Page to draw, 0 first (default 0)");
  CLI::Option* allOption = pl->add_flag("--all", plot.all, "Draw every page, one image each");
  pageOption->excludes(allOption);
  pl->add_option("--co2-scale", plot.co2Scale, "CO2 magnification: 1, 5, 10 or 25 (default 1)")
      ->check(CLI::IsMember({1u, 5u, 10u, 25u}));
  pl->add_option("--rht-scale", plot.rhtScale, "RH and temperature magnification: 1, 2 or 4 (default 1)")
      ->check(CLI::IsMember({1u, 2u, 4u}));
  UnitChoice plotUnit;
  AddUnitOption(pl, plotUnit);
  pl->add_flag("-f,--force", plot.force, "Replace existing output files");
  std::string plotDate;
  CLI::Option* fromOption = pl->add_option("--from", plot.from,
                                           "Draw an overview of a span instead of pages: its start, local "
                                           "YYYY-MM-DD or YYYY-MM-DDTHH:MM");
  CLI::Option* toOption = pl->add_option("--to", plot.to, "The overview's end (not included), as --from");
  pl->add_option("--date", plotDate, "Date of the log's first day, YYYY-MM-DD (for --from and --to)");
  CLI::Option* plotArchive =
      pl->add_option("--archive", plot.archive, "Draw the overview from this archive instead of a data file");
  pl->add_option("--meter", plot.meter, "The archive's meter to draw: its serial number or label");
  plotArchive->excludes(pageOption)->excludes(allOption);
  fromOption->excludes(pageOption)->excludes(allOption);
  toOption->excludes(pageOption)->excludes(allOption);

  cli::StatsOptions stats;
  std::string statsDate;
  CLI::App* st = app.add_subcommand("stats", "Minimum, maximum, mean and time above CO2 limits, overall and per day.");
  st->add_option("file", stats.file, "Data file")->required();
  // The range is said as it is: 1 to the largest count of ppm a limit can hold.
  st->add_option("-t,--threshold", stats.thresholds, "CO2 limit in ppm; repeat for more (default 1000 and 1400)")
      ->check(CLI::Range(1u, std::numeric_limits<unsigned>::max()));
  st->add_flag("--json", stats.json, "Write JSON");
  st->add_option("--date", statsDate, "Date of the data file's day 1, YYYY-MM-DD");
  UnitChoice statsUnit;
  AddUnitOption(st, statsUnit);

  cli::ServeOptions serve;
  std::string serveDate;
  CLI::App* sv = app.add_subcommand("serve", "Show the history in a browser: a web page served from this machine.");
  sv->add_option("file", serve.files, "Data files, each shown as a meter of its own, instead of the archive");
  sv->add_option("--archive", serve.archive,
                 "The archive to show (default $XDG_DATA_HOME/tamberlin/archive.sqlite, else "
                 "~/.local/share/tamberlin/archive.sqlite)");
  sv->add_option("--date", serveDate, "Date of the first day of every file, YYYY-MM-DD");
  sv->add_option("--listen", serve.listen,
                 "Address and port to listen on (default 127.0.0.1:8470; port 0 picks a free one); an address "
                 "other than loopback needs --token-file");
  sv->add_option("--token-file", serve.tokenFile,
                 "File whose first line is the access token the page must send (16 characters or more)");
  cli::PushOptions push;
  std::string pushDate;
  unsigned pushBatch = 0, pushTimeout = 0;
  CLI::App* pu = app.add_subcommand(
      "push", "Send a data file's records to an InfluxDB server (the destination from the options or the settings).");
  pu->add_option("file", push.file, "Data file")->required();
  pu->add_option("--meter", push.meter, "The meter's name, the points' label tag (required)");
  pu->add_option("--date", pushDate, "Date of the log's first day, YYYY-MM-DD");
  pu->add_option("--influx", push.influx, "The server's URL, such as http://127.0.0.1:8086");
  pu->add_option("--db", push.db, "Database (the 1.x API)");
  pu->add_option("--org", push.org, "Organization (the 2.x API, with --bucket)");
  pu->add_option("--bucket", push.bucket, "Bucket (the 2.x API, with --org)");
  pu->add_option("--token-file", push.tokenFile,
                 "File whose first line is the 2.x API's token (else TAMBERLIN_INFLUX_TOKEN)");
  pu->add_option("--login-file", push.loginFile,
                 "File whose first line is USER:PASSWORD for the 1.x API (else TAMBERLIN_INFLUX_USER and "
                 "TAMBERLIN_INFLUX_PASSWORD)");
  CLI::Option* batchOption =
      pu->add_option("--batch", pushBatch, "Points per request (default 5000)")->check(CLI::Range(1, 1000000));
  CLI::Option* timeoutOption =
      pu->add_option("--timeout", pushTimeout, "Seconds a request may take (default 30)")->check(CLI::Range(1, 3600));

  // A first word that names no command is said so, rather than that one is missing.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->check_name(argv[1]);
    if (!known) {
      std::fprintf(stderr, "%s: unknown command \"%s\"\n%s", kProgram, argv[1], app.help().c_str());
      return cli::kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One clear line, then the usage of the command that was meant.
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    const CLI::App* meant = &app;
    for (const CLI::App* sub : app.get_subcommands()) meant = sub;
    std::fprintf(stderr, "%s", meant->help(meant == &app ? "" : kProgram, CLI::AppFormatMode::Normal).c_str());
    return cli::kExitUsage;
  }

  const CLI::App* command = app.get_subcommands().front();
  try {
    if (command == meters) return cli::RunMeters(metersDriver);
    if (command == dl) return cli::RunDownload(download);
    if (command == ex) {
      exp.date = DateOption(exportDate);
      exp.fahrenheit = exportUnit.Fahrenheit();
      return cli::RunExport(exp);
    }
    if (command == pl) {
      if (pageOption->count()) plot.page = page;
      plot.fahrenheit = plotUnit.Fahrenheit();
      plot.date = DateOption(plotDate);
      return cli::RunPlot(plot);
    }
    if (command == sv) {
      serve.date = DateOption(serveDate);
      return cli::RunServe(serve);
    }
    if (command == pu) {
      push.date = DateOption(pushDate);
      if (batchOption->count()) push.batch = pushBatch;
      if (timeoutOption->count()) push.timeout = pushTimeout;
      return cli::RunPush(push);
    }
    stats.date = DateOption(statsDate);
    stats.fahrenheit = statsUnit.Fahrenheit();
    return cli::RunStats(stats);
  } catch (const cli::Failure& failure) {
    if (failure.code != cli::kExitUsage) throw;
    std::fprintf(stderr, "%s: %s\n", kProgram, failure.message.c_str());
    std::fprintf(stderr, "%s", command->help(kProgram, CLI::AppFormatMode::Normal).c_str());
    return cli::kExitUsage;
  }
}

}  // namespace

int TamberlinLogMain(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const cli::Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", kProgram, failure.message.c_str());
    return failure.code;
  }
}
