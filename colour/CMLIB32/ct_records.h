/* Colour-table object records: the two record versions, their per-kind sub-records and the
 * total-output limit parameters. The object code, the converters and the colour-module loader
 * all include this one header, so they share the layout of this build. */
#ifndef ZV_COLOUR_CMLIB32_CT_RECORDS_H
#define ZV_COLOUR_CMLIB32_CT_RECORDS_H

#include <stdint.h>

#include "colour/calib_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CT_CACHE_SLOTS = 893, CT_TABLE_ENTRIES = 4081 };

/* One colour-cache slot; a `dwcolor` of 0xFFFFFF marks it empty. */
typedef struct colcache_t {
    uint32_t dwcolor;
    uint8_t c;
    uint8_t m;
    uint8_t y;
    uint8_t k;
} colcache_t;

/* One high-precision colour-cache slot. */
typedef struct tagCOLCACHE_T2 {
    uint32_t dwcolor;
    uint32_t dwC;
    uint32_t dwM;
    uint32_t dwY;
    uint32_t dwK;
} COLCACHE_T2, *lpcolcache_t2;

/* Last input and result of the masking conversion, one entry per keep-gray flag. */
typedef struct RFPARAM {
    uint32_t dwCashRGB[2];
    uint32_t dwCashCMYK[2];
} RFPARAM;

typedef struct LUTPARAM {
    colcache_t dt_ColorCache[2][CT_CACHE_SLOTS];
    void *lpLut1;
    void *lpLut2;
} LUTPARAM;

typedef struct MONOTONERSAVEGAMMA {
    uint8_t *lpMonoTonerSaveGamma; /* 256 entries, or null */
} MONOTONERSAVEGAMMA;

/* Which tables the engine allocated itself and frees at the end. */
typedef struct FLAGALLOCATED {
    int bAllocatedLut1;
    int bAllocatedLut2;
    int bAllocatedMonoTonerSaveGamma;
} FLAGALLOCATED;

typedef struct MONOLUTPARAM {
    uint16_t *lpMonoLut; /* 256 entries indexed by grey, or null */
    uint32_t dwReserved;
} MONOLUTPARAM;

typedef struct LUTPARAMHQ {
    lpcolcache_t2 lpdt_ColorCache[2];
    void *lpLut1;
    void *lpLut2;
} LUTPARAMHQ;

/* Toner limits on the 0-4080 scale. */
typedef struct TONERCLIPINFO {
    uint16_t wTonerClipY;
    uint16_t wTonerClipM;
    uint16_t wTonerClipC;
    uint16_t wTonerClipK;
} TONERCLIPINFO;

/* Curve tables of 4 x 4081 16-bit entries, colours one after the other (black last). */
typedef struct GAMMALUTPARAM {
    uint32_t dwVersion;
    uint16_t *lpDhalfLUT;
    uint16_t *lpCorvitLUT;
    uint16_t *lpDefaultLUT;
} GAMMALUTPARAM;

/* Total-output limit: rows C, M, Y, K of the curves before and after the limit. */
typedef struct TORPARAM {
    uint32_t dwID;
    uint32_t dwTORLimit;
    uint32_t dwTORPreLut[4][CT_TABLE_ENTRIES];
    uint32_t dwTORPostLut[4][CT_TABLE_ENTRIES];
} TORPARAM;

typedef struct CTPARAMMAIN {
    uint32_t dwVersion;
    TORPARAM *lpTORParam;
} CTPARAMMAIN;

typedef struct CTPARAMOPTION {
    uint32_t dwVersion;
    TONERTUNEPARAM *lpTonerTuneParam;
    TONERSAVEPARAM *lpTonerSaveParam;
} CTPARAMOPTION;

typedef struct CTSUBOBJDATA {
    uint32_t dwSubObjectType;
    uint32_t dwSubObjectInitializeType;
    uint32_t dwRefObjectType;
    uint32_t dwThreshold300;
    uint32_t dwThreshold600;
    uint32_t dwThreshold1200;
    uint32_t dwThreshold2400;
} CTSUBOBJDATA;

/* The sub-object table as the colour module gives it: the count, then that many rows. */
typedef struct CTSUBOBJINFO {
    uint16_t wSubObjectCount;
    CTSUBOBJDATA SubObjData[];
} CTSUBOBJINFO;

typedef struct RGB8COLOR {
    uint8_t r;
    uint8_t g;
    uint8_t b;
} RGB8COLOR;

struct tagCTPARAMEX;
struct tagCTPARAMEX2;

