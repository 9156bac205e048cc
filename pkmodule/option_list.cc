#include "pkmodule/option_list.h"

#include <iconv.h>
#include <strings.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A heap copy of a text, or null when memory runs out.
char *zDup(const char *text) {
    return ::strdup(text != nullptr ? text : "");
}

// The first node whose key equals `key` without regard to case.
const OptionList *zFind(const OptionList *list, std::string_view key) {
    for (const OptionList *node = list; node != nullptr; node = node->next) {
        if (node->key != nullptr && std::strlen(node->key) == key.size() &&
            ::strncasecmp(node->key, key.data(), key.size()) == 0) {
            return node;
        }
    }
    return nullptr;
}

// The name glibc's iconv knows for an encoding name that it may not.
const char *zGlibcName(const char *name) {
    struct Alias {
        const char *name;
        const char *glibc;
    };
    static constexpr std::array<Alias, 6> aliases{{
        {"SHIFT-JIS", "SHIFT_JIS"},
        {"SJIS", "SHIFT_JIS"},
        {"LATIN1", "ISO-8859-1"},
        {"EUC-JP", "EUC-JP"},
        {"ASCII", "ANSI_X3.4-1968"},
        {"UTF8", "UTF-8"},
    }};
    for (const Alias &alias : aliases) {
        if (::strcasecmp(name, alias.name) == 0) {
            return alias.glibc;
        }
    }
    return name;
}

// Opens a conversion, trying glibc's own name for each side when the given one is unknown.
iconv_t zOpen(const char *from, const char *to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = ::iconv_open(zGlibcName(to), zGlibcName(from));
    }
    return cd;
}

}  // namespace

// Adds a key, or replaces the value of the key already there.
void option_list_add(OptionList **head, const char *key, const char *value, int kind) {
    if (head == nullptr || key == nullptr) {
        return;
    }
    auto *existing = const_cast<OptionList *>(zFind(*head, key));
    if (existing != nullptr) {
        char *copy = zDup(value);
        if (copy == nullptr) {
            return;
        }
        std::free(existing->value);
        existing->value = copy;
        existing->changed = 1;
        existing->kind = static_cast<int16_t>(kind);
        return;
    }
    auto *node = static_cast<OptionList *>(std::calloc(1, sizeof(OptionList)));
    char *key_copy = zDup(key);
    char *value_copy = zDup(value);
    if (node == nullptr || key_copy == nullptr || value_copy == nullptr) {
        std::free(node);
        std::free(key_copy);
        std::free(value_copy);
        return;
    }
    node->key = key_copy;
    node->value = value_copy;
    node->kind = static_cast<int16_t>(kind);
    node->next = *head;
    *head = node;
}

// A heap copy of a key's value (the caller frees it), or null.
char *option_list_get_value(const OptionList *list, const char *key, int16_t *changed) {
    if (key == nullptr) {
        return nullptr;
    }
    const OptionList *node = zFind(list, key);
    if (node == nullptr) {
        return nullptr;
    }
    if (changed != nullptr) {
        *changed = node->changed;
    }
    return zDup(node->value);
}

// Marks every value as unchanged.
void option_list_clear_flg(OptionList *list) {
    for (OptionList *node = list; node != nullptr; node = node->next) {
        node->changed = 0;
    }
}

// Frees every node with its texts.
void option_list_free(OptionList *list) {
    while (list != nullptr) {
        OptionList *next = list->next;
        std::free(list->key);
        std::free(list->value);
        std::free(list);
        list = next;
    }
}

// The value of a key, or none.
std::optional<std::string> option_value(const OptionList *list, std::string_view key) {
    const OptionList *node = zFind(list, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    return std::string(node->value != nullptr ? node->value : "");
}

// True when the key exists, whatever its value.
bool option_present(const OptionList *list, std::string_view key) {
    return zFind(list, key) != nullptr;
}

// Whole millimetres for a length in inches.
int inch_to_mm(float inches) {
    return saturated_int(static_cast<double>(inches) * 25.4 + 0.5);
}

// A number cut toward zero to an int, held to the int range.
int saturated_int(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Millimetres for a length in inches, rounded away from zero by `offset`.
double inch_to_mm_double(double inches, double offset) {
    if (inches > 0) {
        return inches * 25.4 + offset;
    }
    if (inches < 0) {
        return inches * 25.4 - offset;
    }
    return 0;
}

// The locale's language from LC_CTYPE, or LANG when LC_CTYPE is not set.
int GetLang() {
    const char *locale = std::getenv("LC_CTYPE");
    if (locale == nullptr) {
        locale = std::getenv("LANG");
    }
    if (locale == nullptr) {
        return kLangUnknown;
    }
    struct Row {
        const char *prefix;
        int code;
    };
    // US English before English, so the longer prefix wins.
    static constexpr std::array<Row, 7> rows{{
        {"en_us", kLangUsEnglish},
        {"en", kLangEnglish},
        {"ja", kLangJapanese},
        {"fr", kLangFrench},
        {"it", kLangItalian},
        {"de", kLangGerman},
        {"es", kLangSpanish},
    }};
    for (const Row &row : rows) {
        if (::strncasecmp(locale, row.prefix, std::strlen(row.prefix)) == 0) {
            return row.code;
        }
    }
    return kLangUnknown;
}

// Converts a whole text between encodings into a terminated output; a full output is success.
int convert_encoding(const char *from, const char *to, const char *text, char *out,
                     std::size_t size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    out[0] = '\0';
    if (from == nullptr || to == nullptr || text == nullptr) {
        return 0;
    }
    iconv_t cd = zOpen(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return 0;
    }
    char *in = const_cast<char *>(text);
    std::size_t in_left = std::strlen(text);
    char *at = out;
    std::size_t out_left = size - 1;  // room for the terminating zero
    std::size_t rc = ::iconv(cd, &in, &in_left, &at, &out_left);
    bool ok = rc != static_cast<std::size_t>(-1) || errno == E2BIG;
    if (ok && rc != static_cast<std::size_t>(-1)) {
        // Return a stateful encoding to its initial state.
        rc = ::iconv(cd, nullptr, nullptr, &at, &out_left);
        ok = rc != static_cast<std::size_t>(-1) || errno == E2BIG;
    }
    ::iconv_close(cd);
    if (!ok) {
        out[0] = '\0';
        return 0;
    }
    *at = '\0';
    return 1;
}

// Makes a text UTF-8, trying the encodings the locale suggests in turn.
int wrap_convert_encoding(const char *text, char *out, std::size_t size, uint32_t *code) {
    static constexpr std::array<const char *, 3> japanese{"UTF-8", "EUC-JP", "SHIFT-JIS"};
    static constexpr std::array<const char *, 4> others{"UTF-8", "EUC-JP", "ASCII", "LATIN1"};
    const auto attempt = [&](const auto &sources) {
        for (const char *source : sources) {
            if (convert_encoding(source, "UTF-8", text, out, size) == 1) {
                return true;
            }
        }
        return false;
    };
    const bool ok = GetLang() == kLangJapanese ? attempt(japanese) : attempt(others);
    if (!ok) {
        if (out != nullptr && size > 0) {
            out[0] = '\0';
        }
        return 0;
    }
    if (code != nullptr) {
        *code = kCharsetUtf8;
    }
    return 1;
}
