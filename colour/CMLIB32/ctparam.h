/* Colour-table parameters from the colour module: the entry tables of kind 2 as the colour-table
 * engine reads them, the argument list of every parameter getter the engine calls, and the
 * engine's loader, level, memory and record-conversion functions. The colour-data module and the
 * test modules include this header too, so both sides of a getter call share one declaration. */
#ifndef ZV_COLOUR_CMLIB32_CTPARAM_H
#define ZV_COLOUR_CMLIB32_CTPARAM_H

#include <stdint.h>

#include "base/export.h"
#include "colour/CMLIB32/ct_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots every level shares. The work record is the module's and opaque to the engine. */
typedef void (*LPFN_CT_RELEASE)(void **work);
typedef int32_t (*LPFN_CT_SETUP)(void **work, const char *printerName, const char *dataFolder);
typedef void (*LPFN_CT_FREECMDF)(void **work);
typedef int32_t (*LPFN_CT_GETSUBOBJECTCOUNT)(void **work, const char *printerName, uint16_t pdlID);
typedef int32_t (*LPFN_CT_GETSUBOBJECTDATA)(void **work, const char *printerName, uint16_t pdlID,
                                            uint32_t index, uint32_t *subObjectType,
                                            uint32_t *initializeType, uint32_t *refObjectType,
                                            uint32_t *threshold300, uint32_t *threshold600,
                                            uint32_t *threshold1200, uint32_t *threshold2400);
typedef int32_t (*LPFN_CT_GETEDGEFLAG)(void **work, const char *printerName, uint16_t pdlID);
/* The colour-space query of levels 1 to 5; the engine never calls it. */
typedef void (*LPFN_CT_GETCOLORSPACEID)(void);

/* Getters of levels 1 to 5. After (work, printer name, PDL ID): the record members the level
 * fills, passed by address, and the start-record values it reads, passed by value. */
typedef int32_t (*LPFN_CTGETPARAMETERL1)(void **work, const char *printerName, uint16_t pdlID,
                                         uint32_t *dwColorTrasferID, uint32_t *dwGrayTrasferID,
                                         RFPARAM *rfparam);
typedef int32_t (*LPFN_CTGETPARAMETERL2)(void **work, const char *printerName, uint16_t pdlID,
                                         ZRLUTInfo *lpLutID, int16_t mode, int16_t iPaperSize,
                                         CALIB *calib, uint32_t *dwColorTrasferID,
                                         uint32_t *dwGrayTrasferID, LUTPARAM *lutparam,
                                         uint8_t *dt_CalOutputTABLE /* [4][256] */);
typedef int32_t (*LPFN_CTGETPARAMETERL3)(void **work, const char *printerName, uint16_t pdlID,
                                         ZRLUTInfo *lpLutID, int16_t mode, int16_t iPaperSize,
                                         CALIB2 *calib2, int16_t *ditherEx,
                                         uint32_t *dwColorTrasferID, uint32_t *dwGrayTrasferID,
                                         LUTPARAM *lutparam,
                                         uint8_t *dt_CalOutputTABLE2 /* [3][4][4081] */);
typedef int32_t (*LPFN_CTGETPARAMETERL4)(void **work, const char *printerName, uint16_t pdlID,
                                         ZRLUTInfo *lpLutID, int16_t mode, int16_t iPaperSize,
                                         CALIB2 *calib2, int16_t *ditherEx,
                                         uint32_t *dwColorTrasferID, uint32_t *dwGrayTrasferID,
                                         LUTPARAM *lutparam, uint8_t *dt_CalOutputTABLE2,
                                         uint32_t *dwCadModeType);
typedef int32_t (*LPFN_CTGETPARAMETERL5)(void **work, const char *printerName, uint16_t pdlID,
                                         ZRLUTInfo *lpLutID, int16_t mode, int16_t iPaperSize,
                                         CALIB2 *calib2, int16_t *ditherEx,
                                         uint32_t *dwColorTrasferID, uint32_t *dwGrayTrasferID,
                                         LUTPARAM *lutparam, uint8_t *dt_CalOutputTABLE2,
                                         uint32_t *dwCadModeType,
                                         MONOTONERSAVEGAMMA *monoTonerSaveGamma);

