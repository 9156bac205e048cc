#include "comm/common/util_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Returns a malloc'd copy of a text, or null when memory runs out.
char *NewText(std::string_view text) {
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

// Locale words recognised at the start of LANG, in the order they are tried.
constexpr std::array<std::string_view, 11> kLocalePrefixes = {
    "ja", "en_US", "fr", "it", "de", "es", "nl", "zh_CN", "ko", "zh_TW", "tr"};

struct EncodingRow {
    std::string_view localePrefix;
    std::string_view encoding;
};

constexpr std::array<EncodingRow, 11> kEncodings = {{
    {"ja", "SHIFT_JIS"},
    {"en_US", "windows_latin1"},
    {"fr", "windows_latin1"},
    {"it", "windows_latin1"},
    {"de", "windows_latin1"},
    {"es", "windows_latin1"},
    {"nl", "windows_latin1"},
    {"zh_CN", "GB18030"},
    {"ko", "CP949"},
    {"zh_TW", "BIG5-HKSCS"},
    {"tr", "windows_1254"},
}};

// The character set of the environment's locale, without touching the process's own locale.
std::string SystemCodeset() {
    locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (env == static_cast<locale_t>(0))
        env = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (env == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
    std::string codeset = nl_langinfo_l(CODESET, env);
    freelocale(env);
    return codeset;
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};

}  // namespace

namespace zv::comm {

// Maps the driver's encoding names that iconv does not know onto glibc's names.
std::string IconvEncodingName(std::string_view name) {
    if (name == "windows_latin1") return "CP1252";
    if (name == "windows_1254") return "CP1254";
    if (name == "MacRoman") return "MACINTOSH";
    if (name == "SystemEncoding") return SystemCodeset();
    return std::string(name);
}

// Converts with iconv into a buffer that starts at twice the input and doubles when full.
std::optional<std::string> ConvertEncoding(std::string_view to, std::string_view from,
                                           std::span<const char> text, int *error) {
    auto fail = [error](int code) -> std::optional<std::string> {
        if (error != nullptr) *error = code != 0 ? code : -1;
        return std::nullopt;
    };
    const std::string toName = IconvEncodingName(to);
    const std::string fromName = IconvEncodingName(from);
    iconv_t raw = iconv_open(toName.c_str(), fromName.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) return fail(errno);
    std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> cd(raw);

    std::string out(text.size() * 2 + 1, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    size_t used = 0;
    // The final call with no input flushes a stateful encoding's shift sequence.
    bool flushing = false;
    for (;;) {
        char *outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t rc = flushing ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (err != E2BIG) return fail(err);
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

}  // namespace zv::comm

// The locale word that LANG starts with, or "none".
extern "C" char *util_getLocaleFromLANG(void) {
    const char *lang = std::getenv("LANG");
    if (lang != nullptr) {
        const std::string_view value(lang);
        for (std::string_view prefix : kLocalePrefixes) {
            if (value.starts_with(prefix)) return NewText(prefix);
        }
        if (value == "en") return NewText("en");
    }
    return NewText("none");
}

// The encoding name that goes with a locale word.
extern "C" char *util_getEncodingFromLocale(const char *locale) {
    if (locale == nullptr) return nullptr;
    const std::string_view value(locale);
    for (const EncodingRow &row : kEncodings) {
        if (value.starts_with(row.localePrefix)) return NewText(row.encoding);
    }
    return NewText("SystemEncoding");
}

// Replaces a malloc'd text by its conversion into another encoding.
extern "C" int util_convEncoding(const char *to, const char *from, char **text, int *length) {
    if (to == nullptr || from == nullptr || text == nullptr || length == nullptr) return -1;
    if (*length < 0 || (*length > 0 && *text == nullptr)) return -1;
    // An unknown pair fails even for an empty text, so check that the converter opens first.
    iconv_t probe = iconv_open(zv::comm::IconvEncodingName(to).c_str(),
                               zv::comm::IconvEncodingName(from).c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) {
        const int err = errno;
        *length = 0;
        return err != 0 ? err : -1;
    }
    iconv_close(probe);
    if (*length == 0) {
        std::free(*text);
        *text = nullptr;
        return 0;
    }
    int error = 0;
    auto converted = zv::comm::ConvertEncoding(
        to, from, std::span<const char>(*text, static_cast<size_t>(*length)), &error);
    if (!converted || converted->size() > static_cast<size_t>(INT32_MAX)) {
        *length = 0;
        return converted ? -1 : error;
    }
    char *copy = NewText(*converted);
    if (copy == nullptr) {
        *length = 0;
        return -1;
    }
    std::free(*text);
    *text = copy;
    *length = static_cast<int>(converted->size());
    return 0;
}

// Kept for callers that link it; it converts nothing.
extern "C" int util_convEncoding_limit(const char *, const char *, char *, int, int) {
    return -1;
}

// Formats into dst when the whole result with its terminator fits dstSize.
extern "C" int util_sprintf(char *dst, size_t dstSize, const char *format, ...) {
    if (dst == nullptr || format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0 || static_cast<size_t>(needed) >= dstSize) {
        va_end(again);
        return -1;
    }
    std::string scratch(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(scratch.data(), scratch.size(), format, again);
    va_end(again);
    std::memcpy(dst, scratch.data(), scratch.size());
    return needed;
}

// Appends src to dst when the result fits dstSize (the two may overlap).
extern "C" char *util_strcat(char *dst, size_t dstSize, const char *src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    const size_t have = strnlen(dst, dstSize);
    const size_t add = std::strlen(src);
    if (have >= dstSize || add >= dstSize - have) return nullptr;
    std::memmove(dst + have, src, add + 1);
    return dst;
}

// Copies src into dst when it fits dstSize (the two may overlap).
extern "C" char *util_strcpy(char *dst, size_t dstSize, const char *src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    const size_t length = std::strlen(src);
    if (length >= dstSize) return nullptr;
    std::memmove(dst, src, length + 1);
    return dst;
}

// Appends what fits of src to dst; returns the length reached.
extern "C" size_t util_strlcat(char *dst, const char *src, size_t size) {
    if (dst == nullptr || src == nullptr) return 0;
    const size_t length = strnlen(dst, size);
    if (length >= size || size - length == 1 || *src == 0) return length;
    const size_t take = strnlen(src, size - length - 1);
    std::memcpy(dst + length, src, take);
    dst[length + take] = 0;
    return length + take;
}

// Copies what fits of src into dst; returns the number of characters copied.
extern "C" size_t util_strlcpy(char *dst, const char *src, size_t size) {
    if (dst == nullptr || src == nullptr || size == 1 || *src == 0) return 0;
    if (size == 0) return std::strlen(src);
    const size_t take = strnlen(src, size - 1);
    std::memcpy(dst, src, take);
    dst[take] = 0;
    return take;
}

// First place within the first length bytes of text where pattern starts.
extern "C" const char *util_strnstr(const char *text, const char *pattern, long length) {
    if (text == nullptr || pattern == nullptr || length <= 0) return nullptr;
    const size_t patternLength = std::strlen(pattern);
    if (patternLength == 0) return text;
    if (patternLength > static_cast<size_t>(length)) return nullptr;
    const size_t last = static_cast<size_t>(length) - patternLength;
    for (size_t start = 0; start <= last; ++start) {
        if (std::memcmp(text + start, pattern, patternLength) == 0) return text + start;
    }
    return nullptr;
}
