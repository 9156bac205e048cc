/* Colour-table objects: start and end of both record versions, the choice of kernels per object
 * kind, the choice of a sub-object or edge record, and the entry points that run one colour or
 * one line through the chosen kernels. The colour API calls them inside the engine library. */
#ifndef ZV_COLOUR_CMLIB32_CTOBJ_H
#define ZV_COLOUR_CMLIB32_CTOBJ_H

#include <stdint.h>

#include "colour/CMLIB32/ct_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CTPARAMEX_VERSION = 0x1000000, CTPARAMEX2_VERSION = 0x2000000 };

/* Start: the object with its defaults and the colour module's parameters, or null. */
CTPARAMEX *CT_startExExt(LPUCparm lpucparm, const char *lpcsz, uint16_t pdlID, char *pDataDir);
CTPARAMEX2 *CT_startExExt2(LPUCparmEx lpucparm, const char *lpcsz, uint16_t pdlID, char *pDataDir);
/* The object with its defaults, without the colour module. */
CTPARAMEX *CT_startEx(LPUCparm lpucparm);
CTPARAMEX2 *CT_startEx2(LPUCparmEx lpucparm);
/* End an object of either version; a null object does nothing. */
int32_t CT_endExExt(void *obj);
int32_t CT_endEx(void *obj);

/* (Re)choose every kernel slot from the object's IDs, mode and tables. */
void ct_LoopInitEx(CTPARAMEX *lpctparamEx);
void ct_LoopInitEx2(CTPARAMEX2 *lpctparamEx2);

/* The record serving an extended object type, with *iObjType rewritten to a kind 0 to 2; null
 * when the type names no kind. */
CTPARAMEX *SetSubObjParamCT(CTPARAMEX *lpctparamEx, int *iObjType);
CTPARAMEX2 *SetSubObjParamCT2(CTPARAMEX2 *lpctparamEx2, int *iObjType);

uint32_t CT_1colorEx(void *obj, uint32_t dwColorSrc, int iKeepGray, int iObjType);
int32_t CT_1colorEx2(void *obj, uint32_t dwR, uint32_t dwG, uint32_t dwB, uint32_t *lpdwK,
                     uint32_t *lpdwY, uint32_t *lpdwM, uint32_t *lpdwC, int iKeepGray,
                     int iObjType);
int CT_1RasterEx(void *obj, uint8_t *lpSrc, uint8_t *lpDst, int iLeftskip, int iMiddlepixels,
                 int iRightskip, int iOrder, int iKeepGray, int iObjType);
int ct_1RasterExHQ(CTPARAMEX *lpctparamEx, uint8_t *lpSrc, uint16_t *lpDst, int iLeftskip,
                   int iMiddlepixels, int iRightskip, int iOrder, int iKeepGray, int iObjType);
int ct_1RasterExHQ2(CTPARAMEX2 *lpctparamEx2, uint8_t *lpSrc, uint16_t *lpDst, int iLeftskip,
                    int iMiddlepixels, int iRightskip, int iOrder, int iKeepGray, int iObjType);
uint32_t CT_GrayToK1colorEx(void *obj, uint32_t dwGraySrc, int iObjType);
int32_t CT_GrayToK1RasterEx(void *obj, uint8_t *lpSrc, void *lpDst, int iLeftskip,
                            int iMiddlepixels, int iRightskip, int iObjType);
int32_t CT_GetSubObjThreshold(void *obj, uint16_t wSubObject, uint16_t wResolution,
                              uint16_t *lpwAdjective);
int32_t CT_GetKeepGray(void *lpCT, uint16_t wObjectType, uint16_t wGrayout, int32_t *lpbKeepGray);
int32_t IsAvailableMMX(void);

#ifdef __cplusplus
}
#endif

#endif /* ZV_COLOUR_CMLIB32_CTOBJ_H */
