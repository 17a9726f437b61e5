// Loading shared libraries at run time.
//
// "X.dll" maps to the Linux name "libx.so" (lower case). A plain name is searched in
// the executable's directory, then in the absolute directories of LD_LIBRARY_PATH,
// then in the directories the system loader is configured with (/etc/ld.so.conf and
// its includes), the system library directories and the program's own library
// directory; never in the current working directory. A name with a slash is loaded as given.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

HMODULE LoadLibraryA(LPCSTR fileName);
inline HMODULE LoadLibrary(LPCSTR fileName) { return LoadLibraryA(fileName); }
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// FALSE for a null module.
BOOL FreeLibrary(HMODULE module);
// The path a loaded module came from.
CString AfxGetModulePath(HMODULE module);
// The Linux file name for a Windows-style library name ("Ftd2xx.dll" → "libftd2xx.so").
CString AfxMapLibraryName(LPCSTR fileName);
