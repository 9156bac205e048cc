/*
 * The Base64 entry points of the common library, carried unchanged by the information service's
 * library too. Every buffer handed out is allocated with malloc and freed by the caller.
 */
#ifndef ZV_COMMON_BASE64_API_H
#define ZV_COMMON_BASE64_API_H

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -1 for a null text or output or no memory; out is zero-terminated; outLength may be null. */
ZV_EXPORT int util_encodeBase64(const char *text, char **out, int *outLength);
/* 0 or -1; out holds exactly outLength characters and no terminating zero. */
ZV_EXPORT int util_encodeBase64Binary(const unsigned char *data, int length, char **out,
                                      int *outLength);
/* Line feeds are dropped first; 0, or -1 (null output) for a null argument, no memory or a
 * length that is not a multiple of 4. out is zero-terminated; outLength counts decoded bytes. */
ZV_EXPORT int util_decodeBase64(const char *text, char **out, int *outLength);
/* length characters of Base64; as above, but out has no terminating zero. */
ZV_EXPORT int util_decodeBase64Binary(const char *text, int length, unsigned char **out,
                                      int *outLength);
/* Six-bit group number index of length bytes; bytes past the end read as zero, 0 for null. */
ZV_EXPORT int z_GetVal(const unsigned char *data, int length, int index);

#ifdef __cplusplus
}
#endif

#endif
