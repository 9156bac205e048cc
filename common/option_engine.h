// The engine behind every getter of the common library: typed look-ups in a job's option list,
// elements of separated arrays, values split over numbered keys and flag lists.
#ifndef ZV_COMMON_OPTION_ENGINE_H
#define ZV_COMMON_OPTION_ENGINE_H

#include <string>
#include <string_view>

#include "frontend/pdl_interface.h"

namespace zv::common {

// What a look-up stores into its output.
enum ValueType : int {
    kPresence = 0,   // nothing
    kText = 1,       // char *, converted from UTF-8 to the caller's encoding
    kTextLimit = 2,  // char *, handed to the length-limited conversion
    kLong = 3,       // long, base 10
    kDouble = 4,     // double
    kBool = 5,       // unsigned char: 1 when the value contains "true" in any case
    kULong = 6,      // unsigned long, base 10
    kRawText = 7,    // char *, never joined with continuation options
};

// A new malloc'd copy of the text, or null when memory runs out.
char *NewText(std::string_view text);

// Converts a text from UTF-8 into the named encoding in place; the text stays as it was when
// the encoding is null or the conversion fails.
void ConvertFromUtf8(std::string &text, const char *encoding);

// Cuts every key of the list at its first "..", for the first list a process hands over only.
void RunKeyCleanUpOnce(OptionlistEntry *list);

// The value of `key`, its continuations "key_1", "key_2", ... appended.
std::string zConnectLongOptionString(const OptionlistEntry *list, std::string_view key,
                                     std::string value);

// 1 when the key exists. With an output and a default, the default (a text for the text types,
// else a pointer to a value of the type) is stored first; a text output held before is freed
// when a found value replaces it.
int zGetValue(OptionlistEntry *list, const char *key, void *out, const char *encoding,
              const void *defaultValue, int type, long limit);

// 1 when element `index` of the key's value, split at "," and "_", exists.
int zGetArrayValue(OptionlistEntry *list, const char *key, void *out, const char *encoding,
                   long index, const void *defaultValue, int type, long limit);

// 1 when a matching option lists `name` (without `value`) or a token "name:rest" (with `value`,
// which then receives a copy of rest).
int z_GetFlags(OptionlistEntry *list, const char *pattern, const char *name, bool fromBase64,
               bool exactKey, char **value);

// z_GetFlags on the option "key" (index 0) or "key_index", compared exactly.
int z_GetArrayFlags(OptionlistEntry *list, const char *key, const char *name, long index,
                    bool fromBase64, char **value);

}  // namespace zv::common

#endif
