/*
 * Typed getters over the host's option list (OptionlistEntry chain). Exported by the front end
 * and by the page data generator; both carry this toolbox.
 *
 * Getters return 1 when the key (and, for arrays, the element) was found, else 0. When an
 * output is given, the default is written there first, so a missing key leaves the default.
 * Text results are new copies made with malloc; the caller frees them with free().
 * The first lookup of the process cuts every key of the list it is given at its first "..".
 */
#ifndef ZV_FRONTEND_OPTION_TOOLBOX_H
#define ZV_FRONTEND_OPTION_TOOLBOX_H

#include "base/export.h"
#include "frontend/pdl_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

ZV_EXPORT int Common_Optionlist_GetStrings(OptionlistEntry *list, const char *key, char **out,
                                           const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetLong(OptionlistEntry *list, const char *key, long *out,
                                        long defaultValue);
ZV_EXPORT int Common_Optionlist_GetInt(OptionlistEntry *list, const char *key, int *out,
                                       int defaultValue);
ZV_EXPORT int Common_Optionlist_GetDouble(OptionlistEntry *list, const char *key, double *out,
                                          double defaultValue);
ZV_EXPORT int Common_Optionlist_GetBool(OptionlistEntry *list, const char *key, unsigned char *out,
                                        unsigned char defaultValue);

ZV_EXPORT int Common_Optionlist_GetArrayStrings(OptionlistEntry *list, const char *key, char **out,
                                                long index, const char *defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayLong(OptionlistEntry *list, const char *key, long *out,
                                             long index, long defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayDouble(OptionlistEntry *list, const char *key, double *out,
                                               long index, double defaultValue);
ZV_EXPORT int Common_Optionlist_GetArrayBool(OptionlistEntry *list, const char *key,
                                             unsigned char *out, long index,
                                             unsigned char defaultValue);

/* 1 when the first option whose key contains the pattern lists the name as one element. */
ZV_EXPORT int Common_Optionlist_CheckFlag(OptionlistEntry *list, const char *pattern,
                                          const char *name);
/* Value of the "name:value" token under the key (index 0) or "key_index" (index > 0). */
ZV_EXPORT int Common_Optionlist_GetArrayFlagValue(OptionlistEntry *list, const char *key,
                                                  const char *name, long index, char **out);

/* Paper code, "_MAX" flag, orientation, size and margins (four doubles each) of the job's page
 * at the given resolution; any output may be null. */
ZV_EXPORT void Common_Optionlist_GetPaperSize(OptionlistEntry *list, int resolution, int *paperCode,
                                              int *isMax, long *orientation, double *size,
                                              double *margins);

#ifdef __cplusplus
}
#endif

#endif
