/* Calibration records handed to the colour engine and the engine's start records. The
 * information service, the analyzer, the packet module program, the page data generator and the
 * colour engine all include this one header, so every side shares the layout of this build:
 * pointers and the `unsigned long` coverages of the Z-records take the platform's width. */
#ifndef ZV_COLOUR_CALIB_RECORDS_H
#define ZV_COLOUR_CALIB_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour-table IDs per object kind, filled by the colour module when a matching object starts. */
typedef struct ZRLUTInfo {
    long Text;
    long Graphics;
    long Image;
} ZRLUTInfo;

/* Version 0: one table per toner. */
typedef struct ZRCalib {
    char *pY;
    char *pM;
    char *pC;
    char *pK;
} ZRCalib;

/* Version 1: soft-calibration readings, one soft table and the current readings. */
typedef struct ZRCalib2 {
    char *pDhalf_Y_SoftCalib;
    char *pDhalf_M_SoftCalib;
    char *pDhalf_C_SoftCalib;
    char *pDhalf_K_SoftCalib;
    char *pCalibTable_SoftCalib;
    char *pDhalf_Y_Current;
    char *pDhalf_M_Current;
    char *pDhalf_C_Current;
    char *pDhalf_K_Current;
} ZRCalib2;

/* Version 2: fourteen tables, toner coverage in percent (100 when unknown) and F values. */
typedef struct ZRCalib3 {
    void *pDhalf_Y_Current;
    void *pDhalf_M_Current;
    void *pDhalf_C_Current;
    void *pDhalf_K_Current;
    void *pVELTRAlite_Y;
    void *pVELTRAlite_M;
    void *pVELTRAlite_C;
    void *pVELTRAlite_K;
    void *pDhalf_Y_SoftCalib;
    void *pDhalf_M_SoftCalib;
    void *pDhalf_C_SoftCalib;
    void *pDhalf_K_SoftCalib;
    void *pCalibTable_SoftCalib_0;
    void *pCalibTable_SoftCalib_1;
    unsigned long dwCoverage_Y;
    unsigned long dwCoverage_M;
    unsigned long dwCoverage_C;
    unsigned long dwCoverage_K;
    int8_t chFvalue_Y;
    int8_t chFvalue_M;
    int8_t chFvalue_C;
    int8_t chFvalue_K;
} ZRCalib3;

/* One user calibration table: 4 colours x 2^input depth 16-bit entries, or none. Every member
 * is a 64-bit word, as the information service fills it: 32-byte rows, the table at offset 24. */
typedef struct USERCALIBTBL {
    uint64_t dwTargetDensityType;
    uint64_t dwObjectID; /* 0 text, 1 graphics, 2 image */
    uint64_t dwMediaType;
    void *lpCalibrationTable;
} USERCALIBTBL;

/* The user calibration block; its table array is owned by the block's creator. Every member is
 * a 64-bit word, as for the rows. */
typedef struct USERCALIBINFO {
    uint64_t dwCalibrationTableNum;
    uint64_t dwInputCalibrationDepth;
    uint64_t dwOutputCalibrationDepth;
    USERCALIBTBL *lpUserCalibTable;
} USERCALIBINFO;

#ifdef __cplusplus
static_assert(sizeof(USERCALIBTBL) == 32 && offsetof(USERCALIBTBL, dwObjectID) == 8 &&
                  offsetof(USERCALIBTBL, dwMediaType) == 16 &&
                  offsetof(USERCALIBTBL, lpCalibrationTable) == 24,
              "user calibration rows are four 64-bit words");
static_assert(sizeof(USERCALIBINFO) == 32 &&
                  offsetof(USERCALIBINFO, dwInputCalibrationDepth) == 8 &&
                  offsetof(USERCALIBINFO, dwOutputCalibrationDepth) == 16 &&
                  offsetof(USERCALIBINFO, lpUserCalibTable) == 24,
              "the user calibration block is four 64-bit words");
#endif

/* Version 3: the version-2 members in the same order, then the user calibration block. */
typedef struct ZRCalib4 {
    void *pDhalf_Y_Current;
    void *pDhalf_M_Current;
    void *pDhalf_C_Current;
    void *pDhalf_K_Current;
    void *pVELTRAlite_Y;
    void *pVELTRAlite_M;
    void *pVELTRAlite_C;
    void *pVELTRAlite_K;
    void *pDhalf_Y_SoftCalib;
    void *pDhalf_M_SoftCalib;
    void *pDhalf_C_SoftCalib;
    void *pDhalf_K_SoftCalib;
    void *pCalibTable_SoftCalib_0;
    void *pCalibTable_SoftCalib_1;
    unsigned long dwCoverage_Y;
    unsigned long dwCoverage_M;
    unsigned long dwCoverage_C;
    unsigned long dwCoverage_K;
    int8_t chFvalue_Y;
    int8_t chFvalue_M;
    int8_t chFvalue_C;
    int8_t chFvalue_K;
    USERCALIBINFO *pUserCalibInfo;
} ZRCalib4;

#ifdef __cplusplus
/* The record as the information service fills it: 14 pointers, four 64-bit coverages, four
 * F values, then the user calibration block's pointer on its 8-byte boundary. */
