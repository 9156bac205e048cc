// The case-blind comparisons against the C library's strncasecmp in the C locale, which folds
// exactly the ASCII letters.
#include "base/text.h"

#include <strings.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using zv::base::ContainsNoCase;
using zv::base::EqualsNoCase;
using zv::base::StartsWithNoCase;

// Equal for strncasecmp over the whole of both texts, which holds no NUL.
bool ReferenceEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           ::strncasecmp(std::string(a).c_str(), std::string(b).c_str(), a.size()) == 0;
}

struct TextPair {
    std::string_view a;
    std::string_view b;
};

// Letters of both cases, the bytes around the letter ranges ('@' '[' '`' '{' differ from their
// neighbours by 0x20 as letters do), and bytes above 0x7F, which no locale may fold here.
constexpr TextPair kPairs[] = {
    {"", ""},           {"True", "true"},     {"TRUE", "tRuE"},
    {"True", "Tru"},    {"usb://", "USB://"}, {"ZVModelMethod", "zvmodelmethod"},
    {"@", "`"},         {"[", "{"},           {"Z", "z"},
    {"A", "a"},         {"\xC4", "\xE4"},     {"\xC4pfel", "\xE4PFEL"},
    {"Tray1", "tray2"}, {"a b", "A B"},       {"a b", "A-B"},
};

TEST(TextNoCase, EqualsFoldsOnlyAsciiLetters) {
    for (const TextPair &p : kPairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + std::string(p.b));
        EXPECT_EQ(EqualsNoCase(p.a, p.b), ReferenceEquals(p.a, p.b));
        EXPECT_EQ(EqualsNoCase(p.b, p.a), ReferenceEquals(p.a, p.b));
    }
    EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));
    EXPECT_FALSE(EqualsNoCase("@", "`"));
    // The length counts, also where one text is the beginning of the other.
    EXPECT_FALSE(EqualsNoCase("True", "TrueX"));
}

TEST(TextNoCase, StartsWithAndContainsMatchEveryPlaceTheReferenceMatches) {
    const std::string_view texts[] = {"",       "ps:ZVJobUser", "PS:zvjobuser..2", "updf:Path",
                                      "xTRUEy", "tru",          "\xC4TRUE",        "True"};
    const std::string_view parts[] = {"", "ps:", "true", "zvjobuser", "PATH", "\xE4"};
    for (std::string_view text : texts) {
        for (std::string_view part : parts) {
            SCOPED_TRACE(std::string(text) + " / " + std::string(part));
            bool startsRef =
                text.size() >= part.size() && ReferenceEquals(text.substr(0, part.size()), part);
            bool containsRef = part.empty();
            for (size_t at = 0; at + part.size() <= text.size(); ++at)
                containsRef = containsRef || ReferenceEquals(text.substr(at, part.size()), part);
            EXPECT_EQ(StartsWithNoCase(text, part), startsRef);
            EXPECT_EQ(ContainsNoCase(text, part), containsRef);
        }
    }
    EXPECT_TRUE(StartsWithNoCase("Ps:ZVJobUser", "ps:"));
    EXPECT_TRUE(ContainsNoCase("xTRUEy", "true"));
    EXPECT_FALSE(ContainsNoCase("tru", "true"));
    EXPECT_TRUE(ContainsNoCase("", ""));
}

}  // namespace
