// Pointing the process at the simulated meter driver, and reading its call trace.
#include "tests/support/sim_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/test_env.h"

namespace {
const char* const kSimVariables[] = {
    "TAMBERLIN_SIM_METERS", "TAMBERLIN_SIM_LOG",         "TAMBERLIN_SIM_RECORDS",
    "TAMBERLIN_SIM_HEADER", "TAMBERLIN_SIM_PACE",        "TAMBERLIN_SIM_LOSE_AFTER",
    "TAMBERLIN_SIM_TRACE",  "TAMBERLIN_SIM_NEVER_QUIET", "TAMBERLIN_SIM_SERIALS",
};

std::optional<std::string> GetEnv(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

void PutEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

std::string MakeTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tamberlin-sim-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}
}  // namespace

ScopedSimEnv::ScopedSimEnv() : m_folder(MakeTempDir()) {
  remember("LD_LIBRARY_PATH");
  // tamberlin-log's own choice of a driver, which a user's shell may hold, is the test's.
  remember("TAMBERLIN_DRIVER");
  unsetenv("TAMBERLIN_DRIVER");
  for (const char* name : kSimVariables) {
    remember(name);
    unsetenv(name);
  }
  m_tracePath = m_folder + "/trace.txt";
  std::filesystem::create_directory(m_folder + "/nodriver");
  set("TAMBERLIN_SIM_TRACE", m_tracePath);
  setMeters(1);
  setPace("fast");
  useFullDriver();
}

ScopedSimEnv::~ScopedSimEnv() {
  for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) PutEnv(it->name, it->value);
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

void ScopedSimEnv::remember(const std::string& name) {
  for (const auto& s : m_saved)
    if (s.name == name) return;
  m_saved.push_back({name, GetEnv(name)});
}

void ScopedSimEnv::set(const std::string& name, std::optional<std::string> value) {
  remember(name);
  PutEnv(name, value);
}

void ScopedSimEnv::setMeters(int count) { set("TAMBERLIN_SIM_METERS", std::to_string(count)); }

void ScopedSimEnv::setLog(const std::string& bytes) {
  const std::string path = m_folder + "/log.txt";
  WriteFileBytes(path, bytes);
  setLogFile(path);
}

void ScopedSimEnv::setLogFile(const std::string& path) { set("TAMBERLIN_SIM_LOG", path); }
void ScopedSimEnv::setRecords(int count) { set("TAMBERLIN_SIM_RECORDS", std::to_string(count)); }
void ScopedSimEnv::setHeader(const std::string& header) { set("TAMBERLIN_SIM_HEADER", header); }
void ScopedSimEnv::setPace(const std::string& pace) { set("TAMBERLIN_SIM_PACE", pace); }
void ScopedSimEnv::setLoseAfter(long bytes) { set("TAMBERLIN_SIM_LOSE_AFTER", std::to_string(bytes)); }

void ScopedSimEnv::useFullDriver() { set("LD_LIBRARY_PATH", BuildPath("drivers/sim")); }
void ScopedSimEnv::useDriverWithout(const std::string& name) {
  set("LD_LIBRARY_PATH", BuildPath("drivers/sim/without_" + name));
}
void ScopedSimEnv::useNoDriver() { set("LD_LIBRARY_PATH", m_folder + "/nodriver"); }

std::vector<std::string> ScopedSimEnv::trace() const { return ReadTraceLines(m_tracePath); }

void ScopedSimEnv::clearTrace() {
  std::error_code ec;
  std::filesystem::remove(m_tracePath, ec);
}

std::vector<std::string> ReadTraceLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> TraceWithout(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) != 0) out.push_back(l);
  return out;
}
