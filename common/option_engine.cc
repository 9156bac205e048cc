/*
 * Answers typed look-ups in a linked option list by walking it from the head for each request. A
 * look-up first runs the one-time key clean-up, then stores the default, then searches, so that a
 * miss leaves the default in the output. A found value is joined with its numbered continuations
 * where type and length call for it, split when an array element is wanted, and converted into the
 * output last. Flag searches share the clean-up and the splitter but read each matching option on
 * its own, without joining. The clean-up is the one step that writes to the caller's list.
 */
#include "common/option_engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <vector>

#include "base/text.h"
#include "comm/common/util_text.h"
#include "common/base64.h"

namespace {

// Set while the library is loaded and no list has been cleaned yet.
std::atomic<bool> gbNotValidYet{true};

// A value longer than this continues in numbered options.
constexpr std::size_t kPieceLength = 254;

// An element cannot contain either character: "a_b,c" is three elements.
constexpr std::string_view kArraySeparators = ",_";

// The comparison is exact and case-sensitive, and the first of several equal keys wins. A null
// list gives null.
const OptionlistEntry *FindExact(const OptionlistEntry *list, std::string_view key) {
    for (const OptionlistEntry *item = list; item != nullptr; item = item->next) {
        if (item->key != nullptr && key == item->key) return item;
    }
    return nullptr;
}

// A null value reads as empty text, so the option still counts as found.
std::string_view ValueOf(const OptionlistEntry *item) {
    return item->value != nullptr ? std::string_view(item->value) : std::string_view();
}

// The pieces of a text between separators; empty pieces are dropped.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        // The pieces are views into the text, which must outlive them unchanged. Positions count
        // the pieces kept: "a,,b" gives "a" and "b", so "b" is number 1.
        pieces.push_back(text.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

// Option values are written by C programs in the "C" notation whatever locale the calling
// program has chosen.
locale_t CNumericLocale() {
    // Created on the first call and kept for the life of the process, so no caller may free it.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Stores the default of a type into the output; false only when a text copy fails.
bool StoreDefault(void *out, const void *defaultValue, int type) {
    switch (type) {
        case zv::common::kText:
        case zv::common::kTextLimit:
        case zv::common::kRawText: {
            // A text default is copied so that the output owns a block that free accepts. With a
            // null default this function is not called, and the output must already hold null or a
            // malloc'd string, because StoreValue frees what it finds there.
            char *copy = zv::common::NewText(static_cast<const char *>(defaultValue));
            if (copy == nullptr) return false;
            *static_cast<char **>(out) = copy;
            return true;
        }
        case zv::common::kLong:
            *static_cast<long *>(out) = *static_cast<const long *>(defaultValue);
            return true;
        case zv::common::kULong:
            *static_cast<unsigned long *>(out) = *static_cast<const unsigned long *>(defaultValue);
            return true;
        case zv::common::kDouble:
            *static_cast<double *>(out) = *static_cast<const double *>(defaultValue);
            return true;
        case zv::common::kBool:
            *static_cast<unsigned char *>(out) = *static_cast<const unsigned char *>(defaultValue);
            return true;
        default: return true;
    }
}

// Stores a found value into the output by its type. The text is already joined.
void StoreValue(void *out, std::string text, const char *encoding, int type, long limit) {
    // The conversions need a terminated text; the option value already is one.
    switch (type) {
        // Parsing stops at the first character that does not fit: "12abc" gives 12. Text without a
        // leading number gives 0, which replaces the default.
        case zv::common::kLong:
            *static_cast<long *>(out) = std::strtol(text.c_str(), nullptr, 10);
            return;
        case zv::common::kULong:
            *static_cast<unsigned long *>(out) = std::strtoul(text.c_str(), nullptr, 10);
            return;
        // With the calling program's locale, a decimal comma setting would make "2.5" read as 2.
        case zv::common::kDouble:
            *static_cast<double *>(out) = strtod_l(text.c_str(), nullptr, CNumericLocale());
            return;
        case zv::common::kBool:
            *static_cast<unsigned char *>(out) = zv::base::ContainsNoCase(text, "true") ? 1 : 0;
            return;
        case zv::common::kText:
        case zv::common::kRawText:
        case zv::common::kTextLimit: {
            auto **slot = static_cast<char **>(out);
            // Frees the default stored earlier in the same look-up or, without a default, the
            // caller's previous string.
            std::free(*slot);
            if (type == zv::common::kTextLimit) {
                // Kept for callers that pass a limit: the limited conversion converts nothing.
                util_convEncoding_limit(
                    encoding, "UTF-8", text.data(),
                    static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX)),
                    static_cast<int>(limit));
            } else {
                zv::common::ConvertFromUtf8(text, encoding);
            }
            *slot = zv::common::NewText(text);
            return;
        }
        default: return;
    }
}

// A range check on the enum's numbers, so their order matters: with kULong as the highest,
// kRawText is left out.
bool IsKnownType(int type, int highest) {
    return type >= zv::common::kPresence && type <= highest;
}

}  // namespace

