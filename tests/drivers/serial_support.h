// Helpers for the serial driver's tests: the library loaded by path (it exports the
// same names as the other drivers, so it is never linked), pseudo-terminals whose
// master side plays the meter, and scoped environment variables.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/d2xx.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace serial_test {

// The serial driver, opened by its build path, with every operation resolved.
struct SerialLib {
  void* dl = nullptr;
#define SERIAL_TEST_MEMBER(name, params) PFN_##name name = nullptr;
  TAMBERLIN_D2XX_OPERATIONS(SERIAL_TEST_MEMBER)
#undef SERIAL_TEST_MEMBER

  SerialLib() {
    dl = dlopen(BuildPath("lib/tamberlin/libftd2xx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) return;
#define SERIAL_TEST_RESOLVE(name, params) name = reinterpret_cast<PFN_##name>(dlsym(dl, #name));
    TAMBERLIN_D2XX_OPERATIONS(SERIAL_TEST_RESOLVE)
#undef SERIAL_TEST_RESOLVE
  }
  ~SerialLib() {
    if (dl) dlclose(dl);
  }
  SerialLib(const SerialLib&) = delete;
  SerialLib& operator=(const SerialLib&) = delete;

  bool complete() const {
    bool all = dl != nullptr;
#define SERIAL_TEST_CHECK(name, params) all = all && name != nullptr;
    TAMBERLIN_D2XX_OPERATIONS(SERIAL_TEST_CHECK)
#undef SERIAL_TEST_CHECK
    return all;
  }
};

// Shared with the other tests.
using ScopedEnv = ::ScopedEnv;

// A pseudo-terminal: the test writes and reads the meter's side on the master; the
// driver opens the slave path. A second slave descriptor of the test's own lets it
// look at the terminal's settings and wait for bytes to arrive.
struct Pty {
  int master = -1;
  int watch = -1;
  std::string slavePath;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    if (const char* name = ptsname(master)) slavePath = name;
    watch = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  ~Pty() {
    HangUp();
    if (watch >= 0) close(watch);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master >= 0 && watch >= 0; }
  void HangUp() {
    if (master >= 0) close(master);
    master = -1;
  }
  termios Settings() const {
    termios t{};
    tcgetattr(watch, &t);
    return t;
  }
  // The meter sends: bytes written on the master, then a wait until the slave's line
  // discipline holds them (pty input is delivered by a kernel worker, not at once).
  bool Send(const std::string& bytes) const {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
    return WaitQueued(bytes.size());
  }
  bool WaitQueued(std::size_t count) const {
    for (int round = 0; round < 1000; ++round) {
      int queued = 0;
      if (ioctl(watch, FIONREAD, &queued) == 0 && queued >= static_cast<int>(count)) return true;
      usleep(5000);
    }
    return false;
  }
};

// Runs tamberlin-pty-meter with the given options and reads the terminal path it
// prints; SIGTERM and a wait at the end.
class PtyMeter {
 public:
  explicit PtyMeter(std::vector<std::string> options) {
    std::string program = BuildPath("bin/tamberlin-pty-meter");
    std::vector<char*> argv{program.data()};
    for (std::string& o : options) argv.push_back(o.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line is the path; end of file (the program failed) ends the wait.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') m_path.push_back(c);
    close(out[0]);
  }
  ~PtyMeter() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      Wait();
    }
  }
  const std::string& path() const { return m_path; }
  int Wait() {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) m_pid = -1;
    return status;
  }

 private:
  pid_t m_pid = -1;
  std::string m_path;
};

}  // namespace serial_test