static_assert(offsetof(ZRCalib4, dwCoverage_Y) == 112 && offsetof(ZRCalib4, chFvalue_Y) == 144 &&
                  offsetof(ZRCalib4, pUserCalibInfo) == 152 && sizeof(ZRCalib4) == 160,
              "the version-3 calibration record in its 64-bit layout");
#endif

/* Toner tune steps (-8 .. 8): rows the three tone bands, columns C, M, Y, K. */
typedef struct TONERTUNEPARAM {
    uint32_t dwID;
    int8_t chTonerTune[3][4];
} TONERTUNEPARAM;

typedef struct TONERSAVEPARAM {
    uint32_t dwID;
    int8_t chTonerSavePattern;
} TONERSAVEPARAM;

/* Slot 0 a TONERTUNEPARAM, slot 1 a TONERSAVEPARAM, slots 2 to 4 spare. */
typedef struct CMS_ADDITIONALPARAM {
    void *lpParam[5];
} CMS_ADDITIONALPARAM;

/* Version 4: a version-3 record with additional parameters. */
typedef struct ZRCalib4Plus {
    ZRCalib4 *pZRCalib4;
    CMS_ADDITIONALPARAM *pAddtionalParam;
} ZRCalib4Plus;

/* Engine forms of the calibration records: the same members with the prefix `lp`. */
typedef struct CALIB {
    char *lpY;
    char *lpM;
    char *lpC;
    char *lpK;
} CALIB;

typedef struct CALIB2 {
    char *lpDhalf_Y_SoftCalib;
    char *lpDhalf_M_SoftCalib;
    char *lpDhalf_C_SoftCalib;
    char *lpDhalf_K_SoftCalib;
    char *lpCalibTable_SoftCalib;
    char *lpDhalf_Y_Current;
    char *lpDhalf_M_Current;
    char *lpDhalf_C_Current;
    char *lpDhalf_K_Current;
} CALIB2;

typedef struct CALIB3 {
    void *lpDhalf_Y_Current;
    void *lpDhalf_M_Current;
    void *lpDhalf_C_Current;
    void *lpDhalf_K_Current;
    void *lpVELTRAlite_Y;
    void *lpVELTRAlite_M;
    void *lpVELTRAlite_C;
    void *lpVELTRAlite_K;
    void *lpDhalf_Y_SoftCalib;
    void *lpDhalf_M_SoftCalib;
    void *lpDhalf_C_SoftCalib;
    void *lpDhalf_K_SoftCalib;
    void *lpCalibTable_SoftCalib_0;
    void *lpCalibTable_SoftCalib_1;
    uint32_t dwCoverage_Y;
    uint32_t dwCoverage_M;
    uint32_t dwCoverage_C;
    uint32_t dwCoverage_K;
    int8_t chFvalue_Y;
    int8_t chFvalue_M;
    int8_t chFvalue_C;
    int8_t chFvalue_K;
} CALIB3;

typedef struct CALIB4 {
    void *lpDhalf_Y_Current;
    void *lpDhalf_M_Current;
    void *lpDhalf_C_Current;
    void *lpDhalf_K_Current;
    void *lpVELTRAlite_Y;
    void *lpVELTRAlite_M;
    void *lpVELTRAlite_C;
    void *lpVELTRAlite_K;
    void *lpDhalf_Y_SoftCalib;
    void *lpDhalf_M_SoftCalib;
    void *lpDhalf_C_SoftCalib;
    void *lpDhalf_K_SoftCalib;
    void *lpCalibTable_SoftCalib_0;
    void *lpCalibTable_SoftCalib_1;
    uint32_t dwCoverage_Y;
    uint32_t dwCoverage_M;
    uint32_t dwCoverage_C;
    uint32_t dwCoverage_K;
    int8_t chFvalue_Y;
    int8_t chFvalue_M;
    int8_t chFvalue_C;
    int8_t chFvalue_K;
    USERCALIBINFO *lpUserCalibInfo;
} CALIB4;

/* Start record of colour-table and halftone objects, built zero-filled by the colour API. */
typedef struct UCparm {
    void *hh;
    uint32_t dwPrinterID;
    int16_t mode; /* 0x01 colour, 0x20 toner save, 0x40 CAD, 0x80 high precision */
    int16_t dither;
    CALIB calib;
    int16_t iPaperSize;
    int16_t iOrientation;
    ZRLUTInfo *lpLutID;
    int16_t ditherEx[3]; /* text, graphics, image */
    CALIB2 calib2[2];
    CALIB3 calib3;
} UCparm;

/* Start record for calibration versions 3 and 4. */
typedef struct UCparmEx {
    void *hh;
    uint32_t dwPrinterID;
    int16_t mode;
    int16_t dither;
    CALIB calib;
    int16_t iPaperSize;
    int16_t iOrientation;
    ZRLUTInfo *lpLutID;
    int16_t ditherEx[3];
    CALIB2 calib2[2];
    CALIB3 calib3;
    CALIB4 calib4;
    CMS_ADDITIONALPARAM *lpAdditionalParam;
} UCparmEx;

typedef UCparm *LPUCparm;
typedef UCparmEx *LPUCparmEx;

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CALIB_RECORDS_H */
