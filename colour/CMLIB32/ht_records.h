/* The halftone records the screeners, error diffusion and TBIC work on. A record is plain data
 * owned by the halftone object; every line function reads it and touches only the state of the
 * colour plane it was called for, so the four planes of one record may run on four threads. */
#ifndef ZV_COLOUR_CMLIB32_HT_RECORDS_H
#define ZV_COLOUR_CMLIB32_HT_RECORDS_H

#include <stdint.h>

#include "colour/calib_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t BOOL;

enum {
    HT_DITHER_RES600 = 0x02,
    HT_DITHER_RES1200 = 0x04,
    HT_DITHER_4BIT = 0x10,
    HT_DITHER_SIDE16 = 0x40,
    HT_DITHER_2BIT = 0x80,
    HT_DITHER_ED = 0x1000,
    HT_DITHER_TBIC = 0x2000,
    HT_DITHER_NONE = 0x4000,
    HT_DITHER_UNROTATED = 0x8000,
    HT_MODE_COLOUR = 0x01,
    HT_MODE_HQ = 0x80,
};

typedef struct PATTERNINFO {
    uint32_t dwSizeW;
    uint32_t dwSizeH;
    uint32_t dwOffset; /* in matrix values */
} PATTERNINFO;

typedef struct HTLInfo {
    int hposition;
    int leftwhite;
    int srcpixels;
    int rightwhite;
    uint8_t *palp;
    int nMatrixSize; /* -1: per-plane patterns in patinfo; 0: no matrix yet */
    PATTERNINFO patinfo[4];
    uint32_t dwInBitCount;
} HTLInfo;

typedef struct SHFTDITHERINFO {
    uint32_t dwShift;
    uint32_t dwMatrixBaseWidth;
    uint32_t dwShiftK, dwMatrixBaseWidthK, dwMatrixBaseHeightK;
    uint32_t dwShiftY, dwMatrixBaseWidthY, dwMatrixBaseHeightY;
    uint32_t dwShiftM, dwMatrixBaseWidthM, dwMatrixBaseHeightM;
    uint32_t dwShiftC, dwMatrixBaseWidthC, dwMatrixBaseHeightC;
} SHFTDITHERINFO;

typedef struct HTparmEx {
    BOOL setFlag;
    UCparm ucp;
    HTLInfo info;
    void *lpMatrix; /* bytes, or 16-bit values in high-quality mode */
    SHFTDITHERINFO sfDitherInfo;
} HTparmEx, *LPHTparmEx;

/* Error lines are sized from the geometry: each plane's block holds 3 lines of dwErrLineLen
 * values and grows when a line reaches beyond it. */
typedef struct HTparmED {
    BOOL setFlag;
    UCparm ucp;
    HTLInfo info;
    BOOL bED_ErrBufAlreadyClear[4];
    int16_t *lpErrBuf[4];
    uint32_t dwErrLineLen[4];
    uint8_t *lpED_rndptn;
    uint8_t *lpED_gamma;
} HTparmED, *LPHTparmED;

typedef struct TBICparm {
    int16_t alf, B20, Bi21, Bi11, B11, B21, Bi22, Bi12, B12, B22, B32, Bi32;
    int16_t N1, N2, N3, N4, N5, N6, N7, A1, A2, A3, A4, Bd, K3, K4;
} TBICparm;

typedef struct HTparmTBIC {
    BOOL setFlag;
    UCparm ucp;
    HTLInfo info;
    BOOL bTBIC_ErrBufAlreadyClear[4];
    int16_t *lpTBIC_ErrBuf[4];
    int16_t *lpTBIC_RandTbl[4][2];
    int16_t *lpTBIC_P[4][2];
    uint8_t *lpBI_DATA[4];
    uint32_t dwLineLen[4]; /* values per line of the plane's error, noise-value and dot lines */
    TBICparm tbicparm;
    uint16_t rc[4];
    int16_t c_error2[4];
    uint8_t *lpTBIC_gamma;
    int32_t iOldVposition[4];
    int32_t iTBIC_Vposition[4];
} HTparmTBIC, *LPHTparmTBIC;

/* A line function: record, source line, destination line, colour plane, line number. */
typedef void (*HTFUNC)(void *record, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_HT_RECORDS_H */
