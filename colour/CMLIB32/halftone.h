/* Screening kernels of the colour engine: matrix screeners, matrix installation and reports,
 * error diffusion and TBIC. */
#ifndef ZV_COLOUR_CMLIB32_HALFTONE_H
#define ZV_COLOUR_CMLIB32_HALFTONE_H

#include <stddef.h>
#include <stdint.h>

#include "colour/CMLIB32/dither_info.h"
#include "colour/CMLIB32/ht_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Built-in default matrices (8-bit thresholds, and their 16-bit forms for high quality). */
extern const uint8_t Dither_Mono_1bit[256];
extern const uint8_t Dither_Mono_2bit[256 * 3];
extern const uint8_t Dither_Mono_4bit[64 * 15];
extern const uint8_t Dither_Color_1bit[4 * 256];
extern const uint8_t Dither_Color_2bit[4 * 256 * 3];
extern const uint8_t Dither_Color_4bit[4 * 64 * 15];
extern const uint16_t Dither_Mono_1bitHQ[256];
extern const uint16_t Dither_Mono_2bitHQ[256 * 3];
extern const uint16_t Dither_Mono_4bitHQ[64 * 15];
extern const uint16_t Dither_Color_1bitHQ[4 * 256];
extern const uint16_t Dither_Color_2bitHQ[4 * 256 * 3];
extern const uint16_t Dither_Color_4bitHQ[4 * 64 * 15];

extern const int8_t ED_rndptn[32][32];
extern const uint8_t ED_Convert_Data_P320[4 * 256];
extern const uint8_t TBIC_Convert_Data_Default[4 * 256];
extern const uint8_t TBIC_Convert_Data_Mono300[256];
extern const uint8_t TBIC_Convert_Data_Mono600[256];
extern const uint8_t TBIC_Convert_Data_Mono1200[256];

/* Matrix screeners. */
void ht1R_1bitEx(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_2bitEx(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_4bitEx(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_1bit_8x8(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_1bit_16x16(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_2bit_16x16(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_NoDither(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_1bitExHQ(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_2bitExHQ(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_4bitExHQ(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);
void ht1R_NoDitherHQ(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition);

/* Matrices: installation, defaults, rotation, per-plane patterns, tiling and the reports. */
BOOL ht_SetDitherInfo(LPHTparmEx lpHT, void *lpDitherInfo);
BOOL ht_SetDefaultDither(LPHTparmEx lpHT);
void ht_RotateDither2(uint8_t *lpMatrix, int iSize, int iLevels, int iPlanes, int iAngle);
void ht_RotateDither2HQ(uint16_t *lpMatrix, int iSize, int iLevels, int iPlanes, int iAngle);
uint8_t *ht_NoExpandWithRotate(LPHTparmEx lpHT, int iAngle, int iLevels, const uint8_t *lpK,
                               int iSizeK, const uint8_t *lpY, int iSizeY, const uint8_t *lpM,
                               int iSizeM, const uint8_t *lpC, int iSizeC);
uint16_t *ht_NoExpandWithRotateHQ(LPHTparmEx lpHT, int iAngle, int iLevels, const uint16_t *lpK,
                                  int iSizeK, const uint16_t *lpY, int iSizeY, const uint16_t *lpM,
                                  int iSizeM, const uint16_t *lpC, int iSizeC);
uint8_t *ht_expandWithRotate2(LPHTparmEx lpHT, int iAngle, int iLevels, const uint8_t *lpK,
                              int iSizeK, const uint8_t *lpY, int iSizeY, const uint8_t *lpM,
                              int iSizeM, const uint8_t *lpC, int iSizeC);
uint32_t ht_GCD(uint32_t a, uint32_t b);
/* Matrix copies: a new block of n bytes or n 16-bit values copied from a module's matrix (null
 * for no matrix, no values or no memory), and the copies behind them. ht_fmemcpyHQ2 reads each
 * value through the data file's word reader, which keeps host order; module matrices need not be
 * aligned. */
uint8_t *ht_GetDither(const void *lpSrc, size_t n);
uint16_t *ht_GetDitherHQ(const void *lpSrc, size_t n);
void ht_fmemcpy(void *dst, const void *src, size_t n);
void ht_fmemcpyHQ(uint16_t *dst, const uint16_t *src, size_t n);
void ht_fmemcpyHQ2(uint16_t *dst, const void *src, size_t n);
int32_t HT_GetMatrix2(void *lpHT, void *lpMatrixInfo, int32_t iAngle, int32_t iInfoType);
int HT_GetMatrix(void *lpHT, uint8_t *lpDither, int iKYMC4bit);
void HT_FreeMatrix(LPHTparmEx lpHT);

/* Error diffusion. */
void ED_start(LPHTparmED lpHT);
void ED_end(LPHTparmED lpHT);
void ht1R_1bit_ED(LPHTparmED lpHT, uint8_t *lpSrc, uint8_t *lpDst, int Color, int vposition);

/* TBIC screening. */
BOOL TBIC_start(LPHTparmTBIC lpHT);
void TBIC_end(LPHTparmTBIC lpHT);
void ht1R_1bit_TBIC(LPHTparmTBIC lpHT, uint8_t *lpSrc, uint8_t *lpDst, int Color, int vposition);

/* Zeroes the error lines of a diffusion or TBIC record whose lines were used. */
void HT_ClrErrBuf(void *lpHT);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_HALFTONE_H */
