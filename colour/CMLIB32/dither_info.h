/* Matrix descriptions handed over by a colour module, in the six versions it may answer with.
 * Shared by the screeners that install them and by the module query that asks for them. */
#ifndef ZV_COLOUR_CMLIB32_DITHER_INFO_H
#define ZV_COLOUR_CMLIB32_DITHER_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Six alternative layouts describe halftone matrices, each opening with `dwVersion` at offset 0,
   so a reader can test that word before choosing the structure to read the rest through. Versions
   1, 3 and 5 carry one size and one matrix pointer; 2, 4 and 6 carry a size and a pointer for each
   of K, Y, M and C. Later versions insert members ahead of the pointers, so one layout can't be
   read through another. */
typedef struct DITHERINFO {
    uint32_t dwVersion; /* 1 */
    uint32_t dwColorCount;
    uint32_t dwMatrixWidth;
    uint32_t dwMatrixHeight;
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    /* Untyped, so the element width can't be learned from the pointer itself. */
    void *lpDitherMatrix;
} DITHERINFO;

typedef struct DITHERV2 {
    uint32_t dwVersion; /* 2 */
    uint32_t dwMatrixWidthK;
    uint32_t dwMatrixHeightK;
    uint32_t dwMatrixWidthY;
    uint32_t dwMatrixHeightY;
    uint32_t dwMatrixWidthM;
    uint32_t dwMatrixHeightM;
    uint32_t dwMatrixWidthC;
    uint32_t dwMatrixHeightC;
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    void *lpDitherMatrixK;
    void *lpDitherMatrixY;
    void *lpDitherMatrixM;
    void *lpDitherMatrixC;
} DITHERV2;

typedef struct DITHERV3 {
    uint32_t dwVersion; /* 3 */
    uint32_t dwColorCount;
    uint32_t dwMatrixWidth;
    uint32_t dwMatrixHeight;
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    /* Added after the version 1 members, which moves the pointer from byte 24 to 28, or to 32
       where pointers are 8-byte aligned. */
    uint32_t dwInBitCount;
    void *lpDitherMatrix;
} DITHERV3;

typedef struct DITHERV4 {
    uint32_t dwVersion; /* 4 */
    uint32_t dwMatrixWidthK;
    uint32_t dwMatrixHeightK;
    uint32_t dwMatrixWidthY;
    uint32_t dwMatrixHeightY;
    uint32_t dwMatrixWidthM;
    uint32_t dwMatrixHeightM;
    uint32_t dwMatrixWidthC;
    uint32_t dwMatrixHeightC;
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    uint32_t dwInBitCount;
    void *lpDitherMatrixK;
    void *lpDitherMatrixY;
    void *lpDitherMatrixM;
    void *lpDitherMatrixC;
} DITHERV4;

typedef struct DITHERV5 {
    uint32_t dwVersion; /* 5 */
    uint32_t dwColorCount;
    uint32_t dwMatrixWidth;
    uint32_t dwMatrixHeight;
    /* The two members inserted here move `dwBitDepth` from byte 16 in version 3 to byte 24. */
    uint32_t dwShift;
    uint32_t dwMatrixBaseWidth;
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    uint32_t dwInBitCount;
    void *lpDitherMatrix;
} DITHERV5;

typedef struct DITHERV6PLANE {
    uint32_t dwMatrixWidth;
    uint32_t dwMatrixHeight;
    uint32_t dwShift;
    uint32_t dwMatrixBaseWidth;
    uint32_t dwMatrixBaseHeight;
} DITHERV6PLANE;

typedef struct DITHERV6 {
    uint32_t dwVersion;     /* 6 */
    /* Index order matches the four pointers below: `plane[1]` goes with `lpDitherMatrixY`. */
    DITHERV6PLANE plane[4]; /* K, Y, M, C */
    uint32_t dwBitDepth;
    uint32_t dwAngle;
    uint32_t dwInBitCount;
    void *lpDitherMatrixK;
    void *lpDitherMatrixY;
    void *lpDitherMatrixM;
    void *lpDitherMatrixC;
} DITHERV6;

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_DITHER_INFO_H */
