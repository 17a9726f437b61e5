// The registry store: a text file "<exe name>.registry" in $XDG_CONFIG_HOME (default
// ~/.config), one key path and value per line. Key paths use backslashes
// ("HKCR\AppID\{…}"); the default value has the empty name.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

CString AfxRegistryPath();
BOOL AfxRegCreateKey(const char* keyPath);
BOOL AfxRegSetValue(const char* keyPath, const char* valueName, const char* data);
// Removes the key, its values and every key below it.
BOOL AfxRegDeleteKey(const char* keyPath);
BOOL AfxRegDeleteValue(const char* keyPath, const char* valueName);
BOOL AfxRegKeyExists(const char* keyPath);
BOOL AfxRegQueryValue(const char* keyPath, const char* valueName, CString* data);
// Direct sub-key names of a key.
std::vector<CString> AfxRegEnumKeys(const char* keyPath);
