// Inside the layer only: the help window and what it shows now.
#pragma once

#include "platform/cstring.h"

class QWidget;

// Whether the help window is open; markdown receives the text it shows.
bool AfxHelpWindowShown(CString* markdown);
// The help window while it is open, else null.
QWidget* AfxHelpWindowWidget();
