// Helpers shared by the tests: private configuration folders, temporary folders, files, build paths.
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
std::string MakeTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tamberlin-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}
}  // namespace

ScopedConfigHome::ScopedConfigHome() : m_path(MakeTempDir()) {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    m_old = old;
    m_hadOld = true;
  }
  setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  if (m_hadOld)
    setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  if (const char* old = std::getenv(name)) m_old = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedTempDir::ScopedTempDir() : m_path(MakeTempDir()) {}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string BuildPath(const std::string& relative) { return std::string(TAMBERLIN_BUILD_DIR) + "/" + relative; }
