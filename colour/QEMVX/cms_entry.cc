// The matching engine's entry points: the colour API starts matching for a job through them, they
// choose the object version from the colour module's matching level, and end it.
#include <cstring>
#include <string>

#include "colour/CMLIB32/prn_id.h"
#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_obj.h"
#include "colour/QEMVX/cms_param.h"
#include "colour/common/colour_state.h"
#include "colour/portability/wcl.h"

namespace {

// Clears bit 0x0008, so PDL IDs that differ only there, such as 0x118 and 0x110, get the same
// printer ID and grey preset.
constexpr uint16_t kPdlMask = 0xFFF7;

// An entry with dwId 0 marks the replacement library. A missing list or table counts as none.
bool ListsReplacementLibrary(const XJFILES *files) {
    if (files == nullptr || files->lpaTbl == nullptr) return false;
    for (uint32_t i = 0; i < files->dwNum; ++i)
        if (files->lpaTbl[i].dwId == 0) return true;
    return false;
}

// Version 1 knows no mode 2: the caller's own settings are folded to mode 1, as callers expect.
void FoldMode2(CMSDATA *settings) {
    if (settings == nullptr) return;
    for (CMOBJECTPARAMS &object : settings->OBJECT) {
        // The version word tells which member of the object settings is in use, 256 meaning hls.
        // The reference matters: the fold must change the caller's record, not a copy.
        char &mode = settings->wVersion == 256 ? object.hls.ColorCorrectionMode
                                               : object.tnl.ColorCorrectionMode;
        if (mode == 2) mode = 1;
    }
}

// Type 3 leads to the NTSCPCL grey in the conversion tables; type 2 has no case of its own there
// and so gives the sRGB grey.
uint32_t PresetGreyType(uint16_t maskedPdl) {
    return maskedPdl == 0x100 || maskedPdl == 0x110 || maskedPdl == 0x200 ? 3 : 2;
}

// Builds version 1 or 2 with the printer's own device-mode copy, gathers the module's parameters
// and fills the conversion tables.
template <bool kVersion2>
void *Start(CMMDEVMODE *device, CMSDATA *settings, const wchar_t *srcPrfDir,
            const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
            XJFILES *files, CMSPARAMOPTION *option, bool secondGeneration) {
    if (device == nullptr) return nullptr;
    // The printer ID is written to this copy, so the caller's device mode stays unchanged. The
    // copy lives only until Start returns.
    CMMDEVMODE copy = *device;
    const uint16_t masked = pdlID & kPdlMask;
    copy.dwPrinterID = GetPrnID(printer, masked);
    DRASK_OBJ *object;
    if constexpr (kVersion2)
        object = PrepareCM2(&copy, settings, srcPrfDir, dstPrfDir, lpLutID, pdlID, files);
    else
        object = PrepareCM(&copy, settings, srcPrfDir, dstPrfDir, lpLutID, pdlID);
    if (object == nullptr) return nullptr;
    // The preset goes in before the module's parameters are gathered and the tables are filled,
    // because the table choice reads dwRGBtoGrayType; setting it later would have no effect on the
    // converters.
    object->dwRGBtoGrayType = PresetGreyType(masked);
    if (secondGeneration)
        cms_GetParamFromInfoFile2(object, printer, masked, option);
    else
        cms_GetParamFromInfoFile(object, printer, masked);
    if constexpr (kVersion2)
        CmsConv_LoopInit2(static_cast<DRASK_OBJ2 *>(object));
    else
        CmsConv_LoopInit(object);
    return object;
}

// Version 2 for a replacement library or a module level above 3; otherwise version 1.
bool WantsVersion2(const char *printer, uint16_t pdlID, const XJFILES *files) {
    // A listed replacement library settles the version without querying the module's level.
    if (ListsReplacementLibrary(files)) return true;
    // Starting at 0 means that a query that leaves the level unset selects version 1.
    int32_t level = 0;
    cms_GetVesmaraFlagFromInfoFile(printer, pdlID, &level);
    return level > 3;
}

}  // namespace

void *PrepareCMExExt(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                     const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
                     XJFILES *lpXjFiles, char *pDataDir) {
    zv::colour::SetDllDir(pDataDir);
    if (WantsVersion2(printer, pdlID, lpXjFiles))
        return PrepareCMExt2(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID,
                             lpXjFiles);
    // Reached only for version 1, so a version 2 job keeps mode 2 in the caller's settings.
    FoldMode2(lpCms);
    return PrepareCMExt(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID, pDataDir);
}

