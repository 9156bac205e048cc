// Matching objects and the matching engine's entry points: objects of versions 1 and 2 match
// through the colour-matching library or a gamma curve and finish with the converters chosen per
// kind; the level-5 object uses one transform for every kind.
#ifndef ZV_COLOUR_QEMVX_CMS_OBJ_H
#define ZV_COLOUR_QEMVX_CMS_OBJ_H

#include <cstdint>

#include "base/export.h"
#include "colour/QEMVX/cms_records.h"

// Entry points of the colour API.
ZV_EXPORT_C void *PrepareCMExExt(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                 const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer,
                                 uint16_t pdlID, XJFILES *lpXjFiles, char *pDataDir);
// Adds lpCmsAdditional to the parameter list of PrepareCMExExt; the other parameters match in type
// and order. Like the other untyped entry points it returns void *, so the compiler cannot tell a
// caller which object type lies behind the result.
ZV_EXPORT_C void *PrepareCMExExt2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                  const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer,
                                  uint16_t pdlID, XJFILES *lpXjFiles, char *pDataDir,
                                  CMS_ADDITIONALPARAM *lpCmsAdditional);
// The parameter list has pDataDir but no lpXjFiles, so a caller holding an XJFILES has to use one
// of the other variants to pass it in.
ZV_EXPORT_C void *PrepareCMExt(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                               const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer,
                               uint16_t pdlID, char *pDataDir);
// The reverse of PrepareCMExt: lpXjFiles is accepted and there is no pDataDir. Both are pointers
// in the last position, so check the type when switching between the two.
ZV_EXPORT_C void *PrepareCMExt2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer,
                                uint16_t pdlID, XJFILES *lpXjFiles);
// Takes the parameters of PrepareCMExt2 followed by a CMSPARAMOPTION, the same option type that
// PrepareCMForTruth accepts.
ZV_EXPORT_C void *PrepareCMExt3(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer,
                                uint16_t pdlID, XJFILES *lpXjFiles, CMSPARAMOPTION *option);
// Takes the untyped pointer, so any object pointer compiles here; matching it to the right kind of
// object is not checked at compile time.
ZV_EXPORT_C uint16_t FinishCMExt(void *object);

// Objects of versions 1 and 2.
ZV_EXPORT_C DRASK_OBJ *PrepareCM(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                 const wchar_t *dstPrfDir, LUTID *lpLutID, uint16_t pdlID);
// Differs from PrepareCM in taking lpXjFiles and in returning DRASK_OBJ2. The functions ending in
// 2 that take an object expect this type, so keep the two families apart.
ZV_EXPORT_C DRASK_OBJ2 *PrepareCM2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                                   const wchar_t *dstPrfDir, LUTID *lpLutID, uint16_t pdlID,
                                   XJFILES *lpXjFiles);
ZV_EXPORT_C CmsBool FinishCM(DRASK_OBJ *object);
ZV_EXPORT_C CmsBool FinishCM2(DRASK_OBJ2 *object);
ZV_EXPORT_C CmsBool SetupVMX(DRASK_OBJ *object, const wchar_t *srcPrfDir, uint16_t pdlID);
ZV_EXPORT_C CmsBool SetupVMX2(DRASK_OBJ2 *object, const wchar_t *srcPrfDir, uint16_t pdlID);
ZV_EXPORT_C void ReleaseVMX(DRASK_OBJ *object);
ZV_EXPORT_C void ReleaseVMX2(DRASK_OBJ2 *object);
// Works on a single OBJINFO slot. Compared with set_1obj it has one more input, longSourceName, a
// wide string, whereas GetSrcPrfName takes its short name as narrow characters.
ZV_EXPORT_C void set_1obj2(OBJINFO *slot, CMOBJECTPARAMS *settings, const wchar_t *srcPrfDir,
                           const wchar_t *dstPrfDir, uint16_t wVersion, CMMDEVMODE *lpCmmDV,
                           int16_t cadMode, const wchar_t *longSourceName);
ZV_EXPORT_C void set_1obj(OBJINFO *slot, CMOBJECTPARAMS *settings, const wchar_t *srcPrfDir,
                          const wchar_t *dstPrfDir, uint16_t wVersion, CMMDEVMODE *lpCmmDV,
                          int16_t cadMode);