/* The eighteen arguments of the getters of levels 6 to 10, in order. `calib` is the level's
 * calibration record: a CALIB3 at levels 6 to 8, a CALIB4 at levels 9 and 10. Per-kind arrays
 * are the record's own members (three kinds; `lpdt_CalOutputTABLE3` and `lpwAddDmaxTable` flat,
 * kind-major: [kind * 4 + colour] and [kind * 3 + colour]). */
#define ZV_CT_GETTER_ARGS_L6                                                                \
    void **work, const char *printerName, uint16_t pdlID, ZRLUTInfo *lpLutID, int16_t mode, \
        void *calib, int16_t *ditherEx, uint32_t *dwColorTrasferID, LUTPARAM *lutparam,     \
        uint8_t *dt_CalOutputTABLE2 /* [3][4][4081] */, uint32_t *dwCadModeType,            \
        uint16_t **lpdt_CalOutputTABLE3 /* [3][4] */, uint32_t *dwGrayToKTransferID,        \
        MONOLUTPARAM *MonoLutParam, LUTPARAMHQ *lutparamHQ, int32_t *dwOutBitCount,         \
        uint16_t **lpwAddDmaxTable /* [3][3] */, void **lpDitherGamma
/* Level 9 adds the user calibration. */
#define ZV_CT_GETTER_ARGS_L9 \
    ZV_CT_GETTER_ARGS_L6, USERCALIBINFO *userCalibInfo, uint32_t dwUserCalibType
/* Level 10 (and its edge getter) adds the curve tables, the total-output limit and options. */
#define ZV_CT_GETTER_ARGS_L10                                                          \
    ZV_CT_GETTER_ARGS_L9, uint16_t **lpCBCLUT /* [3] */, GAMMALUTPARAM *gammalutparam, \
        CTPARAMMAIN *ctParamMain, CTPARAMOPTION *ctParamOption, uint32_t *lpdwUserCalibTableTypes

typedef int32_t (*LPFN_CTGETPARAMETERL6)(ZV_CT_GETTER_ARGS_L6);
typedef LPFN_CTGETPARAMETERL6 LPFN_CTGETPARAMETERL7;
typedef LPFN_CTGETPARAMETERL6 LPFN_CTGETPARAMETERL8;
typedef int32_t (*LPFN_CTGETPARAMETERL9)(ZV_CT_GETTER_ARGS_L9);
typedef int32_t (*LPFN_CTGETPARAMETERL10)(ZV_CT_GETTER_ARGS_L10);

/* Entry tables of kind 2, slot by slot as the module lays them out. */
#define ZV_CT_LEVEL_LOW(N)                                   \
    typedef struct CT_LEVEL_##N {                            \
        LPFN_CT_RELEASE Release;                             \
        LPFN_CT_SETUP Setup;                                 \
        LPFN_CTGETPARAMETERL##N lpfnCTGetParameterL##N;      \
        LPFN_CT_GETCOLORSPACEID lpfnCTL##N##GetColorSpaceID; \
    } CT_LEVEL_##N;
ZV_CT_LEVEL_LOW(1)
ZV_CT_LEVEL_LOW(2)
ZV_CT_LEVEL_LOW(3)
ZV_CT_LEVEL_LOW(4)
ZV_CT_LEVEL_LOW(5)
#undef ZV_CT_LEVEL_LOW

#define ZV_CT_LEVEL_HIGH(N)                                      \
    typedef struct CT_LEVEL_##N {                                \
        LPFN_CT_RELEASE Release;                                 \
        LPFN_CT_SETUP Setup;                                     \
        LPFN_CT_FREECMDF FreeCMDF;                               \
        LPFN_CTGETPARAMETERL##N lpfnCTGetParameterL##N;          \
        LPFN_CT_GETSUBOBJECTCOUNT lpfnCTL##N##GetSubObjectCount; \
        LPFN_CT_GETSUBOBJECTDATA lpfnCTL##N##GetSubObjectData;   \
        void (*lpfnReserved[3])(void);                           \
    } CT_LEVEL_##N;
