// Inside the layer only: where this process lives and where its settings go.
#pragma once

#include <cstddef>
#include <string>

// Full path of the running executable (from /proc/self/exe); empty if unknown.
std::string AfxExecutablePath();
// Its directory, without a trailing slash.
std::string AfxExecutableDir();
// The name the settings files are named after: the application object's
// m_strExeName, or, without one, the executable file's whole name.
std::string AfxSettingsBaseName();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; no trailing slash.
std::string AfxConfigDir();
// Creates the folder and its parents (mode 0700 for new ones). FALSE on failure.
bool AfxMakeDirs(const std::string& path);
// The most a settings file may hold; a larger one is unreadable (and never rewritten).
inline constexpr std::size_t kAfxSettingsFileLimit = 4u << 20;
// Replaces the file's content atomically (AfxReplaceFile: a symbolic link is written
// through, mode and owner are kept). false (errno set) on failure; the old content
// then stays. A FIFO, a device or a folder is never replaced.
bool AfxWriteFileAtomically(const std::string& path, const std::string& bytes);
// The whole regular file, at most kAfxSettingsFileLimit bytes, read without blocking.
// false when it cannot be read; a missing file, and one that is no regular file (a
// FIFO, a device, a folder), give false with ENOENT; a larger one gives EFBIG.
bool AfxReadWholeFile(const std::string& path, std::string& bytes);
