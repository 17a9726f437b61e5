// The program's resources as data: dialog templates, strings, icons and custom
// resources (such as "REGISTRY" scripts). The program registers its table once.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/dialog.h"

struct StringResource {
  UINT id;
  const char* text;
};

// One image of an icon: width × height pixels, 0xAARRGGBB, rows top to bottom.
struct IconImage {
  int width;
  int height;
  const std::uint32_t* pixels;
};

struct IconResource {
  UINT id;
  const IconImage* images;
  int imageCount;
};

struct CustomResource {
  const char* type;  // e.g. "REGISTRY"
  UINT id;
  const char* data;  // NUL-terminated text
};

struct AfxResourceTable {
  const DialogTemplate* const* dialogs;
  int dialogCount;
  const StringResource* strings;
  int stringCount;
  const IconResource* icons;
  int iconCount;
  const CustomResource* customs;
  int customCount;
};

// Registers the table that the lookups below search (idempotent for the same table).
void AfxSetResourceTable(const AfxResourceTable* table);
const DialogTemplate* AfxFindDialogTemplate(UINT id);
// FALSE and an empty text when the string is missing.
BOOL AfxLoadString(UINT id, CString& text);
HICON AfxLoadIcon(UINT id);
const IconResource* AfxFindIcon(UINT id);
const char* AfxFindCustomResource(const char* type, UINT id);
