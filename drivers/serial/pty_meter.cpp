// A meter on a pseudo-terminal: the tool (or anything else) opens the printed slave
// path as if it were the meter's tty. On the request "SAN-0001" it answers with a
// header line and its records, at the pace of the 57600-baud line or at once, and it
// can hang up part-way to play an unplugged meter.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "drivers/sim/sim_log.h"

namespace {

constexpr const char* kRequest = "SAN-0001";
constexpr double kLineBytesPerSecond = 5760.0;  // 57600 baud, 10 bits a byte

constexpr std::chrono::milliseconds kDeliveryGrace{250};

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

struct Options {
  std::string pathFile;
  std::string link;
  std::string logFile;
  std::string header = "TAMB-PTY";
  long records = 2880;
  bool fast = false;
  bool once = false;
  long long hangupAfter = -1;
};

void Usage(std::FILE* out) {
  std::fputs(
      "Usage: tamberlin-pty-meter [options]\n"
      "Plays a meter on a pseudo-terminal and prints the terminal's path.\n\n"
      "  --path-file FILE     also write the path into FILE\n"
      "  --link PATH          make PATH a symbolic link to the terminal (removed at exit)\n"
      "  --log FILE           answer with the bytes of FILE (header line and records)\n"
      "  --records N          records of the generated log (default 2880, one day)\n"
      "  --header TEXT        header field of the generated log (default TAMB-PTY)\n"
      "  --fast               send the answer at once instead of at the line's pace\n"
      "  --hangup-after K     hang up (close the terminal) after K bytes of the answer\n"
      "  --once               exit after the first answer has been read\n"
      "  --help               this text\n",
      out);
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help") {
      Usage(stdout);
      std::exit(0);
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--path-file") {
      if (!value(o.pathFile)) return false;
    } else if (a == "--link") {
      if (!value(o.link)) return false;
    } else if (a == "--log") {
      if (!value(o.logFile)) return false;
    } else if (a == "--header") {
      if (!value(o.header)) return false;
    } else if (a == "--records") {
      if (!value(v)) return false;
      o.records = std::strtol(v.c_str(), nullptr, 10);
    } else if (a == "--hangup-after") {
      if (!value(v)) return false;
      o.hangupAfter = std::strtoll(v.c_str(), nullptr, 10);
    } else {
      std::fprintf(stderr, "tamberlin-pty-meter: unknown option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;  // readers never see half a path
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    Usage(stderr);
    return 2;
  }
  std::string answer;
  if (!o.logFile.empty()) {
    std::ifstream in(o.logFile, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tamberlin-pty-meter: cannot read %s\n", o.logFile.c_str());
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    answer = bytes.str();
  } else {
    answer = sim::GenerateLog(o.header, o.records, 0);  // the simulated meter's day
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("tamberlin-pty-meter: pseudo-terminal");
    return 1;
  }
  const char* name = ptsname(master);
  if (!name) {
    std::perror("tamberlin-pty-meter: ptsname");
    return 1;
  }
  std::string slavePath = name;
  // Our own slave descriptor keeps the terminal alive while the tool closes and
  // reopens it (Connect), and tells how much of the answer is still unread.
  int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    std::perror("tamberlin-pty-meter: open slave");
    return 1;
  }
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B57600);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (!o.link.empty()) {
    ::unlink(o.link.c_str());
    if (::symlink(slavePath.c_str(), o.link.c_str()) != 0) {
      std::perror("tamberlin-pty-meter: link");
      return 1;
    }
  }
  if (!o.pathFile.empty() && !WriteTextFile(o.pathFile, slavePath + "\n")) {
    std::fprintf(stderr, "tamberlin-pty-meter: cannot write %s\n", o.pathFile.c_str());
    return 1;
  }
  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  std::string window;  // the last bytes received, to spot the request
  bool sending = false;
  bool sent = false;
  std::size_t offset = 0;
  std::size_t limit = answer.size();
  if (o.hangupAfter >= 0) limit = std::min<std::size_t>(limit, static_cast<std::size_t>(o.hangupAfter));
  Clock::time_point started;
  Clock::time_point lastWrite;

  while (!g_stop) {
    pollfd p{master, POLLIN, 0};
    bool draining = sent && (o.once || limit < answer.size());
    int r = ::poll(&p, 1, sending || draining ? 5 : 100);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (p.revents & POLLIN)) {
      char buf[256];
      ssize_t n;
      while ((n = ::read(master, buf, sizeof buf)) > 0) {
        for (ssize_t k = 0; k < n; ++k) {
          window.push_back(buf[k]);
          if (window.size() > 8) window.erase(0, window.size() - 8);
          if (window == kRequest) {
            // A new request starts the answer afresh, as the meter does.
            sending = true;
            sent = false;
            offset = 0;
            started = Clock::now();
            window.clear();
          }
        }
      }
    }
    if (sending) {
      std::size_t due = limit;
      if (!o.fast) {
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        due = std::min(limit, static_cast<std::size_t>(seconds * kLineBytesPerSecond) + 1);
      }
      while (offset < due) {
        ssize_t n = ::write(master, answer.data() + offset, due - offset);
        if (n <= 0) break;  // the terminal's queue is full: go on at the next round
        offset += static_cast<std::size_t>(n);
        lastWrite = Clock::now();
      }
      if (offset >= limit) {
        sending = false;
        sent = true;
      }
    }
    // Hang up (or, with --once, leave) only once the reader has taken every byte
    // sent: a hang-up drops what is still queued, and "after K bytes" should mean
    // the reader got exactly K.
    // Bytes written on the master reach the slave's queue a moment later (a kernel
    // worker moves them), so an empty queue counts only well after the last write.
    bool hangUp = sent && limit < answer.size();
    if ((hangUp || (sent && o.once)) && Clock::now() - lastWrite > kDeliveryGrace) {
      int unread = 0;
      if (::ioctl(slave, FIONREAD, &unread) == 0 && unread == 0) {
        if (hangUp) std::fprintf(stderr, "tamberlin-pty-meter: hanging up after %zu bytes\n", offset);
        break;
      }
    }
  }

  ::close(master);  // hangs up the tool's side
  ::close(slave);
  if (!o.link.empty()) ::unlink(o.link.c_str());
  if (!o.pathFile.empty()) ::unlink(o.pathFile.c_str());
  return 0;
}
