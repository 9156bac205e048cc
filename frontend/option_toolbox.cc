// The option-list toolbox: typed, read-only access to the host's option list.
#include "frontend/option_toolbox.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_line.h"
#include "base/text.h"

namespace {

constexpr std::string_view kUnit = "libzorvan_toolbox";
constexpr std::string_view kArraySeparators = ";:,";
constexpr std::string_view kFlagSeparators = ",_";

// Failure points of the toolbox, one per place where a copy is made.
enum ToolboxLine : int {
    kLineStringDefault = 107,
    kLineStringValue = 138,
    kLineArrayDefault = 204,
    kLineArrayValue = 231,
    kLineArrayElement = 270,
    kLineFlagCheck = 502,
    kLineFlagValue = 865,
    kLineFlagResult = 887,
    kLineFlagEmptyResult = 891,
    kLineFlagKey = 935,
    kLineFlagIndexedKey = 942,
};

// Set until the first lookup of the process has cut the keys of its list.
bool gbNotValidYet = true;

// Writes the toolbox's failure line for a copy that could not be made.
void zLogNoMemory(int line) {
    zv::base::WriteErrorLine(kUnit, line, 0);
}

// Cuts every key of the list at its first "..", once per process.
void zCutKeysOnce(OptionlistEntry *list) {
    if (!gbNotValidYet) return;
    gbNotValidYet = false;
    for (OptionlistEntry *node = list; node != nullptr; node = node->next) {
        if (node->key == nullptr) continue;
        if (char *dots = std::strstr(node->key, ".."); dots != nullptr) *dots = '\0';
    }
}

// The first node whose key equals the key exactly, or null.
const OptionlistEntry *zFindNode(const OptionlistEntry *list, std::string_view key) {
    for (const OptionlistEntry *node = list; node != nullptr; node = node->next) {
        if (node->key != nullptr && key == node->key) return node;
    }
    return nullptr;
}

// The value text of a node; a node without a value reads as the empty text.
std::string_view zValueOf(const OptionlistEntry *node) {
    return node->value != nullptr ? std::string_view(node->value) : std::string_view();
}

// Splits text at any of the separators, dropping empty pieces.
std::vector<std::string_view> zSplit(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) break;
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

// Element `index` of an array value; a value without elements is one element, the whole text.
bool zArrayElement(std::string_view value, long index, std::string_view &element) {
    std::vector<std::string_view> pieces = zSplit(value, kArraySeparators);
    if (pieces.empty()) pieces.push_back(value);
    if (index < 0 || static_cast<unsigned long>(index) >= pieces.size()) return false;
    element = pieces[static_cast<size_t>(index)];
    return true;
}

// A malloc'ed, zero-terminated copy of text, or null.
char *zCopy(std::string_view text) {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Writes a copy of the default to out before the lookup, so a missing key leaves it there.
// False when the copy could not be made (logged under line); copy holds it for later release.
bool zCopyDefault(char **out, const char *defaultValue, int line, char *&copy) {
    copy = nullptr;
    if (out == nullptr || defaultValue == nullptr) return true;
    copy = zCopy(defaultValue);
    if (copy == nullptr) {
        zLogNoMemory(line);
        return false;
    }
    *out = copy;
    return true;
}

// Base-10 value of the leading digits (sign and leading blanks allowed), 0 when there are none.
long zToLong(std::string_view text) {
    std::string owned(text);
    return std::strtol(owned.c_str(), nullptr, 10);
}

int zToInt(std::string_view text) {
    long value = zToLong(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double zToDouble(std::string_view text) {
    std::string owned(text);
    return std::strtod(owned.c_str(), nullptr);
}

// 1 when the text contains "true" in any mix of cases.
unsigned char zToBool(std::string_view text) {
    return zv::base::ContainsNoCase(text, "true") ? 1 : 0;
}

// Shared lookup of the scalar getters: finds the node and converts its value into *out.
template <typename T, typename Convert>
int zGetScalar(OptionlistEntry *list, const char *key, T *out, T defaultValue, Convert convert) {
    if (out != nullptr) *out = defaultValue;
    if (list == nullptr || key == nullptr) return 0;
    zCutKeysOnce(list);
    const OptionlistEntry *node = zFindNode(list, key);
    if (node == nullptr) return 0;
    if (out != nullptr) *out = convert(zValueOf(node));
    return 1;
}

// The index-th element of the key's array value, for every array getter; false when the list,
// the key or the element is missing, or without memory (logged).
bool zFindArrayElement(OptionlistEntry *list, const char *key, long index,
                       std::string_view &element) {
    if (list == nullptr || key == nullptr) return false;
    zCutKeysOnce(list);
    const OptionlistEntry *node = zFindNode(list, key);
    if (node == nullptr) return false;
    try {
        return zArrayElement(zValueOf(node), index, element);
    } catch (const std::bad_alloc &) {
        zLogNoMemory(kLineArrayValue);
        return false;
    }
}

// Shared lookup of the numeric array getters.
template <typename T, typename Convert>
int zGetArrayScalar(OptionlistEntry *list, const char *key, T *out, long index, T defaultValue,
                    Convert convert) {
    if (out != nullptr) *out = defaultValue;
    std::string_view element;
    if (!zFindArrayElement(list, key, index, element)) return 0;
    if (out != nullptr) *out = convert(element);
    return 1;
}

// Paper codes by page name; a name with "_MAX" appended has the same code.
struct PaperCode {
    std::string_view name;
    int code;
};
constexpr std::array<PaperCode, 41> kPaperCodes{{
    {"A3", 1},           {"SRA3", 74},
    {"A4", 2},           {"A5", 3},
    {"B4", 6},           {"B5", 7},
    {"11x17", 11},       {"Ledger", 11},
    {"12x18", 102},      {"13x19", 111},
    {"Legal", 12},       {"Letter", 13},
    {"Postcard", 14},    {"dbl_postcard", 15},
    {"4x_postcard", 55}, {"Executive", 10},
    {"jenv_you4", 26},   {"jenv_you2", 28},
    {"jenv_kaku2", 27},  {"jenv_chou3", 193},
    {"Statement", 60},   {"Envelope_C5", 21},
    {"Com10", 22},       {"Monarch", 23},
    {"Envelope_B5", 25}, {"dl_envelope", 24},
    {"cardstock46", 65}, {"cardstock58", 66},
    {"Oficio", 62},      {"E_Oficio", 203},
    {"B_Oficio", 204},   {"M_Oficio", 210},
    {"A_Oficio", 205},   {"Folio", 63},
    {"A_Letter", 206},   {"A_Legal", 207},
    {"G_Letter", 208},   {"G_Legal", 209},
    {"A_Foolscap", 202}, {"Foolscap", 61},
    {"K_Legal", 201},
}};
constexpr int kUnknownPaperCode = 19;

// Paper code of a page name from the table above.
int zPaperCode(std::string_view name) {
    constexpr std::string_view kMax = "_MAX";
    for (const PaperCode &row : kPaperCodes) {
        if (name == row.name) return row.code;
        if (name.size() == row.name.size() + kMax.size() && name.starts_with(row.name) &&
            name.ends_with(kMax))
            return row.code;
    }
    return kUnknownPaperCode;
}

}  // namespace

extern "C" {

int Common_Optionlist_GetStrings(OptionlistEntry *list, const char *key, char **out,
                                 const char *defaultValue) {
    char *defaultCopy = nullptr;
    if (!zCopyDefault(out, defaultValue, kLineStringDefault, defaultCopy)) return 0;
    if (list == nullptr || key == nullptr) return 0;
    zCutKeysOnce(list);
    const OptionlistEntry *node = zFindNode(list, key);
    if (node == nullptr) return 0;
    if (out != nullptr) {
        std::free(defaultCopy);
        *out = zCopy(zValueOf(node));
        if (*out == nullptr) zLogNoMemory(kLineStringValue);
    }
    return 1;
}

int Common_Optionlist_GetLong(OptionlistEntry *list, const char *key, long *out,
                              long defaultValue) {
    return zGetScalar(list, key, out, defaultValue, zToLong);
}

int Common_Optionlist_GetInt(OptionlistEntry *list, const char *key, int *out, int defaultValue) {
    return zGetScalar(list, key, out, defaultValue, zToInt);
}

int Common_Optionlist_GetDouble(OptionlistEntry *list, const char *key, double *out,
                                double defaultValue) {
    return zGetScalar(list, key, out, defaultValue, zToDouble);
}

int Common_Optionlist_GetBool(OptionlistEntry *list, const char *key, unsigned char *out,
                              unsigned char defaultValue) {
    return zGetScalar(list, key, out, defaultValue, zToBool);
}

int Common_Optionlist_GetArrayStrings(OptionlistEntry *list, const char *key, char **out,
                                      long index, const char *defaultValue) {
    char *defaultCopy = nullptr;
    if (!zCopyDefault(out, defaultValue, kLineArrayDefault, defaultCopy)) return 0;
    std::string_view element;
    if (!zFindArrayElement(list, key, index, element)) return 0;
    if (out != nullptr) {
        char *copy = zCopy(element);
        if (copy == nullptr) {
            zLogNoMemory(kLineArrayElement);
            return 0;
        }
        std::free(defaultCopy);
        *out = copy;
    }
    return 1;
}

int Common_Optionlist_GetArrayLong(OptionlistEntry *list, const char *key, long *out, long index,
                                   long defaultValue) {
    return zGetArrayScalar(list, key, out, index, defaultValue, zToLong);
}

int Common_Optionlist_GetArrayDouble(OptionlistEntry *list, const char *key, double *out,
                                     long index, double defaultValue) {
    return zGetArrayScalar(list, key, out, index, defaultValue, zToDouble);
}

int Common_Optionlist_GetArrayBool(OptionlistEntry *list, const char *key, unsigned char *out,
                                   long index, unsigned char defaultValue) {
    return zGetArrayScalar(list, key, out, index, defaultValue, zToBool);
}

int Common_Optionlist_CheckFlag(OptionlistEntry *list, const char *pattern, const char *name) {
    if (list == nullptr || pattern == nullptr || name == nullptr) return 0;
    zCutKeysOnce(list);
    for (const OptionlistEntry *node = list; node != nullptr; node = node->next) {
        if (node->key == nullptr || std::strstr(node->key, pattern) == nullptr) continue;
        try {
            for (std::string_view element : zSplit(zValueOf(node), kArraySeparators)) {
                if (element == name) return 1;
            }
        } catch (const std::bad_alloc &) {
            zLogNoMemory(kLineFlagCheck);
        }
        return 0;
    }
    return 0;
}

int Common_Optionlist_GetArrayFlagValue(OptionlistEntry *list, const char *key, const char *name,
                                        long index, char **out) {
    if (list == nullptr || key == nullptr || name == nullptr || index < 0) return 0;
    zCutKeysOnce(list);
    std::string searched;
    try {
        searched = key;
    } catch (const std::bad_alloc &) {
        zLogNoMemory(kLineFlagKey);
        return 0;
    }
    if (index > 0) {
        try {
            searched += '_';
            searched += std::to_string(index);
        } catch (const std::bad_alloc &) {
            zLogNoMemory(kLineFlagIndexedKey);
            return 0;
        }
    }
    for (const OptionlistEntry *node = list; node != nullptr; node = node->next) {
        if (node->key == nullptr || searched != node->key) continue;
        std::vector<std::string_view> tokens;
        try {
            tokens = zSplit(zValueOf(node), kFlagSeparators);
        } catch (const std::bad_alloc &) {
            zLogNoMemory(kLineFlagValue);
            return 0;
        }
        for (std::string_view token : tokens) {
            size_t start = token.find_first_not_of(':');
            if (start == std::string_view::npos) start = token.size();
            token.remove_prefix(start);
            size_t colon = token.find(':');
            std::string_view tokenName = token.substr(0, colon);
            std::string_view tokenValue =
                colon == std::string_view::npos ? std::string_view() : token.substr(colon + 1);
            if (tokenName != name) continue;
            if (out != nullptr) {
                *out = zCopy(tokenValue);
                if (*out == nullptr) {
                    zLogNoMemory(tokenValue.empty() ? kLineFlagEmptyResult : kLineFlagResult);
                    return 0;
                }
            }
            return 1;
        }
    }
    return 0;
}

void Common_Optionlist_GetPaperSize(OptionlistEntry *list, int resolution, int *paperCode,
                                    int *isMax, long *orientation, double *size, double *margins) {
    if (list == nullptr) return;
    if (paperCode != nullptr) *paperCode = 0xFFFE;
    if (isMax != nullptr) *isMax = 0;
    if (orientation != nullptr) *orientation = 0;
    if (size != nullptr) std::fill(size, size + 4, 0.0);
    if (margins != nullptr) std::fill(margins, margins + 4, 0.0);

    char *pageName = nullptr;
    if (!Common_Optionlist_GetStrings(list, "media", &pageName, "Unknown")) {
        std::free(pageName);
        pageName = nullptr;
        Common_Optionlist_GetStrings(list, "PageSize", &pageName, "Unknown");
    }
    std::string_view name = pageName != nullptr ? pageName : "Unknown";
    if (paperCode != nullptr) *paperCode = zPaperCode(name);
    if (isMax != nullptr) *isMax = name.find("MAX") != std::string_view::npos ? 1 : 0;
    std::free(pageName);

    // No option carries the orientation: it stays 0, the orientation whose size and margins
    // are given with their pairs exchanged.
    const long pageOrientation = 0;
    if (orientation != nullptr) *orientation = pageOrientation;

    const double scale = resolution / 72.0;
    auto read = [&](const char *key) {
        double value = 0;
        Common_Optionlist_GetDouble(list, key, &value, 0);
        return value * scale;
    };
    std::array<double, 4> pageSize{0, 0, read("ZVPageWidth"), read("ZVPageLength")};
    std::array<double, 4> pageMargins{read("ZVPageLeft"), read("ZVPageBottom"), read("ZVPageRight"),
                                      read("ZVPageTop")};
    if (pageOrientation == 0) {
        std::swap(pageSize[0], pageSize[1]);
        std::swap(pageSize[2], pageSize[3]);
        std::swap(pageMargins[0], pageMargins[1]);
        std::swap(pageMargins[2], pageMargins[3]);
    }
    if (size != nullptr) std::copy(pageSize.begin(), pageSize.end(), size);
    if (margins != nullptr) std::copy(pageMargins.begin(), pageMargins.end(), margins);
}

}  // extern "C"
