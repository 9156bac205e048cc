// Text options in the user's encoding, and the driver's locale and encoding choice.
#ifndef ZV_COMMON_STRING_OPTIONS_H
#define ZV_COMMON_STRING_OPTIONS_H

#include <optional>
#include <string>

#include "frontend/pdl_interface.h"

namespace zv::common {

// How zGetStringsValue reaches the value.
enum StringAccess : unsigned {
    kArrayAccess = 1u << 0,
    kBase64Access = 1u << 1,
};

// The shared routine of the ten text getters; `out` is the caller's malloc'd output.
int zGetStringsValue(OptionlistEntry *list, char **out, const char *key, const char *encoding,
                     long index, const char *defaultValue, int type, long limit, unsigned flags);

// The locale code to use, or nothing (LANG "en" without a "ZVLANG" option).
std::optional<std::string> GetLocale(OptionlistEntry *list);

// The encoding name for GetLocale, or nothing.
std::optional<std::string> GetEncoding(OptionlistEntry *list);

// A text option converted to the library's own "MacRoman" reads.
std::optional<std::string> GetMacRomanString(OptionlistEntry *list, const char *key,
                                             const char *defaultValue);

}  // namespace zv::common

#endif
