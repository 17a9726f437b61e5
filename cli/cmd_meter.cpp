// meters and download: the attached meters, and a whole log fetched as the dialog's
// Connect and Download Data fetch it, written as Save writes it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "meter/driver_link.h"
#include "logdata/data_file.h"
#include "logdata/download.h"
#include "meter/connect_steps.h"

namespace cli {

namespace {

unsigned long long MillisecondsNow() {
  return static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void LoadLink(CMeterLink& link, const std::string& driver) {
  CString problem;
  if (!link.Load(driver, problem)) Fail(problem.str());
}

// What the driver library lacks: the first entry it does not export, which leaves
// that entry and every one looked up after it unbound.
std::string LacksText(const CMeterLink& link) { return "the driver library lacks " + link.m_missingEntry.str(); }

// The reason a driver call failed: the entry the library lacks when the call's own
// entry is unbound (entryBound false), or the status.
std::string DriverReason(const CMeterLink& link, FT_STATUS status, bool entryBound) {
  if (!entryBound) return LacksText(link);
  switch (status) {
    case FT_DEVICE_NOT_FOUND:
      return "no such meter is attached";
    case FT_DEVICE_NOT_OPENED:
      return "the meter cannot be opened (in use, or no permission)";
    case FT_IO_ERROR:
      return "input/output error";
    default:
      return "the driver reports status " + std::to_string(status);
  }
}

// Progress on standard error, when it is a terminal.
class Progress {
 public:
  Progress() : m_terminal(isatty(fileno(stderr)) == 1), m_start(MillisecondsNow()) {}
  void Show(std::uint32_t received, std::uint32_t announced, bool force = false) {
    if (!m_terminal) return;
    const unsigned long long now = MillisecondsNow();
    if (!force && now - m_shown < 200) return;
    m_shown = now;
    const double seconds = static_cast<double>(now - m_start) / 1000.0;
    const double rate = seconds > 0 ? received / seconds : 0;
    const std::uint32_t total = ProgressTotal(received, announced);
    const int width = 30;
    const int filled = total ? static_cast<int>(static_cast<double>(received) / total * width) : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    char left[32] = "--:--";
    if (rate > 0 && total >= received) {
      const long remaining = static_cast<long>((total - received) / rate + 0.5);
      std::snprintf(left, sizeof left, "%ld:%02ld", remaining / 60, remaining % 60);
    }
    std::fprintf(stderr, "\r[%s] %u/%u records  %.0f/s  %s left ", bar.c_str(), received, total, rate, left);
    std::fflush(stderr);
  }
  void End() {
    if (m_terminal) std::fputs("\n", stderr);
  }
  bool Terminal() const { return m_terminal; }

 private:
  static std::uint32_t ProgressTotal(std::uint32_t received, std::uint32_t announced) {
    return logdata::ProgressCount(received, announced);
  }
  bool m_terminal;
  unsigned long long m_start;
  unsigned long long m_shown = 0;
};

// The command line as the host of a download: the link to the meter, and progress.
class CliTick final : public logdata::DownloadHost {
 public:
  CliTick(const logdata::DownloadLog& log, CMeterLink& link, Progress& progress)
      : m_log(log), m_link(link), m_progress(progress) {}

  bool canPoll() override { return m_connected; }
  FT_STATUS ftGetQueueStatus(std::uint32_t* waiting) override { return m_link.ftGetQueueStatus(waiting); }
  FT_STATUS ftRead(void* buffer, std::uint32_t toRead, std::uint32_t* returned) override {
    return m_link.ftRead(buffer, toRead, returned);
  }
  void onLost() override {
    m_link.ftClose();
    m_link.m_open = false;
    m_connected = false;
  }
  void onHeader() override { m_progress.Show(0, m_log.m_expectedCount, true); }
  void onRecord() override { m_progress.Show(m_log.m_writeIndex, m_log.m_expectedCount); }

 private:
  const logdata::DownloadLog& m_log;
  CMeterLink& m_link;
  Progress& m_progress;
  bool m_connected = true;
};

}  // namespace

int RunMeters(const std::string& driver) {
  CMeterLink link;
  LoadLink(link, driver);
  std::uint32_t count = 0;
  const FT_STATUS status = link.ftListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
  if (status != FT_OK)
    Fail("the attached meters cannot be listed: " + DriverReason(link, status, link.m_pFT_ListDevices != nullptr));
  std::string out = meter::MeterCountLine(count).str() + "\n";
  for (std::uint32_t k = 1; k <= count; ++k) out += meter::MeterLine(k).str() + "\n";
  WriteStdout(out);
  return 0;
}

int RunDownload(const DownloadOptions& options) {
  // An output that would be refused is refused before the meter is asked.
  if (!options.output.empty()) CheckOutputs({options.output}, options.force);

  CMeterLink link;
  LoadLink(link, options.driver);
  const std::string meterName = "meter " + std::to_string(options.meter);

  // Connect: open with the line settings, then reset, purge and time-outs.
  const FT_STATUS opened = meter::OpenWithLineSettings(link, options.meter - 1);
  if (opened != FT_OK) Fail(meterName + " cannot be opened: " + DriverReason(link, opened, link.m_pFT_Open != nullptr));
  link.m_open = true;
  // Without these the request cannot go out or the answer cannot come in.
  if (!link.m_pFT_Write || !link.m_pFT_Read || !link.m_pFT_GetQueueStatus)
    Fail(meterName + " cannot be read: " + LacksText(link));
  meter::PrepareConnected(link);
  link.ftSetTimeouts(meter::kTimeoutMs, meter::kTimeoutMs);

  // Download Data: purge, the request, then a tick every 100 ms until 16 silent ones.
  // The text and the counts only: the command line draws nothing, so it keeps no samples.
  logdata::DownloadLog s;
  link.ftPurge(FT_PURGE_RX);
  char request[8];
  std::memcpy(request, kDownloadCommand, sizeof request);
  std::uint32_t written = 0;
  link.ftWrite(request, sizeof request, &written);
  logdata::ResetDownload(s, nullptr);
  s.m_idleTicks = 0;

  Progress progress;
  CliTick host(s, link, progress);
  for (;;) {
    Sleep(kDownloadPollMs);
    const logdata::TickResult tick = logdata::PollTick(s, nullptr, host);
    if (tick == logdata::TickResult::Finished || tick == logdata::TickResult::Stopped) break;
  }
  progress.Show(s.m_writeIndex, s.m_expectedCount, true);
  progress.End();

  // No header line: no log, and nothing is written.
  const logdata::DownloadEnd end = logdata::DownloadEndKind(s);
  if (!s.m_headerSeen) {
    if (end == logdata::DownloadEnd::Stopped)
      Fail("the download from " + meterName + " was stopped: " + logdata::DownloadStopReason(s.m_downloadStop).str() +
           "; no header line came: no log");
    Fail(meterName + " " + logdata::NoLogReason(s).str() + ": no log came");
  }

  // The end of the download, then Save's text and name.
  logdata::MoveClockToLastRecord(s);
  s.m_timeBase = logdata::ComputeTimeBase(s.m_recordCount, kSamplesPerMinute, s.m_dlHour, s.m_dlMinute, s.m_dlSecond);
  std::size_t pos = s.m_rawLogPos;
  logdata::BuildSaveText(s.m_rawLog.str(), pos, s.m_recordCount, s.m_timeBase, s.m_saveText.str());

  const std::string path = !options.output.empty() ? options.output
                                                   : logdata::ProposedSaveTitle(CTime::GetCurrentTime()).str() + "." +
                                                         logdata::kDataFileExtension;
  WriteOutputs({{path, s.m_saveText.str()}}, options.force);

  // One line: the file, the records, and whatever fell short.
  const std::string shown = path == "-" ? std::string("standard output") : path;
  std::string summary = shown + ": " + std::to_string(s.m_recordCount);
  if (end == logdata::DownloadEnd::Short)
    summary += " of " + std::to_string(s.m_expectedCount) + " records";
  else
    summary += " records";
  if (end != logdata::DownloadEnd::Short && s.m_expectedCount != s.m_recordCount)
    summary += " (the meter announced " + std::to_string(s.m_expectedCount) + ")";
  if (s.m_capacityExceeded)
    summary +=
        "; more than the " + std::to_string(kSampleCapacity) + " samples the chart can show, all kept in the file";
  const CString odd = logdata::OddLinesText(s);
  if (!odd.IsEmpty()) summary += "; " + odd.str();
  if (end == logdata::DownloadEnd::Stopped) {
    std::fprintf(stderr, "tamberlin-log: the download from %s was stopped: %s; %s\n", meterName.c_str(),
                 logdata::DownloadStopReason(s.m_downloadStop).GetString(), summary.c_str());
    return kExitFailure;
  }
  if (end == logdata::DownloadEnd::Short) {
    if (s.m_meterLost)
      std::fprintf(stderr, "tamberlin-log: %s was lost during the download; %s\n", meterName.c_str(), summary.c_str());
    else
      std::fprintf(stderr, "tamberlin-log: the download from %s is incomplete; %s\n", meterName.c_str(),
                   summary.c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "%s\n", summary.c_str());
  return 0;
}

}  // namespace cli
