/*
 * Locale, encoding and bounded string helpers of the communication libraries.
 *
 * Every text these functions hand out is allocated with malloc and freed by the caller.
 */
#ifndef ZV_COMM_COMMON_UTIL_TEXT_H
#define ZV_COMM_COMMON_UTIL_TEXT_H

#include <stddef.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

ZV_EXPORT char *util_getLocaleFromLANG(void);
ZV_EXPORT char *util_getEncodingFromLocale(const char *locale);
ZV_EXPORT int util_convEncoding(const char *to, const char *from, char **text, int *length);
ZV_EXPORT int util_convEncoding_limit(const char *to, const char *from, char *text, int length,
                                      int limit);

/* The builders take the size of the destination and fail (-1, or null for the copies) without
 * touching it when the result would not fit. */
ZV_EXPORT int util_sprintf(char *dst, size_t dstSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
ZV_EXPORT char *util_strcat(char *dst, size_t dstSize, const char *src);
ZV_EXPORT char *util_strcpy(char *dst, size_t dstSize, const char *src);

/* BSD-style bounded copies and search, under names of our own so that they never stand in for a
 * C library's functions elsewhere in the process. */
size_t util_strlcat(char *dst, const char *src, size_t size);
size_t util_strlcpy(char *dst, const char *src, size_t size);
const char *util_strnstr(const char *text, const char *pattern, long length);

#ifdef __cplusplus
}

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::comm {

// The iconv name for an encoding name of the driver ("windows_latin1", "SystemEncoding", ...).
std::string IconvEncodingName(std::string_view name);

// Converts bytes between two encodings; on failure gives nothing and sets error (errno or -1).
std::optional<std::string> ConvertEncoding(std::string_view to, std::string_view from,
                                           std::span<const char> text, int *error = nullptr);

}  // namespace zv::comm
#endif

#endif
