/* The colour-processing API of the colour engine library: colour matching (zrcms*), colour tables
 * and grey-to-black (zrct*), halftoning (zrht*), tone adjustment (zrtnl*) and image enhancement
 * (zrke*), each over an opaque object; a null object is a failed start. */
#ifndef ZV_COLOUR_WRAPPER_ZRAPI_H
#define ZV_COLOUR_WRAPPER_ZRAPI_H

#include <stdint.h>

#include "base/export.h"
#include "colour/calib_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every group follows one course: an initialise call gives an object, line or pixel calls use it,
   and the group's terminate call ends it. Four of the object types are plain void, so the compiler
   does not notice an object handed to the wrong group; only ZRKEObj is a type of its own. A ZRBool
   is 1 for success and 0 for failure. The int answers of zrkeCheckParameter and zrkeExecuteLine
   run the other way, with 0 for success. */
typedef int ZRBool;
typedef uint8_t ZRByte;
typedef void ZRXJObj;
typedef void ZRCTObj;
typedef void ZRHTObj;
typedef void ZRTNLObj;

/* Colour-matching settings of one object kind. */
typedef struct ZRObjCmsParam {
    uint8_t bCorrectionMode; /* 1: match from the source profile nSourceProfile */
    uint8_t bMatchingMethod;
    uint8_t bGammaValue;
    /* Read only when bCorrectionMode is 1. A value outside the range is not refused; the profile
       name just stays unset. */
    int nSourceProfile; /* 0 to 6 */
} ZRObjCmsParam;

/* One additional parameter of zrcmsInitialize2: pParam points to two 32-bit words. */
typedef struct ZRAddParam {
    /* 1 to 3; entries with another ID are skipped. */
    int16_t paramID;
    void *pParam;
} ZRAddParam;

/* The caller's description of an image for the enhancement check. */
typedef struct ZRKECheckParam {
    /* Width and height may be 65535 at most; a larger image gets the answer 1. */
    uint32_t nPixelWidth;
    uint32_t nPixelHeight;
    uint16_t wResoX;
    uint16_t wResoY;
    char byteOrder;
    uint32_t nBytesPerLine;
    uint32_t nROPCode;
    uint32_t nROPType;
    uint32_t nTrans;
} ZRKECheckParam;

/* Buffers of one zrkeExecuteLine call, which works on the image last accepted by
   zrkeCheckParameter. pDstBuff must not be null. */
typedef struct ZRKEExecuteTable {
    unsigned nNumLine;
    ZRByte *pSrcBuff[5];
    ZRByte *pDstBuff;
} ZRKEExecuteTable;

typedef struct ZRKETable ZRKEObj;

/* pPrtName may be shortened in place, so do not pass a string literal. A null settings record
   leaves that object kind at zero settings. */
ZV_EXPORT_C ZRXJObj *zrcmsInitialize(char *pPrtName, short nColorMode, short nResolution,
                                     ZRObjCmsParam *pImage, ZRObjCmsParam *pGraphics,
                                     ZRObjCmsParam *pText, ZRLUTInfo *pLutInfo, short nPdlId,
                                     char *pDataDir);
/* pParamInfo is an array of nParamCount ZRAddParam entries; null means there are none. */
ZV_EXPORT_C ZRXJObj *zrcmsInitialize2(char *pPrtName, short nColorMode, short nResolution,
                                      ZRObjCmsParam *pImage, ZRObjCmsParam *pGraphics,
                                      ZRObjCmsParam *pText, ZRLUTInfo *pLutInfo, short nPdlId,
                                      char *pDataDir, short nParamCount, void *pParamInfo);
ZV_EXPORT_C ZRBool zrcmsTerminate(ZRXJObj *obj);
ZV_EXPORT_C ZRBool zrcmsMatchLine(ZRXJObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                  int nObjType, short nOrder);
ZV_EXPORT_C ZRBool zrcmsMatchPixel(ZRXJObj *obj, ZRByte *pRGB, int nObjType, short nOrder);
ZV_EXPORT_C ZRBool zrcmsMatchLineForTruth(ZRXJObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                          short nOrder);
ZV_EXPORT_C ZRBool zrcmsMatchPixelForTruth(ZRXJObj *obj, ZRByte *pRGB, short nOrder);
/* The target needs three bytes a pixel for nOrder 0 and one byte a pixel for nOrder 3. */
ZV_EXPORT_C ZRBool zrcmsNoMatchLine(ZRXJObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                    int nObjType, short nOrder);

/* nCalibVer gives the type of pCalib: 0 for ZRCalib, 1 for ZRCalib2, 2 for ZRCalib3. */
ZV_EXPORT_C ZRCTObj *zrctInitialize(char *pPrtName, short nMode, short nOrientation,
                                    short nPaperSize, short nCalibVer, void *pCalib,
                                    ZRLUTInfo *pLutInfo, short nPdlId, char *pDataDir);
/* Takes the same versions as zrctInitialize, and also 3 for ZRCalib4 and 4 for ZRCalib4Plus.
   pPrtName may be shortened in place. */
