// Matching parameters from the colour module: the engine loads the module, asks its matching level
// and stores what the level's getters answer (profiles, gamma tables, look-up tables, converter
// types, sub-object rules) in the matching object.
#ifndef ZV_COLOUR_QEMVX_CMS_PARAM_H
#define ZV_COLOUR_QEMVX_CMS_PARAM_H

#include <cstdint>
#include <optional>
#include <string>

#include "base/export.h"
#include "colour/QEMVX/cms_module.h"
#include "colour/QEMVX/cms_records.h"

using CmsHandle = void *;

ZV_EXPORT_C CmsBool cms_GetParamFromInfoFile(DRASK_OBJ *obj, const char *printer, uint16_t pdlID);
ZV_EXPORT_C CmsBool cms_GetParamFromInfoFile2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                              CMSPARAMOPTION *option);
ZV_EXPORT_C CmsBool cms_GetExternalParam(DRASK_OBJ *obj, const char *printer, uint16_t pdlID);
ZV_EXPORT_C CmsBool cms_GetExternalParam2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                          CMSPARAMOPTION *option);
ZV_EXPORT_C CmsBool cms_GetExternalParamL1(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                           const CMS_LEVEL_1 *table);
ZV_EXPORT_C CmsBool cms_GetExternalParamL2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                           const CMS_LEVEL_2 *table);
ZV_EXPORT_C CmsBool cms_GetExternalParamL3(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                           const CMS_LEVEL_3 *table);
ZV_EXPORT_C CmsBool cms_GetExternalParamL4(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                           const CMS_LEVEL_4 *table);
ZV_EXPORT_C CmsBool cms_GetExternalParamL3_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                             const CMS_LEVEL_3 *table, CMSPARAMOPTION *option);
ZV_EXPORT_C CmsBool cms_GetExternalParamL4_2(DRASK_OBJ *obj, const char *printer, uint16_t pdlID,
                                             const CMS_LEVEL_4 *table, CMSPARAMOPTION *option);
#define ZV_CMS_SUBOBJ_PROFILE(name, ...)                                       \
    ZV_EXPORT_C void name(DRASK_OBJ *obj, const char *printer, uint16_t pdlID, \
                          const CMS_LEVEL_N *table, uint32_t dwRefObjectType,  \
                          uint32_t dwUseColorPrfForMono,                       \
                          OBJINFO *slot __VA_OPT__(, ) __VA_ARGS__);
ZV_CMS_SUBOBJ_PROFILE(cms_SetSubObjProfileL3)
ZV_CMS_SUBOBJ_PROFILE(cms_SetSubObjProfileL4)
ZV_CMS_SUBOBJ_PROFILE(cms_SetSubObjProfileL3_2, CMSPARAMOPTION *option)
ZV_CMS_SUBOBJ_PROFILE(cms_SetSubObjProfileL4_2, CMSPARAMOPTION *option)
#undef ZV_CMS_SUBOBJ_PROFILE

ZV_EXPORT_C CmsBool cms_GetVesmaraFlagFromInfoFile(const char *printer, uint16_t pdlID,
                                                   int32_t *cmsLv);
ZV_EXPORT_C CmsHandle cms_GetInfoHdl(const char *printer, uint16_t pdlID, char *dataFolder);
ZV_EXPORT_C int32_t cms_GetLevel(CmsHandle module, const char *printer, uint16_t pdlID,
                                 char *dataFolder);

// Level 5 (a version-2 object whose lCMSLv is 5).
ZV_EXPORT_C CmsBool cms_Setup(DRASK_OBJ2 *obj, const char *printer);
ZV_EXPORT_C CmsBool cms_GetProfileName2(DRASK_OBJ2 *obj, const char *printer, char *name,
                                        CMSPARAMOPTION *option);
ZV_EXPORT_C CmsBool cms_GetRGBtoGray(DRASK_OBJ2 *obj, const char *printer, uint16_t pdlID);
ZV_EXPORT_C void cms_FreeCMDF(DRASK_OBJ2 *obj);

namespace zv::cms {

// The path of a source profile: the folder, the short name (with "/" put in front unless it has
// one) or, when the long name is set, the long name in place of the short one. Nothing when the
// path would not fit 1024 wide characters.
std::optional<std::wstring> SourceProfilePath(const wchar_t *folder, const char (&shortName)[14],
                                              const wchar_t *longName);
// Maps a profile file into a slot's view and descriptor (address and mapped length); on failure
// both are null.
bool MapProfile(const std::wstring &path, void *&view, vmxProfileDescriptor &descriptor);

}  // namespace zv::cms

#endif