ZV_CT_LEVEL_HIGH(6)
ZV_CT_LEVEL_HIGH(7)
ZV_CT_LEVEL_HIGH(8)
ZV_CT_LEVEL_HIGH(9)
#undef ZV_CT_LEVEL_HIGH

typedef struct CT_LEVEL_10 {
    LPFN_CT_RELEASE Release;
    LPFN_CT_SETUP Setup;
    LPFN_CT_FREECMDF FreeCMDF;
    LPFN_CTGETPARAMETERL10 lpfnCTGetParameterL10;
    LPFN_CT_GETSUBOBJECTCOUNT lpfnCTL10GetSubObjectCount;
    LPFN_CT_GETSUBOBJECTDATA lpfnCTL10GetSubObjectData;
    LPFN_CT_GETEDGEFLAG lpfnCTL10GetEdgeFlag;
    LPFN_CTGETPARAMETERL10 lpfnGetEdgeParameterL10;
    void (*lpfnReserved[1])(void);
} CT_LEVEL_10;

/* The entry points of the module, looked up by name. */
typedef int32_t (*LPFN_CMI_GETLEVELINFO)(const char *printerName, uint16_t pdlID, uint32_t kind,
                                         const char *dataFolder);
typedef void *(*LPFN_CMI_GETENTRYPOINT)(uint32_t kind, int32_t level);
enum { CT_MODULE_KIND = 2 };

/* Loads the colour module of the printer and applies its parameters to the record; 0 when no
 * module name can be built or the module does not load (the record is then unchanged). */
int32_t ct_GetParamFromInfoFile(CTPARAMEX *lpctparamEx, const char *lpcsz, uint16_t pdlID);
int32_t ct_GetParamFromInfoFile2(CTPARAMEX2 *lpctparamEx2, const char *lpcsz, uint16_t pdlID);
/* Level question and dispatch on the loaded module. */
int32_t ct_GetExternalParam(CTPARAMEX *lpctparamEx, const char *lpcsz, uint16_t pdlID);
int32_t ct_GetExternalParam2(CTPARAMEX2 *lpctparamEx2, const char *lpcsz, uint16_t pdlID);

/* One level bound on a record. */
#define ZV_CT_LEVEL_FN(N, REC, SUFFIX)                                                      \
    int32_t ct_GetExternalParamL##N##SUFFIX(REC *record, const char *lpcsz, uint16_t pdlID, \
                                            CT_LEVEL_##N *table);
ZV_CT_LEVEL_FN(1, CTPARAMEX, )
ZV_CT_LEVEL_FN(2, CTPARAMEX, )
ZV_CT_LEVEL_FN(3, CTPARAMEX, )
ZV_CT_LEVEL_FN(4, CTPARAMEX, )
ZV_CT_LEVEL_FN(5, CTPARAMEX, )
ZV_CT_LEVEL_FN(6, CTPARAMEX, )
ZV_CT_LEVEL_FN(7, CTPARAMEX, )
ZV_CT_LEVEL_FN(8, CTPARAMEX, )
ZV_CT_LEVEL_FN(1, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(2, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(3, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(4, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(5, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(6, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(7, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(8, CTPARAMEX2, _2)
ZV_CT_LEVEL_FN(9, CTPARAMEX2, )
ZV_CT_LEVEL_FN(10, CTPARAMEX2, )
#undef ZV_CT_LEVEL_FN

/* Replace the module's level-1 to 5 tables by copies the record owns; 1 when every copy was
 * made (the module's work is then released at once). */
int32_t ct_EfficientMemory(CTPARAMEX *lpctparamEx);
int32_t ct_EfficientMemory2(CTPARAMEX2 *lpctparamEx2);
/* Free the copies the record owns; always 1. */
int32_t ct_ReleaseMemory(CTPARAMEX *lpctparamEx);
int32_t ct_ReleaseMemory2(CTPARAMEX2 *lpctparamEx2);

/* Copy the members both versions share; 0 when either record is null. */
ZV_EXPORT int32_t ConvertCtparamEx2ToCtparamEx(CTPARAMEX2 *from, CTPARAMEX *to);
ZV_EXPORT int32_t ConvertCtparamExToCtparamEx2(CTPARAMEX *from, CTPARAMEX2 *to);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_CTPARAM_H */
