#include "digest/analyzer_context.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text.h"

namespace zv::digest {
namespace {

// Splits `text` on any of `separators`, skipping empty tokens.
std::vector<std::string_view> zSplit(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> tokens;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        tokens.push_back(text.substr(start, end - start));
        pos = end;
    }
    return tokens;
}

// The leading decimal number of `text` (as atol reads it), clamped to what fits an int.
long zLeadingNumber(std::string_view text) {
    long number = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = std::min<long>(number * 10 + (text[i] - '0'), INT_MAX);
    }
    return negative ? -number : number;
}

// Splits a packed "name:value" token: leading colons are skipped for the name's first
// character, the first colon after it ends the name. Nothing for a token of colons only.
struct SplitToken {
    size_t nameStart;
    size_t colon;  // npos when the token has no further colon
};
// Where the name of a packed token starts and which colon ends it.
std::optional<SplitToken> zSplitNameValue(std::string_view token) {
    const size_t first = token.find_first_not_of(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    return SplitToken{first, token.find(':', first + 1)};
}

}  // namespace

// A new empty table with room for `capacity` pairs; null without a name.
FlagTablePtr zflaginfo_init(const char *name, int64_t capacity) {
    if (!name || capacity < 0) {
        return nullptr;
    }
    auto table = std::unique_ptr<FlagInfoTable>(new (std::nothrow) FlagInfoTable);
    if (table) {
        table->capacity = capacity;
    }
    return table;
}

// Frees a table with its pairs.
void zflaginfo_term(FlagTablePtr &table) {
    table.reset();
}

// The pair whose name equals `name` exactly.
const FlagPair *zflaginfo_find(const FlagInfoTable *table, std::string_view name) {
    if (!table) {
        return nullptr;
    }
    for (const FlagPair &pair : table->entries) {
        if (pair.name == name) {
            return &pair;
        }
    }
    return nullptr;
}

