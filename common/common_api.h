/*
 * The common option, locale and paper library (libzorvan_commonr): typed access to a CUPS job's
 * option list for outside programs, the locale and encoding choice of the driver, and the job's
 * paper as a paper code, size and margins.
 *
 * Getters return 1 when the key (or the array element, or the flag) is found and 0 otherwise.
 * The default is stored into the output first, so a missing key leaves it there. Every text
 * handed out is a new malloc'd string that the caller frees; a text output that already holds a
 * string is freed when a found value replaces it. The first list a process hands over has its
 * keys cut at their first "..".
 */
#ifndef ZV_COMMON_COMMON_API_H
#define ZV_COMMON_COMMON_API_H

#include "base/export.h"
#include "common/base64_api.h"
#include "frontend/pdl_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

ZV_EXPORT int Common_Optionlist_GetLong(OptionlistEntry *list, const char *key, long *out,
                                        long defaultValue);
ZV_EXPORT int Common_Optionlist_GetULong(OptionlistEntry *list, const char *key, unsigned long *out,
                                         unsigned long defaultValue);
ZV_EXPORT int Common_Optionlist_GetDouble(OptionlistEntry *list, const char *key, double *out,
                                          double defaultValue);
ZV_EXPORT int Common_Optionlist_GetBool(OptionlistEntry *list, const char *key, unsigned char *out,
                                        unsigned char defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayLong(OptionlistEntry *list, const char *key, long *out,
                                             long index, long defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayULong(OptionlistEntry *list, const char *key,
                                              unsigned long *out, long index,
                                              unsigned long defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayDouble(OptionlistEntry *list, const char *key, double *out,
                                               long index, double defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayBool(OptionlistEntry *list, const char *key,
                                             unsigned char *out, long index,
                                             unsigned char defaultValue);

/* Flag lists: tokens separated by "," or "_". Without a value output the whole token must equal
 * the name; with one, a token "name:rest" gives rest. The pattern is found inside the keys. */
ZV_EXPORT int Common_Optionlist_CheckFlag(OptionlistEntry *list, const char *pattern,
                                          const char *name);
ZV_EXPORT int Common_Optionlist_CheckFlagFromBase64(OptionlistEntry *list, const char *pattern,
                                                    const char *name);
ZV_EXPORT int Common_Optionlist_GetFlagValue(OptionlistEntry *list, const char *pattern,
                                             const char *name, char **value);
ZV_EXPORT int Common_Optionlist_GetFlagValueFromBase64(OptionlistEntry *list, const char *pattern,
                                                       const char *name, char **value);
/* In the option "key" (index 0) or "key_index", compared exactly. */
ZV_EXPORT int Common_Optionlist_GetArrayFlagValue(OptionlistEntry *list, const char *key,
                                                  const char *name, long index, char **value);
ZV_EXPORT int Common_Optionlist_GetArrayFlagValueFromBase64(OptionlistEntry *list, const char *key,
                                                            const char *name, long index,
                                                            char **value);

/* Text options converted from UTF-8 into `encoding` (null: the current locale's encoding). The
 * _Limit forms take a length limit that the conversion does not apply. */
ZV_EXPORT int Common_Optionlist_GetStrings(OptionlistEntry *list, const char *key, char **out,
                                           const char *encoding, const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetStringsFromBase64(OptionlistEntry *list, const char *key,
                                                     char **out, const char *encoding,
                                                     const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetStrings_Limit(OptionlistEntry *list, const char *key, char **out,
                                                 const char *encoding, const char *defaultValue,
                                                 long limit);
ZV_EXPORT int Common_Optionlist_GetStringsFromBase64_Limit(OptionlistEntry *list, const char *key,
                                                           char **out, const char *encoding,
                                                           const char *defaultValue, long limit);
ZV_EXPORT int Common_Optionlist_GetArrayStrings(OptionlistEntry *list, const char *key, char **out,
                                                const char *encoding, long index,
                                                const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayStringsFromBase64(OptionlistEntry *list, const char *key,
                                                          char **out, const char *encoding,
                                                          long index, const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayStrings_Limit(OptionlistEntry *list, const char *key,
                                                      char **out, const char *encoding, long index,
                                                      const char *defaultValue, long limit);
ZV_EXPORT int Common_Optionlist_GetArrayStringsFromBase64_Limit(OptionlistEntry *list,
                                                                const char *key, char **out,
                                                                const char *encoding, long index,
                                                                const char *defaultValue,
                                                                long limit);
/* Fax recipient lists are never joined with continuation options. */
ZV_EXPORT int Common_Optionlist_GetFAXRecipientsStrings(OptionlistEntry *list, const char *key,
                                                        char **out, const char *encoding,
                                                        const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetFAXRecipientsStringsFromBase64(OptionlistEntry *list,
                                                                  const char *key, char **out,
                                                                  const char *encoding,
                                                                  const char *defaultValue);

/* The locale code ("ja", "en_US", ..., "none"; for LANG "en" the option "ZVLANG"), or null. */
ZV_EXPORT char *Common_GetLocale(OptionlistEntry *list);
/* The encoding name for Common_GetLocale, or null. */
ZV_EXPORT char *Common_GetEncoding(OptionlistEntry *list);
/* 1 with the code-set number that "ZVChangeCodeSetByLocale" gives the current locale, else 0. */
ZV_EXPORT int Common_GetChangeCodeSet(OptionlistEntry *list, long *codeSet);

/* The job's paper code (19 for an unknown name), whether its name holds "MAX", the orientation,
 * the size {0, 0, width, length} and the margins {left, bottom, right, top} in dots at dpi. Every
 * output may be null; a null list changes nothing. */
ZV_EXPORT void Common_Optionlist_GetPaperSize(OptionlistEntry *list, int dpi, int *paperCode,
                                              int *isMax, long *orientation, double *size,
                                              double *margins);
/* The size {0, 0, width, length} in dots of the named paper of the PPD file that the environment
 * variable "PPD" names; 0, or -1 when it is unset or cannot be opened. */
ZV_EXPORT int Common_Optionlist_GetPaperSize2(OptionlistEntry *list, const char *sizeName, int dpi,
                                              double *size);

#ifdef __cplusplus
}
#endif

#endif
