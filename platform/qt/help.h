// Inside the layer only: what the help window shows now.
#pragma once

#include "platform/cstring.h"

// Whether the help window is open; markdown receives the text it shows.
bool AfxHelpWindowShown(CString* markdown);
