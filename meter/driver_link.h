// A link to a meter without the dialog, for the command line and the tools on the
// core: the D2XX library found and bound as the dialog binds it, with the same guarded
// calls; a missing entry is noted as text instead of shown in a box.
#pragma once

#include <cstdint>
#include <string>

#include "meter/d2xx.h"
#include "meter/driver_table.h"
#include "platform/cstring.h"
#include "platform/library.h"

class CMeterLink {
 public:
  CMeterLink() = default;
  ~CMeterLink();
  CMeterLink(const CMeterLink&) = delete;
  CMeterLink& operator=(const CMeterLink&) = delete;

  // Loads "Ftd2xx.dll" by the layer's library search, or the file driver names when
  // it is not empty, and binds its entries. FALSE when the library cannot be loaded;
  // problem says so. A missing entry leaves the link usable up to it; every call of a
  // missing entry yields 1 and notes its text.
  BOOL Load(const std::string& driver, CString& problem);

#define TAMBERLIN_LINK_DECLARE(name, member, text, params, args) FT_STATUS member params;
#define TAMBERLIN_LINK_NONE(name)
  TAMBERLIN_DRIVER_TABLE(TAMBERLIN_LINK_DECLARE, TAMBERLIN_LINK_NONE)
#undef TAMBERLIN_LINK_DECLARE
#undef TAMBERLIN_LINK_NONE

  // The first entry the library lacks (empty when all are there), and the text of the
  // last missing-entry call.
  CString m_missingEntry;
  CString m_lastMissing;

  HMODULE m_hDriver = nullptr;
#define TAMBERLIN_LINK_MEMBER(name, params) PFN_##name m_p##name = nullptr;
  TAMBERLIN_D2XX_OPERATIONS(TAMBERLIN_LINK_MEMBER)
#undef TAMBERLIN_LINK_MEMBER
  FT_HANDLE m_ftHandle = nullptr;
  bool m_open = false;  // FT_Open succeeded and no FT_Close since
};