ZV_EXPORT_C ZRCTObj *zrctInitialize2(char *pPrtName, short nMode, short nOrientation,
                                     short nPaperSize, short nDitherText, short nDitherGraphics,
                                     short nDitherImage, short nCalibVer, void *pCalib,
                                     ZRLUTInfo *pLutInfo, short nPdlId, char *pDataDir);
/* nCalibVer must be the version the record was built for, as it decides which members are freed. */
ZV_EXPORT_C void zrctFreeCalib(short nCalibVer, void *pCalib);
ZV_EXPORT_C ZRBool zrctConvertLine(ZRCTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                   int nKeepGray, int nObjType, int nOrder);
ZV_EXPORT_C ZRBool zrctGrayToKLine(ZRCTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                   int nObjType);
ZV_EXPORT_C void zrctTerminate(ZRCTObj *obj);

ZV_EXPORT_C ZRHTObj *zrhtInitialize(char *pPrtName, short nMode, short nOrientation,
                                    short nPaperSize, short nDither, int nHpos, int nPixels,
                                    short nPdlId, char *pDataDir);
ZV_EXPORT_C ZRHTObj *zrhtInitialize2(char *pPrtName, short nMode, short nOrientation,
                                     short nPaperSize, short nDitherText, short nDitherGraphics,
                                     short nDitherImage, int nHpos, int nPixels, short nPdlId,
                                     char *pDataDir);
/* Call it when the start position or the width changes; the initialise calls have already set both
   once. */
ZV_EXPORT_C void zrhtFuncInit(ZRHTObj *obj, int nHpos, int nPixels);
ZV_EXPORT_C void zrhtConvertLine(ZRHTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nColor, int nVpos,
                                 int nObjType);
ZV_EXPORT_C void zrhtConvertLineForMCD(ZRHTObj *obj, ZRByte *pSrc, ZRByte *pDst, int nColor,
                                       int nVpos, int nObjType);
ZV_EXPORT_C int zrhtGetDither(ZRHTObj *obj, void *pMatrixData, int nAngle, int nObjType);
ZV_EXPORT_C void zrhtTerminate(ZRHTObj *obj);

/* nTarget 0 loads the printer defaults, any other value the display defaults. Do not share one
   object between threads, since colour conversions write to its pixel cache. */
ZV_EXPORT_C ZRTNLObj *zrtnlInitialize(char *pPrtName, short nTarget, short nXaddress,
                                      short nYaddress, short nBrightness, short nContrast,
                                      short nPdlId);
ZV_EXPORT_C void zrtnlTerminate(ZRTNLObj *obj);
ZV_EXPORT_C ZRBool zrtnlConvertRGBLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels);
ZV_EXPORT_C ZRBool zrtnlConvertARGBLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                        ZRBool bAlpha);
ZV_EXPORT_C ZRBool zrtnlConvertRGBLineS2S(ZRTNLObj *obj, ZRByte *pSrcDst, int nPixels);
ZV_EXPORT_C ZRBool zrtnlConvertGrayLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels);
ZV_EXPORT_C ZRBool zrtnlConvertAGrayLine(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nPixels,
                                         ZRBool bAlpha);
ZV_EXPORT_C ZRBool zrtnlConvertDIBPlane(ZRTNLObj *obj, ZRByte *pSrc, ZRByte *pDst, int nWidth,
                                        int nHeight);
ZV_EXPORT_C ZRBool zrtnlConvertRGB(ZRTNLObj *obj, ZRByte *pSrcDst);
ZV_EXPORT_C ZRBool zrtnlConvertGray(ZRTNLObj *obj, ZRByte *pSrcDst);

ZV_EXPORT_C ZRKEObj *zrkeInitialize(char *pPrtName, char byteUILevel, short nPdlId, char *pDataDir);
/* Must answer 0 before zrkeExecuteLine can run. 1 reports an image that is too large or one of the
   engine codes grouped with that case, and -1 any other failure. */
ZV_EXPORT_C int zrkeCheckParameter(ZRKEObj *obj, ZRKECheckParam *param);
ZV_EXPORT_C int zrkeExecuteLine(ZRKEObj *obj, ZRKEExecuteTable *table);
ZV_EXPORT_C ZRBool zrkeTerminate(ZRKEObj *obj);

/* Calibration record copies into the engine's start records. */
ZV_EXPORT_C void copyCalib(CALIB *dst, const ZRCalib *src);
ZV_EXPORT_C void copyCalib2(CALIB2 *dst, const ZRCalib2 *src);
ZV_EXPORT_C void copyCalib3(CALIB3 *dst, const ZRCalib3 *src);
/* Stores the address of the user calibration block, so src's block must outlast the use of dst. */
ZV_EXPORT_C void copyCalib4(CALIB4 *dst, const ZRCalib4 *src);
ZV_EXPORT_C void copyCalib4ToCalib3(CALIB3 *dst, const ZRCalib4 *src);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_WRAPPER_ZRAPI_H */
