// The meter link without the dialog.
#include "meter/driver_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

CMeterLink::~CMeterLink() {
  if (m_open) ftClose();
  if (m_hDriver) FreeLibrary(m_hDriver);
}

BOOL CMeterLink::Load(const std::string& driver, CString& problem) {
  if (driver.empty()) {
    // The Windows name of the library, which the layer maps to libftd2xx.so.
    m_hDriver = LoadLibraryA("Ftd2xx.dll");
    if (!m_hDriver) {
      problem = "the meter driver library (libftd2xx.so) could not be loaded; --driver names one";
      return FALSE;
    }
  } else {
    // A name with a slash is loaded as given, so a bare file name is one of the
    // current folder: the user named that file, the search is not asked.
    const std::string path = driver.find('/') == std::string::npos ? "./" + driver : driver;
    m_hDriver = LoadLibraryA(path.c_str());
    if (!m_hDriver) {
      problem =
          CString("the meter driver library " + driver + " could not be loaded: " +
                  (access(path.c_str(), R_OK) == 0 ? "not a driver library of this machine" : std::strerror(errno)));
      return FALSE;
    }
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
