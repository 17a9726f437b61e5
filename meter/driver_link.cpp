// The meter link without the dialog.
#include "meter/driver_link.h"

CMeterLink::~CMeterLink() {
  if (m_open) ftClose();
  if (m_hDriver) FreeLibrary(m_hDriver);
}

BOOL CMeterLink::Load(CString& problem) {
  // The Windows name of the library, which the layer maps to libftd2xx.so.
  m_hDriver = LoadLibraryA("Ftd2xx.dll");
  if (!m_hDriver) {
    problem = "the meter driver library (libftd2xx.so) could not be loaded";
    return FALSE;
  }
  if (const char* missing = meter::BindDriverEntries(*this, m_hDriver)) m_missingEntry = missing;
  return TRUE;
}

namespace {

template <typename Entry, typename Call>
FT_STATUS Guarded(CMeterLink& link, Entry entry, const char* missingText, Call call) {
  if (!entry) {
    link.m_lastMissing = missingText;
    return 1;
  }
  return call(entry);
}

}  // namespace

#define TAMBERLIN_LINK_CALL(name, member, text, params, args)                             \
  FT_STATUS CMeterLink::member params {                                                   \
    return Guarded(*this, m_p##name, text, [&](PFN_##name entry) { return entry args; }); \
  }
#define TAMBERLIN_LINK_NO_CALL(name)
TAMBERLIN_DRIVER_TABLE(TAMBERLIN_LINK_CALL, TAMBERLIN_LINK_NO_CALL)
