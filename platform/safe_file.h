// Files that the tool reads whole or replaces: its data files, its profile and its
// registry store. A path may name anything, so nothing here blocks on a FIFO or a
// device, only regular files are read or replaced, reading stops at a size limit, and
// a replaced file keeps its links, permission bits and owner.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cstring.h"

// The error for a path that names a FIFO, a device or a socket (a folder gives
// EISDIR). Beyond every errno value, so it is never mistaken for one.
inline constexpr int AFX_ENOTREGULAR = 0x10000;

// The system's reason for an error number, AFX_ENOTREGULAR included.
CString AfxFileErrorText(int error);

// The whole regular file at path (symbolic links followed) if it holds at most
// maxBytes. false with the error number otherwise: the open's, EISDIR,
// AFX_ENOTREGULAR, or EFBIG for a larger file. A device is never opened.
bool AfxReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes, int& error);

// Writes bytes as the new content of path.
// - A symbolic link is followed (to its last target) and stays a link.
// - A new file is made beside the target under a fresh unpredictable name that fits
//   the folder's name limit, created exclusively (never through a link, never over
//   another file), given the old file's permission bits and owner (the owner where
//   the user may set it), synced, and renamed over the target: the target is never
//   seen half-written.
// - A target with several hard links, or in a folder where no new file can be made
//   while the target itself is writable, is overwritten in place (space reserved
//   first, so a full disk leaves it as it was).
// - A target that is not a regular file is refused (EISDIR, AFX_ENOTREGULAR).
// - A new file gets newFileMode less the umask.
// false with the error number on failure; damaged tells whether the target may have
// lost its old content (only an in-place write that failed part-way).
bool AfxReplaceFile(const std::string& path, const std::string& bytes, int& error, bool& damaged,
                    unsigned newFileMode = 0666);

// The first half of a replacement, for writing several files all or none: the
// complete bytes in a new file beside path, made as AfxReplaceFile makes it (fresh
// name, exclusive, the mode and owner of a regular file at path), synced; temp gets
// its path, for a rename over path. false with the error number; nothing is left.
bool AfxWriteTemporaryBeside(const std::string& path, const std::string& bytes, std::string& temp, int& error);