namespace zv::common {

char *NewText(std::string_view text) {
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

void ConvertFromUtf8(std::string &text, const char *encoding) {
    // An empty text stays empty: there is nothing to convert, and the converter would hand back
    // no text at all.
    if (encoding == nullptr || text.empty()) return;
    if (auto converted = zv::comm::ConvertEncoding(encoding, "UTF-8", text)) {
        text = std::move(*converted);
    }
}

void RunKeyCleanUpOnce(OptionlistEntry *list) {
    // Two threads making their first call together must not both clean: one exchange wins.
    if (!gbNotValidYet.exchange(false)) return;
    for (OptionlistEntry *item = list; item != nullptr; item = item->next) {
        if (item->key == nullptr) continue;
        // The key is shortened in place, so it must be writable: "Size..A4" becomes "Size". Keys
        // that become equal this way are resolved by FindExact in list order.
        if (char *dots = std::strstr(item->key, ".."); dots != nullptr) *dots = 0;
    }
}

std::string zConnectLongOptionString(const OptionlistEntry *list, std::string_view key,
                                     std::string value) {
    // Every continuation is appended whole, however long; only a piece of at most 254
    // characters ends the chain.
    for (long n = 1;; ++n) {
        // The callers have already checked that the first value is longer than 254. With 300
        // characters in "key", 255 in "key_1" and 10 in "key_2", the result has 565 and "key_3" is
        // not looked up.
        const std::string pieceKey = std::string(key) + "_" + std::to_string(n);
        const OptionlistEntry *item = FindExact(list, pieceKey);
        if (item == nullptr || item->value == nullptr) break;
        const std::string_view piece = item->value;
        value.append(piece);
        if (piece.size() <= kPieceLength) break;
    }
    return value;
}

int zGetValue(OptionlistEntry *list, const char *key, void *out, const char *encoding,
              const void *defaultValue, int type, long limit) {
    RunKeyCleanUpOnce(list);
    if (out != nullptr && defaultValue != nullptr && IsKnownType(type, kRawText)) {
        // A default text that cannot be copied ends the look-up with 0, even when the key exists.
        if (!StoreDefault(out, defaultValue, type)) return 0;
    }
    // Refused after the default is stored, so a null key still leaves the default in the output.
    if (key == nullptr) return 0;
    const OptionlistEntry *item = FindExact(list, key);
    if (item == nullptr) return 0;
    // Without an output, or with a type that stores nothing, the call is a plain test for the key.
    if (out == nullptr || !IsKnownType(type, kRawText) || type == kPresence) return 1;
    std::string text(ValueOf(item));
    if (type != kRawText && text.size() > kPieceLength) {
        text = zConnectLongOptionString(list, key, std::move(text));
    }
    StoreValue(out, std::move(text), encoding, type, limit);
    return 1;
}

int zGetArrayValue(OptionlistEntry *list, const char *key, void *out, const char *encoding,
                   long index, const void *defaultValue, int type, long limit) {
    RunKeyCleanUpOnce(list);
    if (out != nullptr && defaultValue != nullptr && IsKnownType(type, kULong)) {
        if (!StoreDefault(out, defaultValue, type)) return 0;
    }
    if (key == nullptr || index < 0) return 0;
    const OptionlistEntry *item = FindExact(list, key);
    if (item == nullptr) return 0;
    std::string text(ValueOf(item));
    // Joining comes before splitting, so an element cut by the boundary between two options comes
    // out whole.
    if (text.size() > kPieceLength) text = zConnectLongOptionString(list, key, std::move(text));
    const std::vector<std::string_view> elements = Split(text, kArraySeparators);
    // The index is known to be non-negative here, so the cast keeps its value. An empty value has
    // no elements, and index 0 already misses.
    if (static_cast<unsigned long>(index) >= elements.size()) return 0;
    if (out != nullptr && IsKnownType(type, kULong) && type != kPresence) {
        StoreValue(out, std::string(elements[static_cast<std::size_t>(index)]), encoding, type,
                   limit);
    }
    return 1;
}

int z_GetFlags(OptionlistEntry *list, const char *pattern, const char *name, bool fromBase64,
               bool exactKey, char **value) {
    RunKeyCleanUpOnce(list);
    if (list == nullptr || pattern == nullptr || name == nullptr) return 0;
    const std::string_view wanted = name;
    for (const OptionlistEntry *item = list; item != nullptr; item = item->next) {
        if (item->key == nullptr) continue;
        // In the substring form the pattern "Flag" also matches "MyFlag2", and an empty pattern
        // matches every key that is not null.
        const bool matches = exactKey ? std::strcmp(item->key, pattern) == 0
                                      : std::strstr(item->key, pattern) != nullptr;
        if (!matches) continue;
        std::string text(ValueOf(item));
        if (fromBase64) {
            const auto decoded = zv::base64::DecodeGroupsIgnoringLineFeeds(text);
            // Text that does not decode ends the whole search; later matching options are not
            // tried.
            if (!decoded) return 0;
            // The decoded flags are a C text: they end at the first zero byte.
            text.assign(decoded->begin(), decoded->end());
            text.resize(std::strlen(text.c_str()));
        }
        for (std::string_view token : Split(text, kArraySeparators)) {
            if (value == nullptr) {
                if (token == wanted) return 1;
                continue;
            }
            // Leading colons are skipped: "::dpi:600" is read as "dpi:600". For a token of colons
            // alone the search gives npos, and min turns that into the token's length, leaving it
            // empty.
            token.remove_prefix(std::min(token.find_first_not_of(':'), token.size()));
            const std::size_t colon = token.find(':');
            // Without a colon the whole token is the name and the value becomes an empty string.
            // Just the first colon divides, so "dpi:600:x" gives "600:x". On a return of 0 the
            // output is untouched.
            if (token.substr(0, colon) != wanted) continue;
            *value = NewText(colon == std::string_view::npos ? std::string_view()
                                                             : token.substr(colon + 1));
            return 1;
        }
    }
    return 0;
}

int z_GetArrayFlags(OptionlistEntry *list, const char *key, const char *name, long index,
                    bool fromBase64, char **value) {
    // Passing the null key on lets z_GetFlags run the clean-up before it returns 0.
    if (key == nullptr) return z_GetFlags(list, nullptr, name, fromBase64, true, value);
    const std::string pattern =
        index == 0 ? std::string(key) : std::string(key) + "_" + std::to_string(index);
    return z_GetFlags(list, pattern.c_str(), name, fromBase64, true, value);
}

}  // namespace zv::common
