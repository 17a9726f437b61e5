// Points the process at the simulated meter driver (or at no driver at all) for the
// life of the object, and reads the simulator's call trace.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Saves and restores LD_LIBRARY_PATH, TAMBERLIN_DRIVER (removed) and every
// TAMBERLIN_SIM_* variable. On
// construction the simulator's defaults are replaced by test-friendly ones: one
// meter, pace "fast", a trace file in a private folder; LD_LIBRARY_PATH points at the
// full simulated driver in the build tree. The layer reads LD_LIBRARY_PATH at each
// load, the simulator reads its variables at each FT_ListDevices and FT_Open, and the
// trace variable at each call, so changes take effect without restarting anything.
class ScopedSimEnv {
 public:
  ScopedSimEnv();
  ~ScopedSimEnv();
  ScopedSimEnv(const ScopedSimEnv&) = delete;
  ScopedSimEnv& operator=(const ScopedSimEnv&) = delete;

  // Any variable; nullopt removes it.
  void set(const std::string& name, std::optional<std::string> value);

  void setMeters(int count);
  // The answer to "SAN-0001": these bytes, written to a file in the private folder.
  void setLog(const std::string& bytes);
  void setLogFile(const std::string& path);
  void setRecords(int count);
  void setHeader(const std::string& header);
  void setPace(const std::string& pace);  // "line" or "fast"
  void setLoseAfter(long bytes);

  // Which library the layer finds for "Ftd2xx.dll".
  void useFullDriver();                            // build/drivers/sim
  void useDriverWithout(const std::string& name);  // build/drivers/sim/without_<name>
  void useNoDriver();                              // an empty folder

  const std::string& folder() const { return m_folder; }
  const std::string& tracePath() const { return m_tracePath; }
  // The trace lines written so far; clearTrace starts a fresh trace.
  std::vector<std::string> trace() const;
  void clearTrace();

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  void remember(const std::string& name);
  std::vector<Saved> m_saved;
  std::string m_folder;
  std::string m_tracePath;
};

// The lines of a trace file, without their line ends; empty when there is no file.
std::vector<std::string> ReadTraceLines(const std::string& path);
// The lines that do not start with prefix (e.g. leave out the meter list's polling).
std::vector<std::string> TraceWithout(const std::vector<std::string>& lines, const std::string& prefix);
