/* Tetrahedral look-up kernels of colour-table types 1 to 8 and their exported single-colour
 * primitives. The kernels are stored in a record's kernel slots; the primitives take their
 * tables as arguments and keep no state. */
#ifndef ZV_COLOUR_CMLIB32_CTLUT_H
#define ZV_COLOUR_CMLIB32_CTLUT_H

#include <stdint.h>

#include "base/export.h"
#include "colour/CMLIB32/ct_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes lie in the order C, M, Y, K, the order of an 8-bit grid node. Pack in ctlut_core.h
   puts C in the low byte and K in the high one, so on a little-endian machine its word has this
   same layout. */
typedef struct CMYK8COLOR {
    uint8_t c;
    uint8_t m;
    uint8_t y;
    uint8_t k;
} CMYK8COLOR;

/* Declares four functions per type: one colour (ct1C) and one line (ct1R), each for CTPARAMEX and,
   with _2 pasted after SUFFIX, for CTPARAMEX2. The semicolons are inside, so uses take none. */
#define ZV_CTLUT_KERNELS(N, SUFFIX)                                                             \
    uint32_t ct1C_LUT_Type##N##SUFFIX(CTPARAMEX *lpctparamEx, uint32_t dwColor, int iKeepGray,  \
                                      int iObjType);                                            \
    void ct1R_LUT_Type##N##SUFFIX(CTPARAMEX *lpctparamEx, uint8_t *lpSrc, uint8_t *lpDst,       \
                                  int iMiddlepixels, int iOrder, int iKeepGray, int iObjType);  \
    uint32_t ct1C_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *lpctparamEx2, uint32_t dwColor,           \
                                          int iKeepGray, int iObjType);                         \
    void ct1R_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *lpctparamEx2, uint8_t *lpSrc, uint8_t *lpDst, \
                                      int iMiddlepixels, int iOrder, int iKeepGray, int iObjType);
/* The empty second argument pastes to nothing and gives the plain names. The macro must stay
   defined past this list because ZV_CTLUT_CAD expands to it further down. */
ZV_CTLUT_KERNELS(1, )
ZV_CTLUT_KERNELS(2, )
ZV_CTLUT_KERNELS(3, )
ZV_CTLUT_KERNELS(4, )
ZV_CTLUT_KERNELS(5, )
ZV_CTLUT_KERNELS(6, )
ZV_CTLUT_KERNELS(7, )
ZV_CTLUT_KERNELS(8, )

ZV_EXPORT void ct_LUT(void *lpLut, RGB8COLOR *lprgb, CMYK8COLOR *lpcmyk);
/* Takes no calibration rows: type 2 interpolation already yields output values, the weighted sum
   divided by 17. For grey 100 each axis gives node 5 and fraction 15, so the lower corner weighs
   2, the far corner 15 and the two nodes between them 0. */
ZV_EXPORT uint32_t ct_LUT2(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8);
/* Type 3 interpolates 16-bit nodes and divides the sum by 272, so a node of 0xFF00 gives index 17
   x 65280 / 272 = 4080, the last entry of a row; larger nodes are held there. */
ZV_EXPORT uint32_t ct_LUT3(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                           uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK);
/* Type 4 uses the grid of 32 nodes a side, whose weights add up to 8. Input 200 scales to 200 x
   248 / 255 = 194, which is node 24 with fraction 2. */
ZV_EXPORT uint32_t ct_LUT4(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                           uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK);
/* Type 5 has 8-bit nodes, 16 a side. The largest sum, 17 x 255 = 4335, scales to 4080, so an index
   cannot pass the end of its row. */
ZV_EXPORT uint32_t ct_LUT5(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                           uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK);

/* Type 6 limits each index by TonerClipInfo before calibration. Status 1 skips the additional
   Dmax; status 2 applies it only when the four indexes total at most 6127 and Y, M or C exceeds
   3072. K has no such row. The dither gamma comes last, indexed by the calibrated value. */
