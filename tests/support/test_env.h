// Helpers shared by the tests: a private configuration folder per test, and the
// build tree's paths.
#pragma once

#include <optional>
#include <string>

// Creates a fresh temporary folder, points XDG_CONFIG_HOME at it for the life of the
// object, and removes it afterwards.
class ScopedConfigHome {
 public:
  ScopedConfigHome();
  ~ScopedConfigHome();
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_old;
  bool m_hadOld = false;
};

// Sets (or, with a null value or nullopt, removes) an environment variable for the
// life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ScopedEnv(const char* name, std::nullopt_t) : ScopedEnv(name, static_cast<const char*>(nullptr)) {}
  ScopedEnv(const char* name, const std::optional<std::string>& value)
      : ScopedEnv(name, value ? value->c_str() : nullptr) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A fresh temporary folder, removed with the object.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The build tree's folder of a driver library variant, e.g. "drivers/sim".
std::string BuildPath(const std::string& relative);
