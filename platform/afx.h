// Everything the system's code takes from the platform layer.
#pragma once

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/controls.h"
#include "platform/cstring.h"
#include "platform/dialog.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/help.h"
#include "platform/library.h"
#include "platform/msgmap.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/safe_file.h"
#include "platform/types.h"
#include "platform/wnd.h"
