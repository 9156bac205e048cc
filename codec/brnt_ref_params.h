/*
 * Reference parameters of the printer's own band compression: where the up, left and far
 * references of a coded byte lie. The page data generator keeps one record per plane in its
 * context and copies the record's eight bytes into every band frame, so the layout is fixed.
 */
#ifndef ZV_CODEC_BRNT_REF_PARAMS_H
#define ZV_CODEC_BRNT_REF_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BrntRefParams {
    uint8_t leftA;    /* distance in bytes of the first left reference; at least 1 */
    uint8_t leftB;    /* distance of the second left reference; 0 means none */
    uint8_t upLinesA; /* lines above of the first up reference */
    uint8_t upLinesB; /* lines above of the second up reference; 0 means none */
    int8_t upShiftA;  /* further byte shift to the left of the first up reference */
    int8_t upShiftB;  /* further byte shift to the left of the second up reference */
    uint16_t far;     /* distance in bytes of the far reference (little-endian); 0 means none */
} BrntRefParams;

#ifdef __cplusplus
}
static_assert(sizeof(BrntRefParams) == 8, "the record travels as eight bytes in band frames");
#endif

#endif
