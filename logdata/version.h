// The product's name and version, read by both front ends: the dialog's version data
// and About box, and tamberlin-log's --version. Macros, so that the About box's
// template can join them into one literal.
#pragma once

#define TAMBERLIN_PRODUCT_NAME "Tamberlin"
#define TAMBERLIN_FILE_VERSION "1.33"
// The internal name that the About box, its menu item and the registration script
// show; kept as it is, because registrations and settings of earlier versions carry it.
#define TAMBERLIN_INTERNAL_NAME "Quillet"

inline constexpr const char kProductName[] = TAMBERLIN_PRODUCT_NAME;
inline constexpr const char kFileVersion[] = TAMBERLIN_FILE_VERSION;
