// Inside the layer only: where this process lives and where its settings go.
#pragma once

#include <string>

// Full path of the running executable (from /proc/self/exe); empty if unknown.
std::string AfxExecutablePath();
// Its directory, without a trailing slash.
std::string AfxExecutableDir();
// The name the settings files are named after: the application object's
// m_strExeName, or, without one, the executable's file name without its extension.
std::string AfxSettingsBaseName();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; no trailing slash.
std::string AfxConfigDir();
// Creates the folder and its parents (mode 0700 for new ones). FALSE on failure.
bool AfxMakeDirs(const std::string& path);
// Replaces the file's content atomically: a temporary file beside it, synced, then
// renamed over it. false (errno set) on failure; the old content then stays.
bool AfxWriteFileAtomically(const std::string& path, const std::string& bytes);
// The whole file; false when it cannot be read (a missing file gives false, ENOENT).
bool AfxReadWholeFile(const std::string& path, std::string& bytes);
