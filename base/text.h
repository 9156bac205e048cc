// Comparisons of texts that ignore the case of ASCII letters, as option keys and values, PPD
// keywords and URI schemes are compared. Every other byte must match exactly, whatever the
// process's locale, so a key never matches through a locale's own letter pairs.
#ifndef ZV_BASE_TEXT_H
#define ZV_BASE_TEXT_H

#include <string_view>

namespace zv::base {

// Whether the two texts have the same length and the same letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Whether `part` occurs anywhere in `text`; an empty part occurs in every text.
bool ContainsNoCase(std::string_view text, std::string_view part);

}  // namespace zv::base

#endif