// Parses one packed flag string into the table; later names replace earlier values.
int zflaginfo_get(const char *text, FlagInfoTable *table) {
    if (!text || !table) {
        return -1;
    }
    try {
        for (std::string_view token : zSplit(text, ",")) {
            const auto split = zSplitNameValue(token);
            if (!split) {
                continue;  // a token without a name names nothing
            }
            const size_t nameEnd =
                split->colon == std::string_view::npos ? token.size() : split->colon;
            const std::string_view name =
                token.substr(split->nameStart, nameEnd - split->nameStart);
            const std::string_view value = split->colon == std::string_view::npos
                                               ? std::string_view{}
                                               : token.substr(split->colon + 1);
            auto found = std::find_if(table->entries.begin(), table->entries.end(),
                                      [&](const FlagPair &pair) { return pair.name == name; });
            if (found != table->entries.end()) {
                found->value = value;
            } else if (static_cast<int64_t>(table->entries.size()) < table->capacity) {
                table->entries.push_back(FlagPair{std::string(name), std::string(value)});
            }  // names beyond the table's capacity are dropped
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// Feeds every item whose key begins with `key` to zflaginfo_get, in list order.
int zflaginfo_getflags(OptionListItem *list, const char *key, FlagInfoTable *table) {
    if (!list || !key || !table) {
        return -1;
    }
    int result = 0;
    for (OptionListItem *item = info_common_optlist_find(list, key); item;
         item = info_common_optlist_find(item->next, key)) {
        if (item->value) {
            result = zflaginfo_get(item->value, table);
        }
    }
    return result;
}

// Appends (or replaces) one option of the output list.
void OptionList_Add(OptionListItem *list, const char *key, const char *value) {
    if (list && key && value) {
        info_common_optlist_additem_back(list, key, value);
    }
}

// 1 and a heap copy of the value of `key`, else 0 and null.
int OptionList_Get(const OptionListItem *list, const char *key, char **value) {
    if (!value) {
        return 0;
    }
    *value = info_common_optlist_getvalue(list, key);
    return *value ? 1 : 0;
}

// Destroys a list and clears the pointer.
void OptionList_Terminate(OptionListItem **list) {
    if (list) {
        info_common_optlist_destroy(*list);
        *list = nullptr;
    }
}

// The next item from the cursor whose key contains `needle` (ignoring case); the cursor moves
// past it.
int z_get_key_value_from_option_list(const OptionListItem **cursor, const char *needle,
                                     const char **key, const char **value) {
    if (!cursor || !needle || !key || !value) {
        return 0;
    }
    for (const OptionListItem *item = *cursor; item; item = item->next) {
        if (item->key && item->value && base::ContainsNoCase(item->key, needle)) {
            *key = item->key;
            *value = item->value;
            *cursor = item->next;
            return 1;
        }
    }
    *cursor = nullptr;
    return 0;
}

// The value of the next entry for `key` whose minimum version (the number after the key) is
// not above `version`.
int OptionList_Get_FlagValue(const OptionListItem **cursor, const char *key, long version,
                             const char **value) {
    if (!cursor || !key || !value) {
        return 0;
    }
    const size_t keyLength = strlen(key);
    const char *itemKey = nullptr;
    const char *itemValue = nullptr;
    while (z_get_key_value_from_option_list(cursor, key, &itemKey, &itemValue)) {
        const std::string_view full(itemKey);
        if (full.size() <= keyLength) {
            *value = itemValue;
            return 1;
        }
        std::string_view rest = full.substr(keyLength + 1);
        rest = rest.substr(0, std::min(rest.find('_'), rest.size()));
        if (zLeadingNumber(rest) <= version) {
            *value = itemValue;
            return 1;
        }
    }
    return 0;
}

// Writes every token of `text` as its own numbered `optionKey` option.
int OptionList_Set_FlagValue(const OptionListItem *ppdOptions, const char *optionKey,
                             const char *text, OptionListItem *outList) {
    if (!ppdOptions || !optionKey || !text || !outList) {
        return 0;
    }
    try {
        const std::string copy(text);
        for (std::string_view token : zSplit(copy, ",_")) {
            const std::string key =
                z_create_flag_key_fom_option_list(ppdOptions, outList, optionKey);
            OptionList_Add(outList, key.c_str(), std::string(token).c_str());
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// Writes every "key:value" token of `text` as an option.
int OptionList_Set_ArrrayFlagValue(const char *text, OptionListItem *outList) {
    if (!text || !outList) {
        return 0;
    }
    try {
        const std::string copy(text);
        for (std::string_view token : zSplit(copy, ",_")) {
            const auto split = zSplitNameValue(token);
            if (!split) {
                continue;
            }
            const bool hasValue = split->colon != std::string_view::npos;
            const std::string key(token.substr(0, hasValue ? split->colon : token.size()));
            const std::string value = hasValue ? std::string(token.substr(split->colon + 1)) : "";
            OptionList_Add(outList, key.c_str(), value.c_str());
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// The first unused numbered form of `base` over both lists: base, base_1, base_2, ...
std::string z_create_flag_key_fom_option_list(const OptionListItem *ppdOptions,
                                              const OptionListItem *outList,
                                              std::string_view base) {
    long candidate = 0;
    bool any = false;
    for (const OptionListItem *list : {ppdOptions, outList}) {
        for (const OptionListItem *item = list; item; item = item->next) {
            if (!item->key || !zv::base::ContainsNoCase(item->key, base)) {
                continue;
            }
            any = true;
            const std::string_view key(item->key);
            const size_t underscore =
                key.size() > base.size() ? key.find('_', base.size()) : std::string_view::npos;
            if (underscore == std::string_view::npos) {
                candidate = std::max(candidate, 1L);
            } else {
                const long number = zLeadingNumber(key.substr(underscore + 1));
                candidate = std::max(candidate, number + 1);
            }
        }
    }
    if (!any) {
        return std::string(base);
    }
    return std::string(base) + "_" + std::to_string(candidate);
}

// `value` snapped to the hexadecimal list held in the PPD option `listKey`.
long zGetNearestListValue(const OptionListItem *ppdOptions, long value, const char *listKey) {
    const auto text = OptionValue(ppdOptions, listKey);
    if (!text) {
        return value;
    }
    LongValueList *list = info_common_convert_hex_string_to_long_val_list(text->c_str());
    if (!list) {
        return value;
    }
    long result = list->value;
    for (const LongValueList *at = list; at && at->value <= value; at = at->next) {
        result = at->value;
        if (at->value == value) {
            break;
        }
    }
    info_common_long_val_list_free(list);
    return result;
}

// 1 when one of the first `count` strings of `array` is a prefix of `word`.
int zStringExistenceCheck(const char *const *array, std::string_view word, long count) {
    if (!array || count < 1) {
        return 0;
    }
    for (long i = 0; i < count; ++i) {
        if (array[i] && word.starts_with(array[i])) {
            return 1;
        }
    }
    return 0;
}

// The value of `key` in `list`, compared without regard to case.
std::optional<std::string> OptionValue(const OptionListItem *list, const char *key) {
    if (!key) {
        return std::nullopt;
    }
    for (const OptionListItem *item = list; item; item = item->next) {
        if (item->key && item->value && strcasecmp(item->key, key) == 0) {
            return std::string(item->value);
        }
    }
    return std::nullopt;
}

}  // namespace zv::digest
