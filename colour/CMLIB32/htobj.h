/* The halftone object: one record per object kind (text, graphics, image), optional sub-object
 * records chosen by the drawn object's size, optional edge records, and the colour module that
 * supplied their matrices. The colour API drives it through the HT_* entry points below. */
#ifndef ZV_COLOUR_CMLIB32_HTOBJ_H
#define ZV_COLOUR_CMLIB32_HTOBJ_H

#include <stdint.h>

#include "base/export.h"
#include "colour/CMLIB32/halftone.h"
#include "colour/portability/wcl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record a line goes to and the line function chosen for it. */
typedef struct HTFUNCEX {
    void *lpht;
    HTFUNC lpfnht1R;
} HTFUNCEX;

/* One sub-object rule and the record it screens with (null when the rule has none). */
typedef struct HTSUBOBJDATA {
    uint32_t dwSubObjectType;
    uint32_t dwSubObjectInitializeType;
    uint32_t dwRefObjectType;
    uint32_t dwThreshold300;
    uint32_t dwThreshold600;
    uint32_t dwThreshold1200;
    uint32_t dwThreshold2400;
    void *lpHTSub;
    HTFUNCEX htfuncexsub;
} HTSUBOBJDATA;

/* A sub-object table: the count, then the rows (they follow the header in the same block). */
typedef struct HTSUBOBJINFO {
    uint16_t wSubObjectCount;
    HTSUBOBJDATA *lpData;
} HTSUBOBJINFO;

typedef void (*HTRELEASE)(void **work);

typedef struct HTparmExNT {
    void *hh;
    void *lpHT[3];
    WclHandle *hInfoDLL;
    void *lpCMIwork;
    HTRELEASE lpfnRelease;
    HTFUNCEX htfuncex[3];
    HTSUBOBJINFO *lpHtSubObjInfo;
    LPHTparmEx lpHTEdge[3]; /* all null without edge records */
    HTSUBOBJINFO *lpHtSubObjInfoEdge;
} HTparmExNT, *LPHTparmExNT;

/* The entry table of a level-1 colour module, which the module interface header does not carry:
 * a side, an angle code and a matrix for a monochrome dither. */
typedef BOOL (*HTGETMONODITHERINFO)(void **work, const char *printerName, uint16_t pdlID,
                                    int16_t dither, int16_t paperSize, int16_t orientation,
                                    uint32_t *side, uint32_t *angle, void **matrix);
typedef struct HT_LEVEL_1 {
    HTRELEASE Release;
    HTGETMONODITHERINFO lpfnHTGetMonoDitherInfo;
} HT_LEVEL_1;

/* Object kinds, and the bits of an object type. */
enum {
    HT_OBJ_EXPLICIT = 0x8000, /* a sub-object named by its full type */
    HT_OBJ_EDGE = 0x10,       /* matrix reports: the edge records */
};

/* A sub-object count above this from a module counts as none. */
#define HT_MAX_SUBOBJECTS 256

ZV_EXPORT_C void *HT_startExExt(LPUCparm lpucparm, const char *lpcsz, uint16_t pdlID,
                                char *pDataDir);
ZV_EXPORT_C void *HT_startEx(LPUCparm lpucparm);
ZV_EXPORT_C void *HT_start(LPUCparm lpucparm);
ZV_EXPORT_C void HT_end(void *lpHT);
ZV_EXPORT_C void HT_endExExt(void *obj);
ZV_EXPORT_C void HT_endEx(void *obj);
ZV_EXPORT_C void HT_FuncInit(void *obj, int hposition, int leftwhite, int srcpixels, int rightwhite,
                             uint8_t *palp);
ZV_EXPORT_C HTFUNCEX HT_LoopInitEx(void *obj, int hposition, int leftwhite, int srcpixels,
                                   int rightwhite, uint8_t *palp, int iObjType);
ZV_EXPORT_C HTFUNC HT_LoopInit(void *lpHT, int hposition, int leftwhite, int srcpixels,
                               int rightwhite, uint8_t *palp);
ZV_EXPORT_C void HT_1RasterEx(void *obj, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition,
                              int iObjType);
ZV_EXPORT_C BOOL HT_SetMatrixEx(void *obj, void *lpDitherInfo, int iObjType);
ZV_EXPORT_C int32_t HT_GetMatrixEx2(void *obj, void *lpMatrixInfo, int32_t iAngle,
                                    int32_t iInfoType, int32_t iObjType);
ZV_EXPORT_C int HT_GetMatrixEx(void *obj, uint8_t *lpDither, int iKYMC4bit, int iObjType);
ZV_EXPORT_C BOOL HT_GetSubObjThreshold(void *obj, uint16_t wSubObject, uint16_t wResolution,
                                       uint16_t *lpwAdjective);

/* Inside the engine. */
void ht_s(void *lpHT);
BOOL ht_GetParamFromInfoFile(void *obj, const char *lpcsz, uint16_t pdlID);
BOOL ht_GetExternalParam(void *obj, const char *lpcsz, uint16_t pdlID);
BOOL ht_GetExternalParamL1(void *obj, const char *lpcsz, uint16_t pdlID, void *table);
BOOL ht_GetExternalParamL2(void *obj, const char *lpcsz, uint16_t pdlID, void *table);
BOOL ht_GetExternalParamL3(void *obj, const char *lpcsz, uint16_t pdlID, void *table);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_HTOBJ_H */