void *PrepareCMExExt2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                      const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
                      XJFILES *lpXjFiles, char *pDataDir, CMS_ADDITIONALPARAM *lpCmsAdditional) {
    // Stays null when no additional parameters are given or the allocation fails; both cases end
    // in PrepareCMExExt below, which works without the option.
    CMSPARAMOPTION *option = nullptr;
    if (lpCmsAdditional != nullptr) {
        option = static_cast<CMSPARAMOPTION *>(zrWclHeapAlloc(nullptr, 0, sizeof(CMSPARAMOPTION)));
        if (option != nullptr) {
            option->dwVersion = 2;
            option->lpProfileHandling = static_cast<PROFILEHANDLING *>(lpCmsAdditional->lpParam[0]);
            option->lpTruthCMS = static_cast<TRUTHCMS *>(lpCmsAdditional->lpParam[1]);
            option->lpGrayConvInfo = static_cast<GRAYCONVINFO *>(lpCmsAdditional->lpParam[2]);
        }
    }
    zv::colour::SetDllDir(pDataDir);
    // This string owns the folder text that option->pszDllDir points into, so it must outlive
    // every use of the option in this call.
    std::string folder = zv::colour::DllDir();
    void *module = cms_GetInfoHdl(printer, pdlID, folder.data());
    const int32_t level = cms_GetLevel(module, printer, pdlID, folder.data());
    if (option != nullptr) {
        option->hInfoDLL = module;
        option->lCMSLv = level;
        option->pszDllDir = folder.data();
    }
    void *object = nullptr;
    // Needs level 5 or higher together with the additional parameters. On success the module stays
    // loaded, and FinishCMExt unloads it with the object.
    if (lpCmsAdditional != nullptr && level > 4 && option != nullptr) {
        object = PrepareCMForTruth(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, printer, pdlID, lpXjFiles,
                                   option);
        // A level-5 object that could not be made leaves no one to unload the module.
        if (object == nullptr) zrWclFreeLibrary(static_cast<WclHandle *>(module));
    } else {
        zrWclFreeLibrary(static_cast<WclHandle *>(module));
        // The module loaded to read the level has just been released, so the handle is cleared
        // before the option travels on to PrepareCMExt3.
        if (option != nullptr) option->hInfoDLL = nullptr;
        object = lpCmsAdditional != nullptr && option != nullptr
                     ? PrepareCMExt3(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID,
                                     lpXjFiles, option)
                     : PrepareCMExExt(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID,
                                      lpXjFiles, pDataDir);
    }
    // Frees only the option record; the three parameter pointers it carried came from the caller
    // and are left alone.
    zrWclHeapFree(nullptr, 0, option);
    return object;
}

void *PrepareCMExt(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                   const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
                   char *pDataDir) {
    // Repeats the call made in PrepareCMExExt because this entry point is also exported and may be
    // called directly.
    zv::colour::SetDllDir(pDataDir);
    return Start<false>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID, nullptr,
                        nullptr, false);
}

void *PrepareCMExt2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                    const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
                    XJFILES *lpXjFiles) {
    return Start<true>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID, lpXjFiles,
                       nullptr, false);
}

void *PrepareCMExt3(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                    const wchar_t *dstPrfDir, LUTID *lpLutID, const char *printer, uint16_t pdlID,
                    XJFILES *lpXjFiles, CMSPARAMOPTION *option) {
    // Makes the same version choice as PrepareCMExExt, including the fold of mode 2 for version 1,
    // but both paths pass the option and use the second-generation parameter query.
    if (WantsVersion2(printer, pdlID, lpXjFiles))
        return Start<true>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID, lpXjFiles,
                           option, true);
    FoldMode2(lpCms);
    return Start<false>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, printer, pdlID, nullptr,
                        option, true);
}

uint16_t FinishCMExt(void *object) {
    auto *o = static_cast<DRASK_OBJ *>(object);
    if (o == nullptr) return 0;
    // Versions from 0x03000000 up take their own way out, and the steps below are not run for
    // them.
    if (o->dwXJObjVer > 0x02FFFFFF) {
        // The handle is read before the object is finished, because the object must not be touched
        // afterwards, and the library is unloaded last.
        void *module = o->hInfoDLL;
        const uint16_t result = FinishCMForTruth(object);
        zrWclFreeLibrary(static_cast<WclHandle *>(module));
        return result;
    }
    // The release callback runs while the library is still loaded; a callback whose code lies in
    // that library could not be called after the unload.
    if (o->lpfnRelease != nullptr) o->lpfnRelease(&o->lpCMIwork);
    if (o->hInfoDLL != nullptr) {
        zrWclFreeLibrary(static_cast<WclHandle *>(o->hInfoDLL));
        o->hInfoDLL = nullptr;
    }
    if (o->lpCorrectBuf != nullptr) {
        zrWclHeapFree(nullptr, 0, o->lpCorrectBuf);
        // Handle and buffer fields are cleared once released, so the finishing call below does not
        // find stale pointers in them.
        o->lpCorrectBuf = nullptr;
    }
    // The version stored in the object picks the finisher that matches how it was built, which
    // also makes the cast to DRASK_OBJ2 valid.
    const CmsBool result =
        o->dwXJObjVer < kDraskVersion2 ? FinishCM(o) : FinishCM2(static_cast<DRASK_OBJ2 *>(o));
    return result ? 1 : 0;
}
