/*
 * Compares bytes through SameLetter, which folds both sides first, so 'Q' matches 'q' while bytes
 * outside A-Z match only themselves.
 */
#include "base/text.h"

#include <algorithm>

namespace zv::base {

namespace {

// A-Z to a-z; every other byte as it is.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool SameLetter(char a, char b) {
    return AsciiLower(a) == AsciiLower(b);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal takes no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return part.empty() || std::search(text.begin(), text.end(), part.begin(), part.end(),
                                       SameLetter) != text.end();
}

}  // namespace zv::base
