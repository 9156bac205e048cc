// The matching engine's finishing converters and the tables that choose them per kind. A
// converter turns a matched colour or line into device RGB, a grey triple or one grey byte; the
// tables of an object are filled once, after its parameters, and read on every conversion.
#ifndef ZV_COLOUR_QEMVX_CMS_CONV_H
#define ZV_COLOUR_QEMVX_CMS_CONV_H

#include <cstdint>

#include "base/export.h"
#include "colour/QEMVX/cms_records.h"

#define ZV_CMSCONV_1C(name) \
    ZV_EXPORT_C uint32_t CmsConv_1C_##name(void *object, uint32_t colour, int kind, int order);
#define ZV_CMSCONV_1R(name)                                                                 \
    ZV_EXPORT_C void CmsConv_1R_##name(void *object, uint8_t *source, uint8_t *destination, \
                                       int count, int kind, int order);
#define ZV_CMSCONV_BOTH(name) ZV_CMSCONV_1C(name) ZV_CMSCONV_1R(name)

ZV_CMSCONV_BOTH(3ch_sRGBtodRGB)
ZV_CMSCONV_BOTH(3ch_sRGBtodRGB_2)
ZV_CMSCONV_BOTH(3ch_sRGBtoKWTRGB)
ZV_CMSCONV_BOTH(3ch_sRGBtoKWTGray)
ZV_CMSCONV_BOTH(3ch_KWTRGBtoKWTGray)
ZV_CMSCONV_BOTH(3ch_dRGBtodGray)
ZV_CMSCONV_BOTH(3ch_sRGBtodGray)
ZV_CMSCONV_BOTH(3ch_sRGBtodGray_2)
ZV_CMSCONV_BOTH(3ch_sRGBtoGray)
ZV_CMSCONV_BOTH(3ch_NTSCTEMStoGray)
ZV_CMSCONV_BOTH(3ch_NTSCPCLtoGray)
ZV_CMSCONV_BOTH(3ch_AverageGray)
ZV_CMSCONV_BOTH(1ch_sRGBtoKWTGray)
ZV_CMSCONV_BOTH(1ch_KWTRGBtoKWTGray)
ZV_CMSCONV_BOTH(1ch_sRGBtoGray)
ZV_CMSCONV_BOTH(1ch_NTSCTEMStoGray)
ZV_CMSCONV_BOTH(1ch_NTSCPCLtoGray)
ZV_CMSCONV_BOTH(1ch_NewNTSCPCLtoGray)
ZV_CMSCONV_BOTH(1ch_dRGBtodGray)
ZV_CMSCONV_BOTH(1ch_sRGBtodGray)
ZV_CMSCONV_BOTH(1ch_sRGBtodGray_2)
ZV_CMSCONV_BOTH(1ch_AverageGray)
#undef ZV_CMSCONV_1C
#undef ZV_CMSCONV_1R
#undef ZV_CMSCONV_BOTH

// The correction buffer's first size; each failed allocation tries 1000 bytes less.
inline constexpr int kCorrectBufSize = 4000;

ZV_EXPORT_C void CmsConv_LoopInit(DRASK_OBJ *object);
ZV_EXPORT_C void CmsConv_LoopInit2(DRASK_OBJ2 *object);
ZV_EXPORT_C void CmsConv_LoopInitForTruth(DRASK_OBJ2 *object);

// The slot of the sub-object object a sub-object type selects.
constexpr int SubObjectSlot(uint32_t subObjectType) {
    return subObjectType == 0x8101 ? 0 : subObjectType == 0x8201 ? 1 : 2;
}

#endif
