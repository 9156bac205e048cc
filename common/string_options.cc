/*
 * Reads text options in a chosen encoding and works out which locale and encoding the user has.
 * The exported getters differ only in the type, limit, index and flags they pass to
 * zGetStringsValue, which has the option engine fetch the value and then, for Base64 options,
 * decodes and converts the text itself. When the caller names no encoding, it comes from
 * GetEncoding, which builds on GetLocale, which may read an option through GetMacRomanString. That
 * last read names a fixed encoding, so the chain does not loop back. Texts cross the C interface
 * as malloc'd blocks and are held in std::string inside.
 */
#include "common/string_options.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "comm/common/util_text.h"
#include "common/base64.h"
#include "common/common_api.h"
#include "common/option_engine.h"

namespace {

// The fixed target encoding of the library's own option reads.
constexpr const char *kMacRoman = "MacRoman";

// These texts come from C allocation, so they have to go back through free and not through delete.
struct FreeText {
    void operator()(char *text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

// Converts the text an output holds; the output keeps its text when nothing changes.
void ConvertOutput(char **out, const std::string &encoding, int type, long limit) {
    if (*out == nullptr) return;
    // The limited conversion is given the output's own buffer and the pointer stays the same; the
    // other branch builds a new block and exchanges it.
    if (type == zv::common::kTextLimit) {
        // The helper takes an int, so the length is capped at INT32_MAX before the cast; a larger
        // one would not fit.
        const std::size_t length = std::strlen(*out);
        util_convEncoding_limit(encoding.c_str(), "UTF-8", *out,
                                static_cast<int>(std::min<std::size_t>(length, INT32_MAX)),
                                static_cast<int>(limit));
        return;
    }
    std::string text = *out;
    zv::common::ConvertFromUtf8(text, encoding.c_str());
    // The new block is made before the old one is freed, so a failed allocation leaves the output
    // with its former text instead of a dangling pointer.
    if (char *converted = zv::common::NewText(text)) {
        std::free(*out);
        *out = converted;
    }
}

// Takes over the text: the caller must not use or free the pointer afterwards. Null becomes an
// empty optional, which stays distinct from an empty text.
std::optional<std::string> TakeText(char *text) {
    if (text == nullptr) return std::nullopt;
    // Ownership is taken before the copy, so the block is freed even if building the string
    // throws.
    OwnedText owner(text);
    return std::string(text);
}

}  // namespace

namespace zv::common {

// Returns the engine's found result, so a default may be in the output although the return is 0.
// The output must hold null or a malloc'd block on entry, because the Base64 path may free and
// replace it.
int zGetStringsValue(OptionlistEntry *list, char **out, const char *key, const char *encoding,
                     long index, const char *defaultValue, int type, long limit, unsigned flags) {
    std::optional<std::string> target;
    // An explicit encoding skips the locale look-up, and with it the read of "ZVLANG".
    if (encoding != nullptr) {
        target = encoding;
    } else {
        target = GetEncoding(list);
    }
    // With no encoding to aim for, the output is left as the caller set it, and the default is not
    // stored either.
    if (!target) return 0;

    const bool base64 = (flags & kBase64Access) != 0;
    // Base64 text is read whole as text, so that a long value is joined before it is decoded.
    const int readType = base64 && (type == kText || type == kTextLimit) ? kText : type;
    // The limit is held back for ConvertOutput, since it is meant for the decoded text. A limit of
    // 20 applied to the stored form would keep 20 Base64 characters, which decode to 15 bytes at
    // most.
    const long readLimit = readType == type ? limit : 0;
    // The index matters only with kArrayAccess; the plain read ignores it.
    const int found =
        (flags & kArrayAccess) != 0
            ? zGetArrayValue(list, key, out, target->c_str(), index, defaultValue, readType,
                             readLimit)
            : zGetValue(list, key, out, target->c_str(), defaultValue, readType, readLimit);
    if (!base64 || out == nullptr) return found;

    // A default comes with found at 0, so it is not decoded: it is taken as plain text and goes
    // straight to the conversion below.
    if (found != 0 && *out != nullptr) {
        // Text that is not Base64 is handed back as it was stored.
        const auto decoded = zv::base64::DecodeGroupsIgnoringLineFeeds(*out);
        // This return also passes over ConvertOutput, so a limit is not applied to such text.
        if (!decoded) return found;
        char *text = NewText(
            std::string_view(reinterpret_cast<const char *>(decoded->data()), decoded->size()));
        if (text == nullptr) return found;
        std::free(*out);
        *out = text;
    }
    // Only a text this call stored is converted: without a find or a default the output still
    // holds whatever the caller left there.
    if (found != 0 || defaultValue != nullptr) ConvertOutput(out, *target, type, limit);
    return found;
}

// A return of 0 from the engine means no text here, even if a block was stored; that block is
// freed. Naming the encoding itself keeps this function independent of GetEncoding, which reaches
// it through GetLocale.
std::optional<std::string> GetMacRomanString(OptionlistEntry *list, const char *key,
                                             const char *defaultValue) {
    char *text = nullptr;
    if (zGetValue(list, key, &text, kMacRoman, defaultValue, kText, 0) == 0) {
        std::free(text);
        return std::nullopt;
    }
    return TakeText(text);
}

std::optional<std::string> GetLocale(OptionlistEntry *list) {
    std::optional<std::string> locale = TakeText(util_getLocaleFromLANG());
    // Only the code "en" lets the option decide; any other code taken from LANG is returned as it
    // is. If "ZVLANG" gives no text, the result is empty and GetEncoding has no encoding either.
    if (locale && *locale == "en") return GetMacRomanString(list, "ZVLANG", nullptr);
    return locale;
}

std::optional<std::string> GetEncoding(OptionlistEntry *list) {
    const std::optional<std::string> locale = GetLocale(list);
    if (!locale) return std::nullopt;
    return TakeText(util_getEncodingFromLocale(locale->c_str()));
}

}  // namespace zv::common

namespace {

using zv::common::kArrayAccess;
using zv::common::kBase64Access;
using zv::common::kRawText;
using zv::common::kText;
using zv::common::kTextLimit;
using zv::common::zGetStringsValue;

// Makes the copy that a C caller owns and has to free. Null stands both for no text and for a
// failed allocation.
char *HandOut(const std::optional<std::string> &text) {
    return text ? zv::common::NewText(*text) : nullptr;
}

}  // namespace

// A null encoding asks for the user's own encoding. The index of 0 has no effect without
// kArrayAccess.
extern "C" int Common_Optionlist_GetStrings(OptionlistEntry *list, const char *key, char **out,
                                            const char *encoding, const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kText, 0, 0);
}

extern "C" int Common_Optionlist_GetStringsFromBase64(OptionlistEntry *list, const char *key,
                                                      char **out, const char *encoding,
                                                      const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kText, 0, kBase64Access);
}

