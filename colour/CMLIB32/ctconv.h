/* Fallback converters of the colour-table objects: grey to black, RGB to grey, complement,
 * masking equation, and the total-output limit of one colour. The object code installs them in
 * its kernel slots; ct_SIMPLE, ct_SIMPLEHQ and ct_RF are exported. */
#ifndef ZV_COLOUR_CMLIB32_CTCONV_H
#define ZV_COLOUR_CMLIB32_CTCONV_H

#include "base/export.h"
#include "colour/CMLIB32/ct_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Grey to black: one value and one line (left zeros, converted pixels, right zeros). */
#define ZV_GTOK_PAIR(NAME, REC)                                                       \
    uint32_t gtok1C_##NAME(REC *record, uint32_t grey, int object);                   \
    int gtok1R_##NAME(REC *record, uint8_t *source, void *destination, int iLeftskip, \
                      int iMiddlepixels, int iRightskip, int object);
ZV_GTOK_PAIR(NOT, CTPARAMEX)
ZV_GTOK_PAIR(NOT_HQ, CTPARAMEX)
ZV_GTOK_PAIR(LUT_Type1, CTPARAMEX)
ZV_GTOK_PAIR(LUT_Type1_HQ, CTPARAMEX)
ZV_GTOK_PAIR(LUT_Type2, CTPARAMEX)
ZV_GTOK_PAIR(LUT_Type2_HQ, CTPARAMEX)
ZV_GTOK_PAIR(NOT_2, CTPARAMEX2)
ZV_GTOK_PAIR(NOT_HQ_2, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type1_2, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type1_HQ_2, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type2_2, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type2_HQ_2, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type3, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type3_HQ, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type4, CTPARAMEX2)
ZV_GTOK_PAIR(LUT_Type4_HQ, CTPARAMEX2)
#undef ZV_GTOK_PAIR

/* RGB to black byte (255 - grey) under three weightings. */
uint8_t gt1C_NTSC_TEMS(uint32_t rgb);
uint8_t gt1C_sRGB(uint32_t rgb);
uint8_t gt1C_NTSC_PCL(uint32_t rgb);
#define ZV_GT_LINE(NAME, REC)                                                               \
    void gt1R_##NAME(REC *record, uint8_t *source, uint8_t *destination, int iMiddlepixels, \
                     int iOrder, int iKeepGray);
ZV_GT_LINE(NTSC_TEMS, CTPARAMEX)
ZV_GT_LINE(sRGB, CTPARAMEX)
ZV_GT_LINE(NTSC_PCL, CTPARAMEX)
ZV_GT_LINE(NTSC_TEMS_2, CTPARAMEX2)
ZV_GT_LINE(sRGB_2, CTPARAMEX2)
ZV_GT_LINE(NTSC_PCL_2, CTPARAMEX2)
#undef ZV_GT_LINE

/* Complement and masking conversions: one colour (C | M << 8 | Y << 16 | K << 24) and one line
 * (bytes K, Y, M, C per pixel). */
#define ZV_CT_PAIR(NAME, REC)                                                               \
    uint32_t ct1C_##NAME(REC *record, uint32_t rgb, int iKeepGray, int object);             \
    void ct1R_##NAME(REC *record, uint8_t *source, uint8_t *destination, int iMiddlepixels, \
                     int iOrder, int iKeepGray, int object);
ZV_CT_PAIR(SIMPLE, CTPARAMEX)
ZV_CT_PAIR(SIMPLE_2, CTPARAMEX2)
ZV_CT_PAIR(RF, CTPARAMEX)
ZV_CT_PAIR(RF_2, CTPARAMEX2)
#undef ZV_CT_PAIR

/* High-precision complement: one colour through four outputs, one line of four 16-bit values
 * (K, Y, M, C) per pixel. */
#define ZV_CT_HQ_PAIR(NAME, REC)                                                               \
    int ct1C_##NAME(REC *record, uint32_t r, uint32_t g, uint32_t b, uint32_t *k, uint32_t *y, \
                    uint32_t *m, uint32_t *c, int iKeepGray, int object);                      \
    void ct1R_##NAME(REC *record, uint8_t *source, uint16_t *destination, int iMiddlepixels,   \
                     int iOrder, int iKeepGray, int object);
ZV_CT_HQ_PAIR(SIMPLEHQ, CTPARAMEX)
ZV_CT_HQ_PAIR(SIMPLEHQ_2, CTPARAMEX2)
#undef ZV_CT_HQ_PAIR

ZV_EXPORT uint32_t ct_SIMPLE(uint8_t r, uint8_t g, uint8_t b, uint8_t *yRow, uint8_t *mRow,
                             uint8_t *cRow, uint8_t *kRow);
ZV_EXPORT void ct_SIMPLEHQ(uint8_t r, uint8_t g, uint8_t b, uint32_t *y, uint32_t *m, uint32_t *c,
                           uint32_t *k, uint16_t *yTable, uint16_t *mTable, uint16_t *cTable,
                           uint16_t *kTable, uint32_t outputBits);
ZV_EXPORT uint32_t ct_RF(RGB8COLOR *color);

/* Keeps the four toner amounts of one colour under the total-output limit. */
void ProcessTOR(uint32_t cIn, uint32_t mIn, uint32_t yIn, uint32_t kIn, uint32_t *cOut,
                uint32_t *mOut, uint32_t *yOut, uint32_t *kOut, uint32_t limit, uint32_t **pre,
                uint32_t **post);

extern const int32_t g_TORLimitLut1[25];
extern const int32_t g_TORLimitLut2[25];

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_CTCONV_H */