// No capacity is passed for out, so the caller has to know how large a buffer is needed. The same
// holds for GetDstPrfName.
ZV_EXPORT_C wchar_t *GetSrcPrfName(wchar_t *out, const char *shortName);
ZV_EXPORT_C wchar_t *GetDstPrfName(CMMDEVMODE *lpCmmDV, wchar_t *out, char *unused);
ZV_EXPORT_C void GetReNameString(DRASK_OBJ2 *object, XJFILES *lpXjFiles);
ZV_EXPORT_C void SetLutID(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, LUTID *lpLutID);
ZV_EXPORT_C void SetLutID2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, LUTID *lpLutID);
ZV_EXPORT_C int prepare(DRASK_OBJ *object, int kind);
ZV_EXPORT_C int prepare2(DRASK_OBJ2 *object, int kind);
// objType is passed by pointer, unlike in the conversion calls, so the kind can be changed for the
// caller as well as read.
ZV_EXPORT_C DRASK_OBJ *SetSubObjParamCM(DRASK_OBJ *object, int *objType);
ZV_EXPORT_C DRASK_OBJ2 *SetSubObjParamCM2(DRASK_OBJ2 *object, int *objType);

// Conversions.
ZV_EXPORT_C uint32_t ExecuteCM(void *object, uint32_t colour, int objType, int order);
ZV_EXPORT_C uint32_t ExecuteCM_1channel(void *object, uint32_t colour, int objType, int order);
ZV_EXPORT_C uint16_t ExecuteCMLine(void *object, uint8_t *source, uint8_t *destination, int count,
                                   int objType, int order);
ZV_EXPORT_C uint16_t ExecuteCMLine_1channel(void *object, uint8_t *source, uint8_t *destination,
                                            int count, int objType, int order);
ZV_EXPORT_C uint32_t ExecuteGT(void *object, uint32_t colour, int objType, int order);
ZV_EXPORT_C uint16_t ExecuteGTLine(void *object, uint8_t *source, uint8_t *destination, int count,
                                   int objType, int order);
// One buffer serves as input and output, while the S2D form takes separate ones. Neither has a
// stride parameter; width and order are the same two values from which RowStride derives the row
// spacing.
ZV_EXPORT_C CmsBool ExecuteCM_1Plane_S2S_DIB(void *object, uint8_t *image, int width, int height,
                                             int objType, int order);
ZV_EXPORT_C CmsBool ExecuteCM_1Plane_S2D_DIB(void *object, uint8_t *source, uint8_t *destination,
                                             int width, int height, int objType, int order);
// The threshold comes back through the pointer, leaving the return value free for a CmsBool
// status.
ZV_EXPORT_C CmsBool CMS_GetSubObjThreshold(void *object, uint16_t subObjectType,
                                           uint16_t resolution, uint16_t *threshold);
ZV_EXPORT_C uint32_t cms_GetCorrectionType(void *object);
ZV_EXPORT_C int GetBaseObjectID(int objType);

// The level-5 object.
ZV_EXPORT_C DRASK_OBJ2 *PrepareCMForTruth(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms,
                                          const wchar_t *srcPrfDir, const wchar_t *dstPrfDir,
                                          const char *printer, uint16_t pdlID, XJFILES *lpXjFiles,
                                          CMSPARAMOPTION *option);
// No objType is needed, because the level-5 object has a single transform for every kind.
ZV_EXPORT_C uint32_t ExecuteCMForTruth(void *object, uint32_t colour, int order);
ZV_EXPORT_C uint16_t ExecuteCMLineForTruth(void *object, uint8_t *source, uint8_t *destination,
                                           int count, int order);
// PrepareCMForTruth returns the same DRASK_OBJ2 type as PrepareCM2, so the type alone does not
// show which finishing function belongs to an object; the caller must remember how it was
// prepared.
ZV_EXPORT_C uint16_t FinishCMForTruth(void *object);

namespace zv::cms {

// The trust stamp lightens a byte by 14/15.
constexpr uint8_t TrustStamp(uint8_t v) {
    // The product is at most 14 * 255 = 3570, so it cannot overflow, and the division truncates:
    // 255 gives 238, 15 gives 14, 1 gives 0. Every nonzero byte drops by at least one, so a second
    // pass changes it again (238 becomes 222). It cannot be undone, since 15 and 16 both give 14.
    return uint8_t(14u * v / 15u);
}
// Bytes between rows of an image: whole pixels rounded down to a multiple of 4 after adding 3.
constexpr int RowStride(int width, int order) {
    // Order 2 means four bytes per pixel and any other value three. Clearing the low two bits
    // after adding 3 rounds up to a multiple of 4: width 5 gives 15 + 3 = 18, then 16, for
    // three-byte pixels, and 20 + 3 = 23, then 20, for order 2. Four-byte rows therefore never
    // gain padding, while three-byte rows gain up to 3 bytes.
    return (width * (order == 2 ? 4 : 3) + 3) & ~3;
}

}  // namespace zv::cms

#endif