ZV_EXPORT uint32_t ct_LUT6(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                           uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                           uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                           uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                           uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK,
                           TONERCLIPINFO TonerClipInfo);
/* Differs from type 6 in the grid, 16 nodes a side instead of 32. With status 2 and indexes Y
   3500, M 300, C 200, K 0 the total is 4000, so Y gains the whole of lpAddDmaxY[3500 - 3072],
   entry 428, while M and C stay below 3072 and gain nothing. */
ZV_EXPORT uint32_t ct_LUT7(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                           uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                           uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                           uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                           uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK,
                           TONERCLIPINFO TonerClipInfo);
/* Type 8 keeps a quarter of the index scale of type 7, so its indexes run from 0 to 1020. */
ZV_EXPORT void ct_LUT8(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY,
                       uint32_t *lpdwM, uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY,
                       uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK);

/* Types 9 and 10 exist only on the version-2 record. */
uint32_t ct1C_LUT_Type9(CTPARAMEX2 *lpctparamEx2, uint32_t dwColor, int iKeepGray, int iObjType);
void ct1R_LUT_Type9(CTPARAMEX2 *lpctparamEx2, uint8_t *lpSrc, uint8_t *lpDst, int iMiddlepixels,
                    int iOrder, int iKeepGray, int iObjType);
uint32_t ct1C_LUT_Type10(CTPARAMEX2 *lpctparamEx2, uint32_t dwColor, int iKeepGray, int iObjType);
void ct1R_LUT_Type10(CTPARAMEX2 *lpctparamEx2, uint8_t *lpSrc, uint8_t *lpDst, int iMiddlepixels,
                     int iOrder, int iKeepGray, int iObjType);
/* Needs no colour table: K is the smallest complement and is taken out of the others, so RGB 200,
   100, 50 gives C 0, M 100, Y 150, K 55. With calibInBit 10, M reads entry 100 << 2 = 400.
   Arguments run C, M, Y, K here but Y, M, C, K in ct_LUT8; the types match, so a swap compiles
   silently. */
ZV_EXPORT void ct_LUT9(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM,
                       uint32_t *lpdwY, uint32_t *lpdwK, uint16_t *lpCalibC, uint16_t *lpCalibM,
                       uint16_t *lpCalibY, uint16_t *lpCalibK, uint32_t calibInBit,
                       uint32_t calibOutBit);
/* Shared by ct_LUT10 and ct_LUT10HQ to keep their lists equal. A value passes Cbc, the pre-curve,
   the total limit, the post-curve, Dhalf, Corvit and Default in turn, and is held at 4080 before
   it indexes the next row. */
#define ZV_CTLUT10_TABLES                                                                       \
    void *lpLut, uint16_t *lpCbcC, uint16_t *lpCbcM, uint16_t *lpCbcY, uint16_t *lpCbcK,        \
        uint16_t *lpDhalfC, uint16_t *lpDhalfM, uint16_t *lpDhalfY, uint16_t *lpDhalfK,         \
        uint16_t *lpCorvitC, uint16_t *lpCorvitM, uint16_t *lpCorvitY, uint16_t *lpCorvitK,     \
        uint16_t *lpDefaultC, uint16_t *lpDefaultM, uint16_t *lpDefaultY, uint16_t *lpDefaultK, \
        uint32_t dwTORLimit, uint32_t **lpdwPreLut, uint32_t **lpdwPostLut
ZV_EXPORT uint32_t ct_LUT10(uint8_t r8, uint8_t g8, uint8_t b8, ZV_CTLUT10_TABLES);

/* High-quality kernels of types 6 to 10: one colour through four 32-bit results, one line of
 * four 16-bit values K, Y, M, C per pixel. */
#define ZV_CTLUT_HQ(NAME, REC)                                                                  \
    int ct1C_LUT_##NAME(REC *record, uint32_t dwR, uint32_t dwG, uint32_t dwB, uint32_t *lpdwK, \
                        uint32_t *lpdwY, uint32_t *lpdwM, uint32_t *lpdwC, int iKeepGray,       \
                        int iObjType);                                                          \
    void ct1R_LUT_##NAME(REC *record, uint8_t *lpSrc, uint16_t *lpDst, int iMiddlepixels,       \
                         int iOrder, int iKeepGray, int iObjType);
