// Reading and replacing files whose paths come from outside: regular files only,
// never a blocking open, bounded reads, and replacement through an exclusive
// temporary file that takes over the old file's mode and owner.
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  // Closes now; false (errno set) when close reports an error.
  bool reset() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int m_fd;
};

int KindError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : AFX_ENOTREGULAR; }

// The descriptor just opened (without blocking) names a regular file; st is its status.
bool OpenedRegular(const Descriptor& fd, struct stat& st, int& error) {
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = KindError(st.st_mode);
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the last one's target, which need not exist.
bool ResolveLinks(std::string& path, int& error) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // a new file, or a dangling link's target
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> buffer(256);
    ssize_t n;
    while ((n = ::readlink(path.c_str(), buffer.data(), buffer.size())) >= static_cast<ssize_t>(buffer.size()))
      buffer.resize(buffer.size() * 2);
    if (n < 0) {
      error = errno;
      return false;
    }
    const std::string target(buffer.data(), static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  error = ELOOP;
  return false;
}

bool WriteAll(int fd, const std::string& bytes, bool* wroteSome, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? ENOSPC : errno;
      return false;
    }
    if (wroteSome) *wroteSome = true;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the file to the disk and closes it; false with the first error.
bool SyncAndClose(Descriptor& fd, int& error) {
  bool ok = ::fsync(fd.get()) == 0;
  if (!ok) error = errno;
  if (!fd.reset() && ok) {
    ok = false;
    error = errno;
  }
  return ok;
}

// A fresh name ".<name>.<10 random characters>.tmp" made exclusively in the folder;
// the name is shortened (at a character boundary) to fit the folder's limit.
int CreateTemporary(int dirfd, const std::string& name, mode_t mode, std::string& temp, int& error) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kRandom = 10;
  constexpr std::size_t kFixed = 1 + 1 + kRandom + 4;
  long limit = ::fpathconf(dirfd, _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  std::size_t keep = name.size();
  const std::size_t room = static_cast<std::size_t>(limit) > kFixed ? static_cast<std::size_t>(limit) - kFixed : 0;
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandom];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      error = errno ? errno : EIO;
      return -1;
    }
    temp = "." + name.substr(0, keep) + ".";
    for (unsigned char r : random) temp += kAlphabet[r % (sizeof kAlphabet - 1)];
    temp += ".tmp";
    const int fd = ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

bool WriteInPlace(int dirfd, const std::string& name, const std::string& bytes, int& error, bool& damaged) {
  Descriptor fd(::openat(dirfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!OpenedRegular(fd, st, error)) return false;
  // Room first: a full disk then fails before a byte of the old content is touched.
  if (static_cast<off_t>(bytes.size()) > st.st_size) {
    const int r = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes.size()));
    if (r != 0 && r != EOPNOTSUPP && r != EINVAL) {
      error = r;
      return false;
    }
  }
  bool wrote = false;
  bool ok = WriteAll(fd.get(), bytes, &wrote, error);
  if (ok && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
    ok = false;
    error = errno;
    wrote = true;
  }
  if (ok) ok = SyncAndClose(fd, error);
  damaged = !ok && wrote;
  return ok;
}

// The complete bytes in a new file of the folder beside name, made exclusively,
// given old's mode and owner (when replacing) and synced; temp gets its name. On
// failure nothing is left behind.
bool WriteTemporaryIn(int dirfd, const std::string& name, const struct stat* old, unsigned newFileMode,
                      const std::string& bytes, std::string& temp, int& error) {
  Descriptor fd(CreateTemporary(dirfd, name, old ? 0600 : static_cast<mode_t>(newFileMode & 0777), temp, error));
  if (fd.get() < 0) return false;
  if (old) {
    // The owner where the user may set it; the group alone where only that is allowed.
    if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      const int groupOnly = ::fchown(fd.get(), static_cast<uid_t>(-1), old->st_gid);
      (void)groupOnly;
    }
    // Where the bits cannot be set the file keeps 0600, never more open than before.
    const int ignored = ::fchmod(fd.get(), old->st_mode & 07777);
    (void)ignored;
  }
  bool ok = WriteAll(fd.get(), bytes, nullptr, error);
  if (ok) ok = SyncAndClose(fd, error);
  if (!ok) ::unlinkat(dirfd, temp.c_str(), 0);
  return ok;
}

}  // namespace

CString AfxFileErrorText(int error) {
  if (error == AFX_ENOTREGULAR) return CString("Not a regular file (a FIFO, a device or a socket)");
  if (error == 0) return CString("unknown error");
  return CString(std::strerror(error));
}

bool AfxReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes, int& error) {
  bytes.clear();
  // Looked at before opening: opening a device can itself do something.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = KindError(st.st_mode);
    return false;
  }
  // Without blocking, and checked again on what was opened: the path may have
  // changed in between.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!OpenedRegular(fd, st, error)) return false;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = EFBIG;
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    // A file that grows while it is read still stops at the limit.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      error = EFBIG;
      bytes.clear();
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  error = 0;
  return true;
}

bool AfxReplaceFile(const std::string& path, const std::string& bytes, int& error, bool& damaged,
                    unsigned newFileMode) {
  error = 0;
  damaged = false;
  std::string target = path;
  if (target.empty()) {
    error = ENOENT;
    return false;
  }
  if (!ResolveLinks(target, error)) return false;
  const std::string name = NameOf(target);
  if (name.empty()) {
    error = EISDIR;
    return false;
  }
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    error = errno;
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    error = KindError(old.st_mode);
    return false;
  }
  Descriptor dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    error = errno;
    return false;
  }
  // Renaming would cut the other links off the new content.
  if (exists && old.st_nlink > 1) return WriteInPlace(dir.get(), name, bytes, error, damaged);

  std::string temp;
  bool ok = WriteTemporaryIn(dir.get(), name, exists ? &old : nullptr, newFileMode, bytes, temp, error);
  // A folder that takes no new file can still hold a writable file.
  if (!ok && exists && (error == EACCES || error == EPERM)) return WriteInPlace(dir.get(), name, bytes, error, damaged);
  if (!ok) return false;
  if (ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  ::fsync(dir.get());
  return true;
}

bool AfxWriteTemporaryBeside(const std::string& path, const std::string& bytes, std::string& temp, int& error) {
  error = 0;
  const std::string name = NameOf(path);
  if (name.empty()) {
    error = EISDIR;
    return false;
  }
  const std::string folder = FolderOf(path);
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    error = errno;
    return false;
  }
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string tempName;
  if (!WriteTemporaryIn(dir.get(), name, replacing ? &old : nullptr, 0666, bytes, tempName, error)) return false;
  temp = (path.find('/') == std::string::npos ? std::string() : folder + "/") + tempName;
  return true;
}
