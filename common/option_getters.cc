// The numeric, boolean and flag getters: thin C entry points over the engine.
#include "common/common_api.h"
#include "common/option_engine.h"

using zv::common::zGetArrayValue;
using zv::common::zGetValue;

// The address of the by-value default goes to the engine, which reads it through the type that the
// tag names. Tag, output and default must therefore agree in type. The null encoding and the limit
// of 0 play no part for numbers.
extern "C" int Common_Optionlist_GetLong(OptionlistEntry *list, const char *key, long *out,
                                         long defaultValue) {
    return zGetValue(list, key, out, nullptr, &defaultValue, zv::common::kLong, 0);
}

// A minus sign is not refused: strtoul turns "-1" into the largest unsigned long.
extern "C" int Common_Optionlist_GetULong(OptionlistEntry *list, const char *key,
                                          unsigned long *out, unsigned long defaultValue) {
    return zGetValue(list, key, out, nullptr, &defaultValue, zv::common::kULong, 0);
}

// The decimal sign is a point in any locale.
extern "C" int Common_Optionlist_GetDouble(OptionlistEntry *list, const char *key, double *out,
                                           double defaultValue) {
    return zGetValue(list, key, out, nullptr, &defaultValue, zv::common::kDouble, 0);
}

// A found value gives 0 or 1, while a default is stored exactly as passed.
extern "C" int Common_Optionlist_GetBool(OptionlistEntry *list, const char *key, unsigned char *out,
                                         unsigned char defaultValue) {
    return zGetValue(list, key, out, nullptr, &defaultValue, zv::common::kBool, 0);
}

// For the value "7,8_9", index 1 gives 8; index 3 returns 0 and leaves the default.
extern "C" int Common_Optionlist_GetArrayLong(OptionlistEntry *list, const char *key, long *out,
                                              long index, long defaultValue) {
    return zGetArrayValue(list, key, out, nullptr, index, &defaultValue, zv::common::kLong, 0);
}

extern "C" int Common_Optionlist_GetArrayULong(OptionlistEntry *list, const char *key,
                                               unsigned long *out, long index,
                                               unsigned long defaultValue) {
    return zGetArrayValue(list, key, out, nullptr, index, &defaultValue, zv::common::kULong, 0);
}

// The comma separates elements and is not a decimal sign: "1,5" holds the two elements 1 and 5.
extern "C" int Common_Optionlist_GetArrayDouble(OptionlistEntry *list, const char *key, double *out,
                                                long index, double defaultValue) {
    return zGetArrayValue(list, key, out, nullptr, index, &defaultValue, zv::common::kDouble, 0);
}

// The return value tells whether the element exists, not whether it is true: "true_false" at index
// 1 returns 1 and stores 0.
extern "C" int Common_Optionlist_GetArrayBool(OptionlistEntry *list, const char *key,
                                              unsigned char *out, long index,
                                              unsigned char defaultValue) {
    return zGetArrayValue(list, key, out, nullptr, index, &defaultValue, zv::common::kBool, 0);
}

// The null value output selects whole-token comparison, so the name "dpi" does not match the token
// "dpi:600".
extern "C" int Common_Optionlist_CheckFlag(OptionlistEntry *list, const char *pattern,
                                           const char *name) {
    return zv::common::z_GetFlags(list, pattern, name, false, false, nullptr);
}

// The option's whole value is decoded first and split into tokens afterwards.
extern "C" int Common_Optionlist_CheckFlagFromBase64(OptionlistEntry *list, const char *pattern,
                                                     const char *name) {
    return zv::common::z_GetFlags(list, pattern, name, true, false, nullptr);
}

// For "dpi:600,tray:2" the name "tray" gives "2". A null value output makes this the same test as
// Common_Optionlist_CheckFlag.
extern "C" int Common_Optionlist_GetFlagValue(OptionlistEntry *list, const char *pattern,
                                              const char *name, char **value) {
    return zv::common::z_GetFlags(list, pattern, name, false, false, value);
}

extern "C" int Common_Optionlist_GetFlagValueFromBase64(OptionlistEntry *list, const char *pattern,
                                                        const char *name, char **value) {
    return zv::common::z_GetFlags(list, pattern, name, true, false, value);
}

// Here index picks the option, not an element inside its value as in the array getters above: 0
// reads "key" and 2 reads "key_2".
extern "C" int Common_Optionlist_GetArrayFlagValue(OptionlistEntry *list, const char *key,
                                                   const char *name, long index, char **value) {
    return zv::common::z_GetArrayFlags(list, key, name, index, false, value);
}

// Each numbered option is decoded on its own, so each must hold complete groups of four characters
// once line feeds are dropped.
extern "C" int Common_Optionlist_GetArrayFlagValueFromBase64(OptionlistEntry *list, const char *key,
                                                             const char *name, long index,
                                                             char **value) {
    return zv::common::z_GetArrayFlags(list, key, name, index, true, value);
}