ZV_CTLUT_HQ(Type6HQ, CTPARAMEX)
ZV_CTLUT_HQ(Type7HQ, CTPARAMEX)
ZV_CTLUT_HQ(Type8HQ, CTPARAMEX)
ZV_CTLUT_HQ(Type6HQ_2, CTPARAMEX2)
ZV_CTLUT_HQ(Type7HQ_2, CTPARAMEX2)
ZV_CTLUT_HQ(Type8HQ_2, CTPARAMEX2)
ZV_CTLUT_HQ(Type9HQ, CTPARAMEX2)
ZV_CTLUT_HQ(Type10HQ, CTPARAMEX2)
#undef ZV_CTLUT_HQ

#define ZV_CTLUT_HQ67(N)                                                                        \
    ZV_EXPORT void ct_LUT##N##HQ(                                                               \
        void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY, uint32_t *lpdwM,      \
        uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY, uint16_t *lpCalibM,               \
        uint16_t *lpCalibC, uint16_t *lpCalibK, uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, \
        uint16_t *lpAddDmaxM, uint16_t *lpAddDmaxC, uint16_t *lpDitherGammaY,                   \
        uint16_t *lpDitherGammaM, uint16_t *lpDitherGammaC, uint16_t *lpDitherGammaK,           \
        TONERCLIPINFO TonerClipInfo);
ZV_CTLUT_HQ67(6)
ZV_CTLUT_HQ67(7)
#undef ZV_CTLUT_HQ67
ZV_EXPORT void ct_LUT8HQ(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY,
                         uint32_t *lpdwM, uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY,
                         uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK);
/* Entries are shifted down only when calibOutBit exceeds 16; narrower ones are not scaled up.
   Without all four rows the results stay in 0 to 255. */
ZV_EXPORT void ct_LUT9HQ(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM,
                         uint32_t *lpdwY, uint32_t *lpdwK, uint16_t *lpCalibC, uint16_t *lpCalibM,
                         uint16_t *lpCalibY, uint16_t *lpCalibK, uint32_t calibInBit,
                         uint32_t calibOutBit);
/* Gives whole 16-bit Default entries, where the byte kernels keep the low byte. */
ZV_EXPORT void ct_LUT10HQ(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM,
                          uint32_t *lpdwY, uint32_t *lpdwK, ZV_CTLUT10_TABLES);
#undef ZV_CTLUT10_TABLES

/* CAD mode: the eight pure colours print with fixed toner codes. */
int IsCADRGB(uint8_t r8, uint8_t g8, uint8_t b8);
uint32_t ct_CAD(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                uint8_t *lpCalibC, uint8_t *lpCalibK);
uint32_t ct_CAD_Type2(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                      uint8_t *lpCalibC, uint8_t *lpCalibK);

/* Adds an exported primitive with the parameters of ct_LUT3 to ct_LUT5, byte calibration rows
   included, to the four kernels. */
#define ZV_CTLUT_CAD(N, SUFFIX)                                                                   \
    ZV_CTLUT_KERNELS(N, SUFFIX)                                                                   \
    ZV_EXPORT uint32_t ct_LUT##N##SUFFIX(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8,         \
                                         uint8_t *lpCalibY, uint8_t *lpCalibM, uint8_t *lpCalibC, \
                                         uint8_t *lpCalibK);
ZV_CTLUT_CAD(3, _CAD)
ZV_CTLUT_CAD(4, _CAD)
ZV_CTLUT_CAD(5, _CAD)
ZV_CTLUT_CAD(3, _CAD_Type2)
ZV_CTLUT_CAD(4, _CAD_Type2)
ZV_CTLUT_CAD(5, _CAD_Type2)
#undef ZV_CTLUT_CAD
#undef ZV_CTLUT_KERNELS

#ifdef __cplusplus
}
#endif

#endif