extern "C" int Common_Optionlist_GetStrings_Limit(OptionlistEntry *list, const char *key,
                                                  char **out, const char *encoding,
                                                  const char *defaultValue, long limit) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kTextLimit, limit, 0);
}

// The value is fetched without the limit, then decoded, and the limit is applied during the
// conversion.
extern "C" int Common_Optionlist_GetStringsFromBase64_Limit(OptionlistEntry *list, const char *key,
                                                            char **out, const char *encoding,
                                                            const char *defaultValue, long limit) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kTextLimit, limit,
                            kBase64Access);
}

// Here the index selects the element, because kArrayAccess sends the read to zGetArrayValue.
extern "C" int Common_Optionlist_GetArrayStrings(OptionlistEntry *list, const char *key, char **out,
                                                 const char *encoding, long index,
                                                 const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, index, defaultValue, kText, 0, kArrayAccess);
}

extern "C" int Common_Optionlist_GetArrayStringsFromBase64(OptionlistEntry *list, const char *key,
                                                           char **out, const char *encoding,
                                                           long index, const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, index, defaultValue, kText, 0,
                            kArrayAccess | kBase64Access);
}

extern "C" int Common_Optionlist_GetArrayStrings_Limit(OptionlistEntry *list, const char *key,
                                                       char **out, const char *encoding, long index,
                                                       const char *defaultValue, long limit) {
    return zGetStringsValue(list, out, key, encoding, index, defaultValue, kTextLimit, limit,
                            kArrayAccess);
}

extern "C" int Common_Optionlist_GetArrayStringsFromBase64_Limit(OptionlistEntry *list,
                                                                 const char *key, char **out,
                                                                 const char *encoding, long index,
                                                                 const char *defaultValue,
                                                                 long limit) {
    return zGetStringsValue(list, out, key, encoding, index, defaultValue, kTextLimit, limit,
                            kArrayAccess | kBase64Access);
}

extern "C" int Common_Optionlist_GetFAXRecipientsStrings(OptionlistEntry *list, const char *key,
                                                         char **out, const char *encoding,
                                                         const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kRawText, 0, 0);
}

// The raw type is kept for the read even with Base64, since only kText and kTextLimit are changed
// to kText. The decoded text then takes the conversion without a limit.
extern "C" int Common_Optionlist_GetFAXRecipientsStringsFromBase64(OptionlistEntry *list,
                                                                   const char *key, char **out,
                                                                   const char *encoding,
                                                                   const char *defaultValue) {
    return zGetStringsValue(list, out, key, encoding, 0, defaultValue, kRawText, 0, kBase64Access);
}

extern "C" char *Common_GetLocale(OptionlistEntry *list) {
    return HandOut(zv::common::GetLocale(list));
}

extern "C" char *Common_GetEncoding(OptionlistEntry *list) {
    return HandOut(zv::common::GetEncoding(list));
}

// Returns 1 only when codeSet was written; every 0 leaves it alone.
extern "C" int Common_GetChangeCodeSet(OptionlistEntry *list, long *codeSet) {
    if (list == nullptr || codeSet == nullptr) return 0;
    const std::optional<std::string> pairs =
        zv::common::GetMacRomanString(list, "ZVChangeCodeSetByLocale", "None");
    if (!pairs) return 0;
    const std::optional<std::string> locale = zv::common::GetLocale(list);
    if (!locale) return 0;
    // Locales and code-set numbers alternate between colons; a run of colons is one separator.
    std::vector<std::string_view> tokens;
    // The tokens are views into pairs, so that string has to live as long as they are used.
    const std::string_view text = *pairs;
    // For example, "ja:1::fr:2" gives the four tokens ja, 1, fr and 2; leading and trailing colons
    // add none.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = text.find_first_not_of(':', pos);
        if (start == std::string_view::npos) break;
        // For the last token find returns npos, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find(':', start), text.size());
        tokens.push_back(text.substr(start, end - start));
        pos = end;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The lengths are compared first because strncasecmp looks at no more than the locale's
        // length: without this, "en" would match a token "en_GB". It also keeps the comparison
        // inside the view, which has no terminating zero of its own.
        if (tokens[i].size() != locale->size() ||
            strncasecmp(tokens[i].data(), locale->data(), locale->size()) != 0) {
            continue;
        }
        // A locale at the very end has no number after it, so there is nothing to report.
        if (i + 1 == tokens.size()) return 0;
        *codeSet = std::strtol(std::string(tokens[i + 1]).c_str(), nullptr, 10);
        // A token that does not begin with a number reads as 0 and is still reported as found.
        return 1;
    }
    return 0;
}