/* Kernel slots. Both record versions have the same slots, each taking its own record. */
#define ZV_CT_KERNEL_TYPES(REC, SUFFIX)                                                            \
    typedef uint32_t (*LPFN_CTFUNC1C##SUFFIX)(struct REC *, uint32_t, int, int);                   \
    typedef void (*LPFN_CTFUNC1R##SUFFIX)(struct REC *, uint8_t *, uint8_t *, int, int, int, int); \
    typedef void (*LPFN_GTFUNC1R##SUFFIX)(struct REC *, uint8_t *, uint8_t *, int, int, int);      \
    typedef int (*LPFN_CTFUNC1C_HQ##SUFFIX)(struct REC *, uint32_t, uint32_t, uint32_t,            \
                                            uint32_t *, uint32_t *, uint32_t *, uint32_t *, int,   \
                                            int);                                                  \
    typedef uint32_t (*LPFN_GRAYTOKFUNC1C##SUFFIX)(struct REC *, uint32_t, int);                   \
    typedef int (*LPFN_GRAYTOKFUNC1R##SUFFIX)(struct REC *, uint8_t *, void *, int, int, int, int);

ZV_CT_KERNEL_TYPES(tagCTPARAMEX, )
ZV_CT_KERNEL_TYPES(tagCTPARAMEX2, _2)
#undef ZV_CT_KERNEL_TYPES

typedef uint8_t (*LPFN_GTFUNC1C)(uint32_t);
typedef void (*LPFN_CMIRELEASE)(void **);

/* The members both versions share, from the transfer IDs to the sub-object table. */
#define ZV_CT_SHARED_MEMBERS(SUFFIX)                                                   \
    uint32_t dwColorTrasferID[3];                                                      \
    uint32_t dwGrayTrasferID;                                                          \
    int bMMX;                                                                          \
    uint8_t dt_CalOutputTABLE[4][256];                                                 \
    RFPARAM rfparam[3];                                                                \
    LUTPARAM lutparam[3];                                                              \
    LPFN_CTFUNC1C##SUFFIX pfnCT_1Color[3];                                             \
    LPFN_CTFUNC1R##SUFFIX pfnCT_1Raster[3];                                            \
    LPFN_GTFUNC1C pfnGT_1Color;                                                        \
    LPFN_GTFUNC1R##SUFFIX pfnGT_1Raster;                                               \
    uint8_t dt_CalOutputTABLE2[3][4][CT_TABLE_ENTRIES]; /* Y, M, C, K */               \
    void *hInfoDLL;                                                                    \
    void *lpCMIwork;                                                                   \
    LPFN_CMIRELEASE lpfnRelease;                                                       \
    uint32_t dwCadModeType;                                                            \
    MONOTONERSAVEGAMMA monoTonerSaveGamma[3];                                          \
    FLAGALLOCATED FlagAllocated[3];                                                    \
    LPFN_CTFUNC1C_HQ##SUFFIX pfnCT_1ColorHQ[3];                                        \
    uint16_t *lpdt_CalOutputTABLE3[3][4]; /* Y, M, C, K; 4081 entries each, or null */ \
    uint32_t dwGrayToKTransferID[3];                                                   \
    LPFN_GRAYTOKFUNC1C##SUFFIX pfnGrayToK_1Color[3];                                   \
    LPFN_GRAYTOKFUNC1R##SUFFIX pfnGrayToK_1Raster[3];                                  \
    MONOLUTPARAM MonoLutParam[3];                                                      \
    LUTPARAMHQ lutparamHQ[3];                                                          \
    int32_t dwOutBitCount[3];                                                          \
    uint16_t *lpwAddDmaxTable[3][3];                                                   \
    void *lpDitherGamma[3];                                                            \
    TONERCLIPINFO TonerClipInfo;                                                       \
    CTSUBOBJINFO *lpCtSubObjInfo;

/* Version 1 colour-table object. */
typedef struct tagCTPARAMEX {
    uint32_t ctparamexVersion; /* 0x1000000 */
    UCparm ucp;
    ZV_CT_SHARED_MEMBERS()
    struct tagCTPARAMEX *lpNext;
} CTPARAMEX, *LPCTPARAMEX;

/* Version 2: user calibration, additional parameters and an edge object. */
typedef struct tagCTPARAMEX2 {
    uint32_t ctparamexVersion; /* 0x2000000 */
    UCparmEx ucp;
    ZV_CT_SHARED_MEMBERS(_2)
    USERCALIBINFO userCalibInfo;
    uint32_t dwUserCalibType;
    uint16_t *lpCBCLUT[3];
    GAMMALUTPARAM gammalutparam[3];
    CTPARAMMAIN ctParamMain;
    CTPARAMOPTION ctParamOption;
    struct tagCTPARAMEX2 *lpNext;
    struct tagCTPARAMEX2 *lpEdge;
    uint32_t *lpdwUserCalibTableTypes;
} CTPARAMEX2, *LPCTPARAMEX2;

#undef ZV_CT_SHARED_MEMBERS

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_CT_RECORDS_H */
