// Records of the image-enhancement engine: the caller's parameters and images, the parameter
// set with its sub-records, the filter parameters of one image and the work object.
#ifndef ZV_COLOUR_ZVXPKE_KE_TYPES_H
#define ZV_COLOUR_ZVXPKE_KE_TYPES_H

#include <cstdint>

extern "C" {

// Holds the state that the line functions share through tagKEWork. Resolution and level turn the
// tables under lpDatData into the coefficients, gain and noise rates in lccFparam, so these must
// be set before a line function reads its five source lines and writes to lpDstPtr.
typedef int32_t KE_BOOL;

enum {
    KE_OK = 0,
    KE_ERR_MEMORY = 16,
    KE_ERR_PARAM = 17,
    KE_ERR_SIZE = 18,
    KE_THROUGH = 19,
    KE_ERR_ROP = 20,
};

struct KEParam {
    int8_t chUILevel;
    uint32_t dwFuncVersion;
    uint32_t dwReserve[3];
};

struct KEImage {
    uint32_t dwVersion;
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wXreso;
    uint16_t wYreso;
    uint8_t chOrder;  // 0: R, G, B bytes; 2: one grey byte
    uint32_t dwBytePerLine;
    uint32_t dwROPCode;
    uint32_t dwROPType;
    uint32_t dwTransparency;
};

struct KEBandLine {
    uint8_t *lpSrcLine[5];
    uint32_t dwLineNum;
};

struct tagDatKEFilter1 {
    uint32_t dwFactorSize;
    uint32_t dwLevelSize;
    int32_t iStartUI;
    uint32_t dwGainBeseNum;
    uint32_t dwGainMinNum;
    KE_BOOL bIsFromDat;
    // Rows of dwFactorSize percentages, one row per level counted from iEdgeUI[0]; entry 0 is
    // skipped because the centre is derived from the others.
    int16_t *lpData;
};

struct tagDatKEFilter2 {
    uint32_t dwFactorSize;
    uint32_t dwResoNum;
    uint32_t dwDivideByNum;
    uint32_t dwResoMaxNum;
    uint32_t dwResoMinNum;
    int32_t iUI;
    KE_BOOL bIsFromDat;
    // Two rows: the first applies at dwResoMaxNum, the second at dwResoNum, blended in between.
    // Below dwResoNum the second is scaled down.
    int16_t *lpData;
};

struct tagDatKEBrightness {
    uint32_t dwFactorSize;
    uint32_t dwLevelSize;
    KE_BOOL bIsFromDat;
    uint16_t *lpData;
};

struct tagDatKEWhiteLut {
    uint32_t dwFactorSize;
    uint32_t dwLevelSize;
    KE_BOOL bIsFromDat;
    int16_t *lpData;
};

struct tagDatKEDpiPower {
    uint32_t dwFactorSize;
    KE_BOOL bIsFromDat;
    // Strengths between points are interpolated: 600 and 300 DPI with 100 and 50 give 75 at 450.
    int16_t *lpData;  // dwFactorSize DPI points, falling, then as many strengths
};

struct tagDatKEBrightnessLowSuppression {
    uint32_t dwLevelSize;
    KE_BOOL bIsFromDat;
    uint16_t *lpData;
};

struct tagDatKENoiseReductionRate {
    uint32_t dwFactorSize;
    uint32_t dwLevelSize;
    uint32_t dwResoMaxNum;
    uint32_t dwResoMinNum;
    KE_BOOL bIsFromDat;
    // Blended with the neutral 16 between the two resolutions: for 200 to 600, a stored 32 becomes
    // 20 at 300.
    int16_t *lpData;
};

struct tagDatKEData {
    tagDatKEFilter1 *lpEdgeFilter;
    tagDatKEFilter2 *lpBlurFilter;
    tagDatKEBrightness *lpBrightnessHi;
    tagDatKEBrightness *lpBrightnessLow;
    tagDatKEWhiteLut *lpWhiteLut;
    tagDatKEDpiPower *lpDpiPower;
    uint32_t dwGrayPowerDivideNum;
    uint32_t dwGrayPowerDivideByNum;
    int32_t iThroughUI;
    int32_t iDefaultUI;
    uint32_t dwDefaultLimit;
    int32_t iEdgeUI[2];
    int32_t iBlurUI[2];
    tagDatKEBrightnessLowSuppression *lpBrightnessLowSuppression;
    tagDatKENoiseReductionRate *lpNoiseReductionRate;
};

struct _LCCFparam {
    // Centre weight, then one per distance class. With six factors the 25 weights sum to 128, so
    // flat areas keep their value.
    int32_t filter[6];
    const uint16_t *lut_hi;
    const uint16_t *lut_low;
    const int16_t *lut_white;
    // A filtered difference times this below 512 in size leaves the pixel unchanged.
    uint8_t gain;
    uint32_t dwSuppressionValue;
    int32_t aiNoiseReductionRate[128];
};

struct tagKEWork;
typedef void (*KELineFunc)(tagKEWork *work, const KEImage *image);
typedef void (*KEConvertFunc)(const uint8_t *src, uint16_t *lcc, const KEImage *image);

struct tagKEWork {
    KEParam UIParam;
    tagDatKEData *lpDatData;
    _LCCFparam *lccFparam;
    KE_BOOL bKEThrough;
    KE_BOOL bKEIllegalImage;
    uint32_t dwLaterBandLineNum;
    KEConvertFunc lpfnKELCCFcnv;
    KELineFunc lpfnKELCCFedge;
    // Index 2 is the line being processed.
    const uint8_t *lpSrcPtr[5];
    const uint16_t *lpLCCPtr[5];
    uint16_t *lpLCCLine[5];
    uint8_t *lpDstPtr;
    const uint16_t *lpLCCTmpPtr[2];
    const uint8_t *lpSRCTmpPtr[2];
    uint8_t *lpStockLine[3];
};

}  // extern "C"

#endif
