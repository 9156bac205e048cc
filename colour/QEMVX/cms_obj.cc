// Matching objects of versions 1 and 2. Each kind matches through a transform of the
// colour-matching library, made on its first conversion, or through a gamma curve; a finishing
// converter (cms_conv) then gives device RGB, a grey triple or a grey byte.
#include "colour/QEMVX/cms_obj.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/QEMVX/cms_param.h"
#include "colour/common/colour_state.h"
#include "colour/portability/wcl.h"

namespace {

// Version 1 loads this name as it stands. Version 2 copies it into its XJNames first, where a
// file-table entry with id 0 can replace it before the library is loaded.
constexpr wchar_t kLibraryName[] = L"libTintrelCqlm.so";
// Returned for an unusable object or order. It has bits 24 to 31 set, so it cannot be mistaken for
// a plain 24-bit colour.
constexpr uint32_t kBadColour = 0xFFFFFFFF;
// Used for the illuminant presets that do not take their luminance from the settings.
constexpr float kDefaultLuminance = 190.98593f;

bool IsVersion2(const DRASK_OBJ &o) {
    return o.dwXJObjVer >= kDraskVersion2;
}

// Version 1 matches on switch 1 only, version 2 on any nonzero switch.
bool Matching(const DRASK_OBJ &o, int kind, bool version2) {
    const char sw = o.obj[kind].MatchGamma_sw;
    return version2 ? sw != 0 : sw == 1;
}

// Text under CAD mode 2 in colour passes through unmatched.
bool TextPassThrough(const DRASK_OBJ &o, int kind) {
    // SetOneKind gives such a slot switch 1 but no profiles, so it looks like a matching kind
    // without ever having a transform. Code that is about to use u.M.hcm has to ask this first.
    return kind == 0 && o.cmmdev.CADMode == 2 && o.cmmdev.dmColor == 2;
}

// Options 0 and 4 both give 1, options 2 and 5 both give 3, and an unlisted option gives 2. The
// result goes to the library as the rendering value, and PrepareVersion2Transform also tests it
// for 1.
uint16_t RenderingValue(int matchingOption) {
    switch (matchingOption) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 1;
        case 5: return 3;
        default: return 2;
    }
}

// Narrows the device's CAD mode to one kind: mode 1 applies to kinds 0 and 1, mode 2 to kind 0
// alone. Kind 2 thus gets 0 in either mode and follows its own correction settings.
int16_t KindCadMode(int16_t cadMode, int kind) {
    if (cadMode == 1) return kind < 2 ? 1 : 0;
    if (cadMode == 2) return kind == 0 ? 2 : 0;
    return 0;
}

// A level outside 0 to 3 takes curve 0, which keeps the index inside the table: level 3 gives
// Gamm[3], levels 4 and -1 give Gamm[0].
const uint8_t *Curve(int gammaLevel) {
    return Gamm[gammaLevel >= 0 && gammaLevel <= 3 ? gammaLevel : 0];
}

// The curves are constant tables shared by the slots, hence the cast. Nothing may write through
// Gadr for them or set bAllocated, since EndKinds would then hand a static table to the heap.
void GammaPath(OBJINFO &slot, const uint8_t *curve) {
    slot.u.G.Gadr = const_cast<uint8_t *>(curve);
}

// Sets the fields that do not depend on the profile; the memory part is filled by MapProfile.
// Without versionFields, openMode and reqVersion are left as they were.
void FillDescriptor(vmxProfileDescriptor &d, bool versionFields) {
    d.version = kVmxDescriptorVersion;
    d.type = kVmxProfileInMemory;
    d.byteOrder = 0;
    if (versionFields) {
        d.openMode = 1;
        d.reqVersion = 0x03020000;
    }
}

// A null folder, or one that leaves no room for the terminator, leaves the target as it was. The
// array reference makes the compiler check that the target holds kPathChars.
void CopyFolder(wchar_t (&to)[kPathChars], const wchar_t *folder) {
    if (folder != nullptr && std::wcslen(folder) < kPathChars) std::wcscpy(to, folder);
}

// Mono is tested first, so the printer ID matters for colour alone. The names begin with a slash
// because they are appended directly to the destination folder.
const wchar_t *DestinationName(const CMMDEVMODE &device) {
    if (device.dmColor == 1) return L"/ZVLK.PRF";
    return device.dwPrinterID == 200 ? L"/ZVC121A.icc" : L"/ZVL110A.icc";
}

// Sets one slot up for matching or for a gamma curve. The CAD mode decides first, then the
// correction mode of the settings. MatchGamma_sw records the outcome and tells later code whether
// u.M or u.G may be read, so the switch and the part it selects must be changed together.
void SetOneKind(OBJINFO *slot, CMOBJECTPARAMS *settings, const wchar_t *srcPrfDir,
                const wchar_t *dstPrfDir, uint16_t wVersion, CMMDEVMODE *device, int16_t cadMode,
                const wchar_t *longName, bool versionFields) {
    if (slot == nullptr || settings == nullptr || device == nullptr) return;
    // Marks the slot as not yet prepared. No transform is made here; PrepareKind does that on the
    // first conversion and then sets the flag.
    slot->swSet = 0;
    const TNL &tnl = settings->tnl;
    // Version 256 reads the hls settings, any other version the tnl ones; each choice between the
    // two below must use this same test.
    const bool hls = wVersion == 256;
    auto keepMode = [&] {
        // The CAD branches force the live switch, so for version 512 the mode that the settings
        // asked for is kept in the backup field.
        if (wVersion == 512) slot->MatchGamma_sw_bak = tnl.ColorCorrectionMode;
    };
    if (cadMode == 2) {
        // In colour the switch is 1 although both profiles are null: TextPassThrough recognises
        // this slot and lets its colours by. In mono the slot uses gamma curve 0 instead.
        slot->MatchGamma_sw = device->dmColor == 2 ? 1 : 0;
        if (slot->MatchGamma_sw == 0) GammaPath(*slot, Gamm[0]);
        slot->hSrcProfile = slot->hDstProfile = nullptr;
        keepMode();
        return;
    }
    // The colour test matters: a mono device under CAD mode 1 does not stop here but goes on to
    // its normal correction mode below.
    if (cadMode == 1 && device->dmColor == 2) {
        slot->MatchGamma_sw = 0;
        GammaPath(*slot, Gamm[0]);
        slot->hSrcProfile = slot->hDstProfile = nullptr;
        keepMode();
        return;
    }
    const char mode = hls ? settings->hls.ColorCorrectionMode : tnl.ColorCorrectionMode;
    slot->MatchGamma_sw = slot->MatchGamma_sw_bak = mode;
    // Mode 0 needs no profile, so the slot is complete once it has a curve. Any other mode goes on
    // to fill the two descriptors.
    if (mode == 0) {
        GammaPath(*slot, Curve(hls ? settings->hls.GammaLevel : tnl.GammaLevel));
        slot->hSrcProfile = slot->hDstProfile = nullptr;
        return;
    }
    slot->u.M.opt = RenderingValue(hls ? settings->hls.MatchingOption : tnl.MatchingOption);
    FillDescriptor(slot->u.M.PDsrc, versionFields && !hls);
    FillDescriptor(slot->u.M.PDdst, versionFields && !hls);
    // A null source folder is passed as an empty string. The long name takes part in the choice of
    // path beside the short one from the settings; set_1obj passes null for it.
    const auto source =
        zv::cms::SourceProfilePath(srcPrfDir != nullptr ? srcPrfDir : L"",
                                   hls ? settings->hls.SourceFname : tnl.SourceFname, longName);
    // A source profile that cannot be found or mapped is not reported to the caller. The
    // descriptor is left with empty memory, and if the library then makes no transform from it,
    // PrepareKind drops the kind to its gamma curve.
    if (!source || !zv::cms::MapProfile(*source, slot->hSrcProfile, slot->u.M.PDsrc)) {
        slot->hSrcProfile = nullptr;
        slot->u.M.PDsrc.data.memory = {};
    }
    std::wstring destination = dstPrfDir != nullptr ? dstPrfDir : L"";
    destination += DestinationName(*device);
    // A path of kPathChars characters or more has no room for its terminator and is treated like a
    // failed mapping: null handle and empty descriptor memory.
    if (destination.size() >= kPathChars ||
        !zv::cms::MapProfile(destination, slot->hDstProfile, slot->u.M.PDdst)) {
        slot->hDstProfile = nullptr;
        slot->u.M.PDdst.data.memory = {};
    }
}

// Writes the address even when it is null, so a missing entry leaves a null pointer, and the false
// result ends the caller's && chain at that name.
template <typename Fn>
bool Bind(void *library, const char *name, Fn &out) {
    out = reinterpret_cast<Fn>(zrWclGetProcAddress(static_cast<WclHandle *>(library), name));
    return out != nullptr;
}

// Loads the library and resolves entries 0 to 6 of kVmxEntryNames, and with all16 entries 7 to 15
// as well. The index ties each name to its pointer type, so the name table and these calls must
// keep the same order. One missing entry fails the whole step.
bool BindLibrary(DRASK_OBJ &o, const wchar_t *libraryName, bool all16) {
    char name[kPathChars];
    // A name that does not fit is refused: a cut name would load another library.
    if (!zv::cms::NarrowInto(name, libraryName)) return false;
    o.hVMXDLL = zrWclLoadLibrary(name);
    if (o.hVMXDLL == nullptr) return false;
    void *l = o.hVMXDLL;
    bool bound = Bind(l, kVmxEntryNames[0], o.lpfnVMXCreateColorMatchingXform) &&
                 Bind(l, kVmxEntryNames[1], o.lpfnVMXDisposeXform) &&
                 Bind(l, kVmxEntryNames[2], o.lpfnVMXMatchColors) &&
                 Bind(l, kVmxEntryNames[3], o.lpfnVMXMatchPixmap) &&
                 Bind(l, kVmxEntryNames[4], o.lpfnVMXInitialize) &&
                 Bind(l, kVmxEntryNames[5], o.lpfnVMXTerminate) &&
                 Bind(l, kVmxEntryNames[6], o.lpfnVMXGetSysProfilePath);
    // The downcast holds only when the object really is a DRASK_OBJ2, so all16 may be passed for
    // version 2 objects alone.
    if (bound && all16) {
        auto &o2 = static_cast<DRASK_OBJ2 &>(o);
        bound = Bind(l, kVmxEntryNames[7], o2.lpfnVMXOpenProfile) &&
                Bind(l, kVmxEntryNames[8], o2.lpfnVMXCloseProfile) &&
                Bind(l, kVmxEntryNames[9], o2.lpfnVMXCreateColorMatchingXformFromProfileHandles) &&
                Bind(l, kVmxEntryNames[10], o2.lpfnVMXOverridePlugIns) &&
                Bind(l, kVmxEntryNames[11], o2.lpfnVMXSetPrivateIlluminantInfo) &&
                Bind(l, kVmxEntryNames[12], o2.lpfnVMXSetPrivateIlluminantInfoWithColorTemp) &&
                Bind(l, kVmxEntryNames[13], o2.lpfnVMXActivatePredictedMeasurements) &&
                Bind(l, kVmxEntryNames[14], o2.lpfnVMXAdjustBlackPoint) &&
                Bind(l, kVmxEntryNames[15], o2.lpfnVMXActivatePartialAdaptedViewingConditions);
    }
    // Entries bound before the failure point into the library that is unloaded here, so the object
    // must not be used afterwards; Build frees it at once.
    if (!bound) {
        zrWclFreeLibrary(static_cast<WclHandle *>(o.hVMXDLL));
        o.hVMXDLL = nullptr;
    }
    return bound;
}

// Creates an object of either version: copy the inputs, bind the library, set up the kinds, then
// initialise the library. It returns null for null inputs, a failed allocation or a library that
// cannot be bound. No transform exists yet when it returns.
template <typename Obj>
Obj *Build(CMMDEVMODE *device, CMSDATA *settings, const wchar_t *srcPrfDir,
           const wchar_t *dstPrfDir, LUTID *lpLutID, XJFILES *files) {
    constexpr bool kV2 = std::is_same_v<Obj, DRASK_OBJ2>;
    if (device == nullptr || settings == nullptr) return nullptr;
    auto *o = static_cast<Obj *>(zrWclHeapAlloc(nullptr, 0, sizeof(Obj)));
    if (o == nullptr) return nullptr;
    o->dwXJObjVer = kV2 ? kDraskVersion2 : kDraskVersion1;
    // The device and settings are copied, and the kinds are set up from these copies. lpLutID is
    // different: the object keeps the caller's pointer.
    o->cmmdev = *device;
    o->cmsdata = *settings;
    o->lpLutID = lpLutID;
    CopyFolder(o->wstrDstPrfDir, dstPrfDir);
    CopyFolder(o->wstrSrcPrfDir, srcPrfDir);
    bool bound;
    if constexpr (kV2) {
        XJNAMES &n = o->XJNames;
        // The defaults go in before GetReNameString, so that a file-table entry can replace them,
        // and both come before SetupVMX2, which loads the library by the name then found in
        // XJNames.
        std::wcscpy(n.pwszVMXDLLName, kLibraryName);
        std::strcpy(n.pszSrcDMPPlugInName, "ZVRGBVirtualDevice");
        std::strcpy(n.pszDstDMPPlugInName, "ZVRGBPrinter");
        std::strcpy(n.pszPerceptualPlugInName, "ZVMonitorMatch");
        std::strcpy(n.pszColorimetricPlugInName, "ZVColorimetric");
        std::strcpy(n.pszSaturationPlugInName, "ZVSaturation");
        GetReNameString(o, files);
        bound = SetupVMX2(o, srcPrfDir, 0);
    } else {
        bound = SetupVMX(o, srcPrfDir, 0);
    }
    // No profile is mapped and the library is not initialised at this point, and BindLibrary has
    // unloaded it if need be, so freeing the block is all there is to undo.
    if (!bound) {
        zrWclHeapFree(nullptr, 0, o);
        return nullptr;
    }
    o->hh = device->hh;
    o->ColorMono_sw = device->dmColor;
    for (int k = 0; k < kCmsKinds; ++k) {
        // Both versions use set_1obj2 here. KindCadMode turns the device's single CAD mode into
        // the one that holds for kind k.
        set_1obj2(&o->obj[k], &o->cmsdata.OBJECT[k], srcPrfDir, dstPrfDir, o->cmsdata.wVersion,
                  &o->cmmdev, KindCadMode(device->CADMode, k), o->cmsdata.SourceFnameEx[k]);
    }
    kV2 ? SetLutID2(device, settings, lpLutID) : SetLutID(device, settings, lpLutID);
    vmxInitInfo info{};
    info.reqVersion = kV2 ? 0x03020000 : 0x02020000;
    // Must run before the first conversion, which asks the library for a transform. Finish makes
    // the matching lpfnVMXTerminate call.
    o->lpfnVMXInitialize(&info);
    return o;
}

// The kind falls back to its gamma curve for the object's life, with converters that need no
// profile.
void GiveUpTransform(DRASK_OBJ &o, int k, bool version2) {
    // Called by PrepareKind when the library gave no transform. It changes the switch, the curve
    // and the converters together, since converters chosen for matched colours would not suit
    // values that have merely passed the curve.
    OBJINFO &slot = o.obj[k];
    // With 0 here, Matching is false for both versions, so later conversions take the curve and
    // EndKinds looks for no transform in this slot.
    slot.MatchGamma_sw = 0;
    // Every member of u.G is set, so that nothing left over from the matching set-up is read as a
    // curve, a cache or an ownership flag.
    slot.u.G = {const_cast<uint8_t *>(Gamm[0]), 0, nullptr, nullptr};
    const bool mono = o.ColorMono_sw == 1;
    // Types 1 and 2 get new three-channel converters; any other type keeps those the slot already
    // has.
    if (o.dwGammaCorrectionType == 1) {
        o.pfnCMSCONV_1Color3ch[k] =
            mono ? CmsConv_1C_3ch_sRGBtoKWTGray : CmsConv_1C_3ch_sRGBtoKWTRGB;
        o.pfnCMSCONV_1Raster3ch[k] =
            mono ? CmsConv_1R_3ch_sRGBtoKWTGray : CmsConv_1R_3ch_sRGBtoKWTRGB;
    } else if (o.dwGammaCorrectionType == 2) {
        if (mono) {
            o.pfnCMSCONV_1Color3ch[k] =
                version2 ? CmsConv_1C_3ch_sRGBtodGray_2 : CmsConv_1C_3ch_sRGBtodGray;
            o.pfnCMSCONV_1Raster3ch[k] =
                version2 ? CmsConv_1R_3ch_sRGBtodGray_2 : CmsConv_1R_3ch_sRGBtodGray;
        } else {
            o.pfnCMSCONV_1Color3ch[k] =
                version2 ? CmsConv_1C_3ch_sRGBtodRGB_2 : CmsConv_1C_3ch_sRGBtodRGB;
            o.pfnCMSCONV_1Raster3ch[k] =
                version2 ? CmsConv_1R_3ch_sRGBtodRGB_2 : CmsConv_1R_3ch_sRGBtodRGB;
        }
    }
    // The grey converters follow their own type, independent of the gamma-correction type above.
    // Here every value is covered: one without a case of its own takes the plain sRGB-to-grey
    // pair.
    switch (o.dwRGBtoGrayType) {
        case 1:
            o.pfnCMSCONV_1Color1ch[k] = CmsConv_1C_1ch_sRGBtoKWTGray;
            o.pfnCMSCONV_1Raster1ch[k] = CmsConv_1R_1ch_sRGBtoKWTGray;
            break;
        case 3:
            o.pfnCMSCONV_1Color1ch[k] = CmsConv_1C_1ch_NTSCPCLtoGray;
            o.pfnCMSCONV_1Raster1ch[k] = CmsConv_1R_1ch_NTSCPCLtoGray;
            break;
        case 4:
            o.pfnCMSCONV_1Color1ch[k] = CmsConv_1C_1ch_NTSCTEMStoGray;
            o.pfnCMSCONV_1Raster1ch[k] = CmsConv_1R_1ch_NTSCTEMStoGray;
            break;
        case 5:
            o.pfnCMSCONV_1Color1ch[k] =
                version2 ? CmsConv_1C_1ch_sRGBtodGray_2 : CmsConv_1C_1ch_sRGBtodGray;
            o.pfnCMSCONV_1Raster1ch[k] =
                version2 ? CmsConv_1R_1ch_sRGBtodGray_2 : CmsConv_1R_1ch_sRGBtodGray;
            break;
        default:
            o.pfnCMSCONV_1Color1ch[k] = CmsConv_1C_1ch_sRGBtoGray;
            o.pfnCMSCONV_1Raster1ch[k] = CmsConv_1R_1ch_sRGBtoGray;
            break;
    }
}

// A plug-in path: the plug-in folder, "/" and the name. Joined with "/" because that is what
// names a file here; a path that does not fit its 1024 bytes fails the step.
bool PlugInPath(char (&out)[kPathChars], const char *folder, const char *name) {
    // snprintf returns the length the whole path needs, without the terminator: 1023 just fits in
    // 1024 bytes, while 1024 means the path was cut and is refused.
    const int written = std::snprintf(out, sizeof out, "%s/%s", folder, name);
    return written >= 0 && std::size_t(written) < sizeof out;
}

// Opens both profiles, applies plug-ins and viewing conditions when the switch is 2, then asks for
// the transform. It stops at the first error with false, and PrepareKind then falls back to the
// curve.
bool PrepareVersion2Transform(DRASK_OBJ2 &o, int k) {
    OBJINFO &slot = o.obj[k];
    auto ok = [](vmxErr err) { return err == kVmxNoErr; };
    // References into the object, so handles opened before a later step fails stay recorded there,
    // and EndKinds can still close them.
    void *&src = o.SrcXJPrfHandle[k];
    void *&dst = o.DstXJPrfHandle[k];
    if (o.lpfnVMXOpenProfile != nullptr) {
        if (!ok(o.lpfnVMXOpenProfile(&slot.u.M.PDsrc, &src, 1))) return false;
        if (!ok(o.lpfnVMXOpenProfile(&slot.u.M.PDdst, &dst, 1))) return false;
    }
    uint32_t hint = 0x0D02;
    if (slot.MatchGamma_sw == 2) {
        const XJNAMES &n = o.XJNames;
        // All six paths are built before the first one is used, so a path that is too long fails
        // the step before either profile has been changed.
        char plugIns[6][kPathChars];
        const char *names[6] = {n.pszSrcDMPPlugInName,     n.pszDstDMPPlugInName,
                                n.pszPerceptualPlugInName, n.pszColorimetricPlugInName,
                                n.pszSaturationPlugInName, n.pszABSColorimetricPlugInName};
        for (int i = 0; i < 6; ++i)
            if (!PlugInPath(plugIns[i], n.pszPlugInDirPath, names[i])) return false;
        if (o.lpfnVMXOverridePlugIns != nullptr) {
            // The source profile gets its device plug-in alone. The destination gets its device
            // plug-in and the four rendering ones, in the order of the names array.
            if (!ok(o.lpfnVMXOverridePlugIns(src, plugIns[0], nullptr, nullptr, nullptr, nullptr)))
                return false;
            if (!ok(o.lpfnVMXOverridePlugIns(dst, plugIns[1], plugIns[2], plugIns[3], plugIns[4],
                                             plugIns[5])))
                return false;
        }
        const CMVESMARAPARAMS &v = o.cmsdata.VesmaraParam[k];
        // The library calls below take these two as -1 for on and 0 for off. Presets 3 and 4 pass
        // threeE, the others optFlag.
        const int32_t optFlag = slot.u.M.opt == 1 ? -1 : 0;
        const int32_t threeE = v.Enable3ETransform == 1 ? -1 : 0;
        // Preset 0 skips the whole block, black point and partial adaptation included, but the
        // hint set after it still applies.
        if (v.IlluminantPresetType != 0) {
            vmxErr err = kVmxNoErr;
            const auto withTemp = o.lpfnVMXSetPrivateIlluminantInfoWithColorTemp;
            switch (v.IlluminantPresetType) {
                case 2:
                    if (withTemp) err = withTemp(dst, 5000, kDefaultLuminance, 1, optFlag);
                    break;
                case 3:
                    // The settings hold scaled numbers: a stored white point value of 9642 is
                    // passed as 0.9642, and in preset 4 a stored luminance of 1500 is passed as
                    // 1.5.
                    if (o.lpfnVMXSetPrivateIlluminantInfo)
                        err = o.lpfnVMXSetPrivateIlluminantInfo(
                            dst, v.WhitePoint[0] / 10000.0f, v.WhitePoint[1] / 10000.0f,
                            v.WhitePoint[2] / 10000.0f, v.LampGroup, threeE);
                    break;
                case 4:
                    if (withTemp)
                        err = withTemp(dst, 6500, v.Luminance / 1000.0f, v.LampGroup, threeE);
                    break;
                default:
                    // Preset 1 and unlisted values land here: 6500 with the default luminance,
                    // where preset 2 differs by passing 5000.
                    if (withTemp) err = withTemp(dst, 6500, kDefaultLuminance, 1, optFlag);
                    break;
            }
            // One check serves all the presets. If the entry a preset needs is null, err keeps its
            // starting value and the step counts as done.
            if (!ok(err)) return false;
            if (o.lpfnVMXActivatePredictedMeasurements &&
                !ok(o.lpfnVMXActivatePredictedMeasurements(dst)))
                return false;
            if (o.lpfnVMXAdjustBlackPoint && !ok(o.lpfnVMXAdjustBlackPoint(src, dst))) return false;
            if (v.UsePartialAdapt != 0 && o.lpfnVMXActivatePartialAdaptedViewingConditions &&
                !ok(o.lpfnVMXActivatePartialAdaptedViewingConditions(src, dst, 0, nullptr,
                                                                     nullptr)))
                return false;
        }
        hint = 0x0A02;
    }
    // The other entries may be null and are then skipped, but without this one there can be no
    // transform, so the step fails.
    if (o.lpfnVMXCreateColorMatchingXformFromProfileHandles == nullptr) return false;
    return ok(o.lpfnVMXCreateColorMatchingXformFromProfileHandles(src, dst, nullptr, &slot.u.M.hcm,
                                                                  nullptr, 0, hint, slot.u.M.opt));
}

// Settles a kind once, on its first conversion. Afterwards the slot either holds a usable
// transform, passes text through, or runs on its gamma curve, and the matching code relies on
// that.
void PrepareKind(DRASK_OBJ &o, int k, bool version2) {
    OBJINFO &slot = o.obj[k];
    if (slot.swSet != 0) return;
    if (Matching(o, k, version2) && !TextPassThrough(o, k)) {
        bool made = false;
        if (version2) {
            made = PrepareVersion2Transform(static_cast<DRASK_OBJ2 &>(o), k);
        } else if (o.lpfnVMXCreateColorMatchingXform != nullptr) {
            made = o.lpfnVMXCreateColorMatchingXform(&slot.u.M.PDsrc, &slot.u.M.PDdst, nullptr,
                                                     &slot.u.M.hcm, nullptr, 0, 2,
                                                     slot.u.M.opt) == kVmxNoErr;
        }
        // A call that reports success but leaves the transform null is treated as a failure too,
        // since MatchOne and MatchLine pass hcm on without testing it.
        if (!made || slot.u.M.hcm == nullptr) GiveUpTransform(o, k, version2);
    }
    // Set on the gamma, pass-through and fallback paths as well, so a failed transform is not
    // tried again on every pixel.
    slot.swSet = 1;
}

int SlotOfRule(uint32_t type) {
    return SubObjectSlot(type);
}

// A resolution other than 300, 600 or 1200 takes the 2400 threshold, so 1800 does as well.
uint32_t ThresholdAt(const CMSSUBOBJDATA &rule, int resolution) {
    switch (resolution) {
        case 300: return rule.dwThreshold300;
        case 600: return rule.dwThreshold600;
        case 1200: return rule.dwThreshold1200;
        default: return rule.dwThreshold2400;
    }
}

// The object and kind a conversion of objType uses. A base kind of 3 is taken as text: it would
// index a fourth kind.
DRASK_OBJ *SubObjectSwitch(DRASK_OBJ &o, int &objType) {
    // objType packs several things: bits 0 and 1 hold the base kind, bits 8 to 14 a measure, and
    // bit 15 says that the value names a rule directly. On return it holds a plain slot number,
    // valid for the returned object.
    const CMSSUBOBJINFO *info = o.lpCmsSubObjInfo;
    auto *next = static_cast<DRASK_OBJ *>(o.lpNext);
    // Plain kinds 0 to 2 skip the search. Both the rules and the sub-object object must exist,
    // because a chosen rule leads to a slot in next.
    if ((objType & 0x7FFF) > 2 && info != nullptr && next != nullptr) {
        const CMSSUBOBJDATA *chosen = nullptr;
        if (objType & 0x8000) {
            // With bit 15 set, the rule's type must equal the whole of objType, that bit included,
            // and the first rule that matches wins.
            for (int i = 0; i < info->wSubObjectCount && chosen == nullptr; ++i)
                if (info->data[i].dwSubObjectType == uint32_t(objType)) chosen = &info->data[i];
        } else {
            // Picks the smallest threshold that is strictly above the measure, among the rules of
            // the same base kind. For objType 0x1401 the base kind is 1 and the measure 0x14, or
            // 20: of thresholds 16, 24 and 40, the rule with 24 is chosen. On a tie the earlier
            // rule stays.
            const uint32_t measure = uint32_t(objType & 0x7FFF) >> 8;
            for (int i = 0; i < info->wSubObjectCount; ++i) {
                const CMSSUBOBJDATA &rule = info->data[i];
                if ((rule.dwSubObjectType & 3) != uint32_t(objType & 3)) continue;
                const uint32_t threshold = ThresholdAt(rule, o.cmmdev.ResolutionY);
                if (threshold > measure &&
                    (chosen == nullptr || threshold < ThresholdAt(*chosen, o.cmmdev.ResolutionY)))
                    chosen = &rule;
            }
        }
        if (chosen != nullptr) {
            objType = SlotOfRule(chosen->dwSubObjectType);
            return next;
        }
    }
    // No rule applied, so the conversion uses the base kind of the object itself.
    objType = GetBaseObjectID(objType);
    return &o;
}

// A usable object: versions 1 and 2 only (the level-5 object has calls of its own).
DRASK_OBJ *Object(void *object) {
    auto *o = static_cast<DRASK_OBJ *>(object);
    if (o == nullptr) return nullptr;
    if (o->dwXJObjVer != kDraskVersion1 && o->dwXJObjVer != kDraskVersion2) return nullptr;
    return o;
}

struct Rgb {
    uint8_t r, g, b;
};
// For 0x00332211, rLow gives r = 0x11 and b = 0x33; without it r = 0x33 and b = 0x11. Green is the
// middle byte in both cases, and bits 24 to 31 are dropped.
Rgb ReadColour(uint32_t colour, bool rLow) {
    const uint8_t low = uint8_t(colour), mid = uint8_t(colour >> 8), high = uint8_t(colour >> 16);
    return rLow ? Rgb{low, mid, high} : Rgb{high, mid, low};
}
// The inverse of ReadColour for the same rLow, so MatchOne hands a colour back in the layout it
// came in; bits 24 to 31 are 0.
uint32_t WriteColour(Rgb c, bool rLow) {
    return rLow ? (c.r | uint32_t(c.g) << 8 | uint32_t(c.b) << 16)
                : (c.b | uint32_t(c.g) << 8 | uint32_t(c.r) << 16);
}

const uint8_t *GammaOf(const OBJINFO &slot) {
    // A kind without a curve of its own keeps its colours.
    return slot.u.G.Gadr != nullptr ? slot.u.G.Gadr : Gamm[0];
}

// The matching or gamma step of one colour; bits 24-31 become 0 except on a library error.
uint32_t MatchOne(DRASK_OBJ &o, int k, uint32_t colour, bool rLow, bool version2) {
    // Expects PrepareKind to have run for this slot: the matching branch passes hcm to the library
    // as it is.
    const OBJINFO &slot = o.obj[k];
    if (Matching(o, k, version2)) {
        if (TextPassThrough(o, k)) return colour & 0x00FFFFFF;
        const Rgb c = ReadColour(colour, rLow);
        vmxColor16 in{}, out{};
        // The library works on 16 bits per channel. Each byte goes into the high half, so 0x80
        // becomes 0x8000, and the result is cut back by a shift without rounding, so 0x80FF gives
        // 0x80.
        in.rgb16 = {uint16_t(c.r << 8), uint16_t(c.g << 8), uint16_t(c.b << 8)};
        if (o.lpfnVMXMatchColors == nullptr ||
            o.lpfnVMXMatchColors(slot.u.M.hcm, &in, &out, 1) != kVmxNoErr)
            return colour;
        return WriteColour({uint8_t(out.rgb16.red >> 8), uint8_t(out.rgb16.green >> 8),
                            uint8_t(out.rgb16.blue >> 8)},
                           rLow);
    }
    // One curve serves all three channels, so the byte order does not matter here and rLow is not
    // used.
    const uint8_t *g = GammaOf(slot);
    return g[colour & 0xFF] | uint32_t(g[colour >> 8 & 0xFF]) << 8 |
           uint32_t(g[colour >> 16 & 0xFF]) << 16;
}

// Describes one interleaved line as three 8-bit planes that start inside the first pixel and step
// by pixelSize. baseAddr[0] is the red plane: with red last, it starts at pixels + 2 and the blue
// one at pixels.
vmxPixmap Pixmap(uint8_t *pixels, int count, int pixelSize, bool rLow) {
    vmxPixmap map{};
    map.version = 1;
    map.numComps = 3;
    map.baseAddr[0] = rLow ? pixels : pixels + 2;
    map.baseAddr[1] = pixels + 1;
    map.baseAddr[2] = rLow ? pixels + 2 : pixels;
    map.numPixels = uint32_t(count);
    map.bits[0] = map.bits[1] = map.bits[2] = 8;
    map.pixelDist = uint32_t(pixelSize);
    map.rowBytes = uint32_t(count * pixelSize);
    return map;
}

// The matching or gamma step of a line into out, pixel size and R position as the order says.
// setFourth: what a four-byte pixel's fourth byte gets on the gamma step (copy or 0).
bool MatchLine(DRASK_OBJ &o, int k, uint8_t *in, uint8_t *out, int count, int pixelSize, bool rLow,
               bool version2, bool fourthZeroOnGamma) {
    const OBJINFO &slot = o.obj[k];
    if (Matching(o, k, version2)) {
        if (TextPassThrough(o, k)) {
            // memmove rather than memcpy, because a line may be converted in place with in equal
            // to out.
            std::memmove(out, in, std::size_t(count) * pixelSize);
            return true;
        }
        vmxPixmap source = Pixmap(in, count, pixelSize, rLow);
        vmxPixmap destination = Pixmap(out, count, pixelSize, rLow);
        return o.lpfnVMXMatchPixmap != nullptr &&
               o.lpfnVMXMatchPixmap(slot.u.M.hcm, &source, &destination, nullptr, 0) == kVmxNoErr;
    }
    const uint8_t *g = GammaOf(slot);
    for (int i = 0; i < count; ++i, in += pixelSize, out += pixelSize) {
        // Each output byte depends on the input byte at the same position, so this loop also works
        // when in and out are the same buffer.
        if (pixelSize == 4) out[3] = fourthZeroOnGamma ? 0 : in[3];
        out[0] = g[in[0]];
        out[1] = g[in[1]];
        out[2] = g[in[2]];
    }
    return true;
}

bool LineArguments(const uint8_t *source, const uint8_t *destination, int count, int order) {
    // The grey path needs count × 4 bytes of buffer, so counts are held below that overflow.
    return source != nullptr && destination != nullptr && count > 0 && count <= INT_MAX / 4 &&
           order >= 0 && order <= 5;
}

// Pixels with all three channels at 254 or 255 become pure white: 254, 255, 254 turns into 255,
// 255, 255, while a single 253 leaves the pixel alone. A fourth byte is stepped over, not tested.
void CorrectGray(uint8_t *source, int count, int order) {
    const int size = order == 2 || order == 5 ? 4 : 3;
    for (int i = 0; i < count; ++i, source += size) {
        if (source[0] > 253 && source[1] > 253 && source[2] > 253)
            source[0] = source[1] = source[2] = 255;
    }
}

// Ends the kinds of an object; for a sub-object object (parent given) only what is its own: its
// slots may hold copies of the parent's views, handles, transforms and tables.
CmsBool EndKinds(DRASK_OBJ &o, const DRASK_OBJ *parent, bool version2) {
    // A failed library call turns the result to 0 but does not stop the loop, so the remaining
    // kinds are still ended.
    CmsBool result = 1;
    for (int k = 0; k < kCmsKinds; ++k) {
        OBJINFO &slot = o.obj[k];
        if (version2) {
            auto &o2 = static_cast<DRASK_OBJ2 &>(o);
            const auto *p2 = static_cast<const DRASK_OBJ2 *>(parent);
            for (void **handle : {&o2.SrcXJPrfHandle[k], &o2.DstXJPrfHandle[k]}) {
                if (*handle == nullptr) continue;
                bool shared = false;
                if (p2 != nullptr)
                    for (int j = 0; j < kCmsKinds; ++j)
                        shared |=
                            *handle == p2->SrcXJPrfHandle[j] || *handle == p2->DstXJPrfHandle[j];
                if (shared) continue;
                // If the library refuses to close a handle, or has no call for it, the handle
                // stays in the slot and the result reports the failure.
                if (o2.lpfnVMXCloseProfile == nullptr ||
                    o2.lpfnVMXCloseProfile(*handle) != kVmxNoErr)
                    result = 0;
                else
                    *handle = nullptr;
            }
        }
        for (void **view : {&slot.hSrcProfile, &slot.hDstProfile}) {
            if (*view == nullptr) continue;
            bool shared = false;
            if (parent != nullptr)
                for (const OBJINFO &p : parent->obj)
                    shared |= *view == p.hSrcProfile || *view == p.hDstProfile;
            if (!shared) zrwclUnmapViewOfFile(*view);
            *view = nullptr;
        }
        const bool matching = version2 ? (slot.MatchGamma_sw == 1 || slot.MatchGamma_sw == 2)
                                       : slot.MatchGamma_sw == 1;
        if (matching) {
            // Text that passes through has swSet set too but never had a transform made, so the
            // flag alone does not prove that hcm means anything.
            const bool prepared = slot.swSet != 0 && !TextPassThrough(o, k);
            bool sharedTransform = false;
            if (parent != nullptr)
                for (const OBJINFO &p : parent->obj) sharedTransform |= p.u.M.hcm == slot.u.M.hcm;
            if (prepared && slot.u.M.hcm != nullptr && !sharedTransform) {
                if (o.lpfnVMXDisposeXform == nullptr ||
                    o.lpfnVMXDisposeXform(slot.u.M.hcm) != kVmxNoErr)
                    result = 0;
                slot.u.M.hcm = nullptr;
            }
        } else if (parent == nullptr) {
            // The gamma table, look-up table and cache of a sub-object slot are the parent's.
            if (slot.u.G.bAllocated) zrWclHeapFree(nullptr, 0, slot.u.G.Gadr);
            zrWclHeapFree(nullptr, 0, slot.u.G.lpdt_ColorCache);
            slot.u.G.Gadr = nullptr;
            slot.u.G.lpdt_ColorCache = nullptr;
        }
    }
    return result;
}

// The object is freed whatever the result, so the caller must not use it again even when 0 comes
// back; 0 for a non-null object says that a library call failed on the way.
template <typename Obj>
CmsBool Finish(Obj *object) {
    constexpr bool kV2 = std::is_same_v<Obj, DRASK_OBJ2>;
    if (object == nullptr) return 0;
    CmsBool result = EndKinds(*object, nullptr, kV2);
    if (object->lpCmsSubObjInfo != nullptr) {
        if (auto *next = static_cast<DRASK_OBJ *>(object->lpNext)) {
            if (!EndKinds(*next, object, kV2)) result = 0;
        }
        zrWclHeapFree(nullptr, 0, object->lpNext);
        zrWclHeapFree(nullptr, 0, object->lpCmsSubObjInfo);
        object->lpNext = nullptr;
        object->lpCmsSubObjInfo = nullptr;
    }
    // Comes after the profiles and transforms have been dealt with and before the library is
    // unloaded, since the entry points lie inside the library.
    if (object->lpfnVMXTerminate != nullptr) object->lpfnVMXTerminate();
    // Both arms of the conditional are compiled for both object types, which is why the first one
    // needs a cast; only the arm for the real type runs.
    kV2 ? ReleaseVMX2(reinterpret_cast<DRASK_OBJ2 *>(object)) : ReleaseVMX(object);
    zrWclHeapFree(nullptr, 0, object);
    return result;
}

// One colour through the kind's matching or gamma step and its finishing converter.
uint32_t ExecuteOne(void *object, uint32_t colour, int objType, int order, bool oneChannel) {
    DRASK_OBJ *top = Object(object);
    if (top == nullptr) return kBadColour;
    const bool version2 = IsVersion2(*top);
    // The call rewrites objType through its reference, so k has to be read after it. The version
    // is still that of the top object.
    DRASK_OBJ &o = *SubObjectSwitch(*top, objType);
    const int k = objType;
    // Has to come before both the matching and the choice of finish, because falling back to the
    // curve changes the switch and can replace the slot's converters.
    PrepareKind(o, k, version2);
    // Red is in the low byte for order 0, and for order 3 among the grey orders.
    const bool rLow = order == (oneChannel ? 3 : 0);
    const uint32_t matched = MatchOne(o, k, colour, rLow, version2);
    LPFN_CMSCONV1C finish = oneChannel ? o.pfnCMSCONV_1Color1ch[k] : o.pfnCMSCONV_1Color3ch[k];
    // Without a converter the matched colour itself is the result.
    return finish != nullptr ? finish(&o, matched, k, order) : matched;
}

}  // namespace

// The caller owns the result and ends it with FinishCM. The last argument is not used.
DRASK_OBJ *PrepareCM(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                     const wchar_t *dstPrfDir, LUTID *lpLutID, uint16_t) {
    return Build<DRASK_OBJ>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, nullptr);
}

// As PrepareCM, but the file table can replace the library and plug-in names. The result belongs
// to FinishCM2.
DRASK_OBJ2 *PrepareCM2(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                       const wchar_t *dstPrfDir, LUTID *lpLutID, uint16_t, XJFILES *lpXjFiles) {
    return Build<DRASK_OBJ2>(lpCmmDV, lpCms, srcPrfDir, dstPrfDir, lpLutID, lpXjFiles);
}

// Binds the seven basic entries from the built-in library name; the folder and the number are
// ignored.
CmsBool SetupVMX(DRASK_OBJ *object, const wchar_t *, uint16_t) {
    return object != nullptr && BindLibrary(*object, kLibraryName, false) ? 1 : 0;
}

// Takes the library name from the object, so XJNames must be filled before this call.
CmsBool SetupVMX2(DRASK_OBJ2 *object, const wchar_t *, uint16_t) {
    return object != nullptr && BindLibrary(*object, object->XJNames.pwszVMXDLLName, true) ? 1 : 0;
}

// Clearing the handle makes a second call harmless. The entry pointers are not cleared, so none of
// them may be called after this.
void ReleaseVMX(DRASK_OBJ *object) {
    if (object == nullptr || object->hVMXDLL == nullptr) return;
    zrWclFreeLibrary(static_cast<WclHandle *>(object->hVMXDLL));
    object->hVMXDLL = nullptr;
}

void ReleaseVMX2(DRASK_OBJ2 *object) {
    ReleaseVMX(object);
}

// Fills the version fields of the descriptors, except for settings of version 256, and lets a long
// source name take part in finding the profile. set_1obj does neither.
void set_1obj2(OBJINFO *slot, CMOBJECTPARAMS *settings, const wchar_t *srcPrfDir,
               const wchar_t *dstPrfDir, uint16_t wVersion, CMMDEVMODE *lpCmmDV, int16_t cadMode,
               const wchar_t *longSourceName) {
    SetOneKind(slot, settings, srcPrfDir, dstPrfDir, wVersion, lpCmmDV, cadMode, longSourceName,
               true);
}

void set_1obj(OBJINFO *slot, CMOBJECTPARAMS *settings, const wchar_t *srcPrfDir,
              const wchar_t *dstPrfDir, uint16_t wVersion, CMMDEVMODE *lpCmmDV, int16_t cadMode) {
    SetOneKind(slot, settings, srcPrfDir, dstPrfDir, wVersion, lpCmmDV, cadMode, nullptr, false);
}

wchar_t *GetSrcPrfName(wchar_t *out, const char *shortName) {
    if (out == nullptr) return out;
    out[0] = L'\0';
    if (shortName == nullptr) return out;
    char name[15] = {};
    // The short name may fill its 14 bytes without a terminator, so no more than 14 are read and
    // the zeroed fifteenth byte ends the copy.
    std::memcpy(name, shortName, strnlen(shortName, 14));
    wchar_t wide[16];
    if (!zv::cms::WidenInto(wide, name)) return out;
    // The result starts with a slash either way, ready to follow a folder: "A.icc" gives "/A.icc"
    // and "/A.icc" stays as it is. An empty name gives "/". The output needs up to 16 wide
    // characters, terminator included.
    if (wide[0] != L'/') std::wcscpy(out, L"/");
    std::wcscat(out, wide);
    return out;
}

// The buffer must hold 13 wide characters, the longest name and its terminator. With a null
// argument nothing is written.
wchar_t *GetDstPrfName(CMMDEVMODE *lpCmmDV, wchar_t *out, char *) {
    if (out != nullptr && lpCmmDV != nullptr) std::wcscpy(out, DestinationName(*lpCmmDV));
    return out;
}

void GetReNameString(DRASK_OBJ2 *object, XJFILES *files) {
    if (object == nullptr || files == nullptr || files->lpaTbl == nullptr) return;
    XJNAMES &n = object->XJNames;
    // The position in this array is the entry's dwId. Place 0 is empty because the library name is
    // a wide string and is copied on its own below.
    char *fields[8] = {nullptr,
                       n.pszPlugInDirPath,
                       n.pszSrcDMPPlugInName,
                       n.pszDstDMPPlugInName,
                       n.pszPerceptualPlugInName,
                       n.pszColorimetricPlugInName,
                       n.pszSaturationPlugInName,
                       n.pszABSColorimetricPlugInName};
    // Entries are applied in table order, so if an id appears twice the later usable one wins. An
    // id above 7 or a null name is passed over.
    for (uint32_t i = 0; i < files->dwNum; ++i) {
        const XJFILESTBL &entry = files->lpaTbl[i];
        if (entry.lpwszFile == nullptr || entry.dwId > 7) continue;
        if (entry.dwId == 0) {
            // Names that do not fit are skipped, never cut.
            if (std::wcslen(entry.lpwszFile) < kPathChars)
                std::wcscpy(n.pwszVMXDLLName, entry.lpwszFile);
            continue;
        }
        char converted[kPathChars];
        if (!zv::cms::NarrowInto(converted, entry.lpwszFile)) continue;
        const std::size_t length = std::strlen(converted);
        // PlugInPath adds its own "/", so one trailing slash is dropped from the folder:
        // "plugins/" becomes "plugins".
        if (entry.dwId == 1) {
            if (length > 0 && converted[length - 1] == '/') converted[length - 1] = '\0';
        } else if (length >= 4 && converted[length - 4] == '.') {
            // A three-letter extension is dropped from a plug-in name: "ABC.dll" becomes "ABC".
            // "libX.so" stays whole, because its fourth character from the end is not a dot.
            converted[length - 4] = '\0';
        }
        std::strcpy(fields[entry.dwId], converted);
    }
}

// The IDs are cleared whatever the device and settings say; a null pointer is accepted.
void SetLutID(CMMDEVMODE *, CMSDATA *, LUTID *lpLutID) {
    if (lpLutID != nullptr) *lpLutID = {0, 0, 0};
}

void SetLutID2(CMMDEVMODE *device, CMSDATA *settings, LUTID *lpLutID) {
    SetLutID(device, settings, lpLutID);
}

// Returns 0 in every case, also for a null object or a kind out of range, so the result says
// nothing about success. It prepares by the version 1 rules, and prepare2 by those of version 2.
int prepare(DRASK_OBJ *object, int kind) {
    if (object != nullptr && kind >= 0 && kind < kCmsKinds) PrepareKind(*object, kind, false);
    return 0;
}

int prepare2(DRASK_OBJ2 *object, int kind) {
    if (object != nullptr && kind >= 0 && kind < kCmsKinds) PrepareKind(*object, kind, true);
    return 0;
}

// Gives the object to use and writes the slot number back through objType. The two belong
// together: the new number must not be used with the object passed in.
DRASK_OBJ *SetSubObjParamCM(DRASK_OBJ *object, int *objType) {
    if (object == nullptr || objType == nullptr) return object;
    return SubObjectSwitch(*object, *objType);
}

DRASK_OBJ2 *SetSubObjParamCM2(DRASK_OBJ2 *object, int *objType) {
    if (object == nullptr || objType == nullptr) return object;
    return static_cast<DRASK_OBJ2 *>(SubObjectSwitch(*object, *objType));
}

// Black and white come back unchanged before the object is even looked at, so they succeed with a
// null object too. Orders above 2 go to the grey version first, which returns a single byte for
// them.
uint32_t ExecuteCM(void *object, uint32_t colour, int objType, int order) {
    if (order > 2) return ExecuteCM_1channel(object, colour, objType, order);
    if (colour == 0 || colour == 0x00FFFFFF) return colour;
    if (order < 0) return kBadColour;
    return ExecuteOne(object, colour, objType, order, false);
}

// Black gives 0 and white 0xFF without any conversion, and this is decided before the order is
// checked.
uint32_t ExecuteCM_1channel(void *object, uint32_t colour, int objType, int order) {
    if (colour == 0 || colour == 0x00FFFFFF) return colour & 0xFF;
    if (order < 3 || order > 5) return kBadColour;
    return ExecuteOne(object, colour, objType, order, true);
}

uint16_t ExecuteCMLine(void *object, uint8_t *source, uint8_t *destination, int count, int objType,
                       int order) {
    DRASK_OBJ *top = Object(object);
    if (top == nullptr || !LineArguments(source, destination, count, order)) return 0;
    // Near-white source pixels become white in the caller's buffer itself, as callers expect.
    if (zv::colour::CorrectGrayFlag()) CorrectGray(source, count, order);
    // The grey orders leave after the near-white correction, so both kinds of line get it. A
    // direct call of ExecuteCMLine_1channel does not.
    if (order > 2)
        return ExecuteCMLine_1channel(object, source, destination, count, objType, order);
    const bool version2 = IsVersion2(*top);
    DRASK_OBJ &o = *SubObjectSwitch(*top, objType);
    const int k = objType;
    PrepareKind(o, k, version2);
    const int size = order == 2 ? 4 : 3;
    // Handled here rather than in MatchLine so that the finishing converter of kind 0, the kind
    // that can pass through, runs on the copied pixels.
    if (Matching(o, k, version2) && TextPassThrough(o, k)) {
        std::memmove(destination, source, std::size_t(count) * size);
        if (LPFN_CMSCONV1R finish = o.pfnCMSCONV_1Raster3ch[0])
            finish(&o, destination, destination, count, 0, order);
        return 1;
    }
    // The matched pixels go straight into the destination and the converter then works on them in
    // place, so a slot without a converter still gives a complete line.
    if (!MatchLine(o, k, source, destination, count, size, order == 0, version2, false)) return 0;
    if (LPFN_CMSCONV1R finish = o.pfnCMSCONV_1Raster3ch[k])
        finish(&o, destination, destination, count, k, order);
    return 1;
}

uint16_t ExecuteCMLine_1channel(void *object, uint8_t *source, uint8_t *destination, int count,
                                int objType, int order) {
    DRASK_OBJ *top = Object(object);
    if (top == nullptr || !LineArguments(source, destination, count, order) || order < 3) return 0;
    // Four bytes per pixel are reserved for every order, so 100 pixels need 400 bytes even when
    // order 3 or 4 uses just 300 of them.
    const int needed = count * 4;
    // The buffer is kept between calls and replaced only when a line needs more. Its old content
    // is not carried over, because each call fills it afresh.
    if (top->iCorrectBufSize < needed) {
        zrWclHeapFree(nullptr, 0, top->lpCorrectBuf);
        top->lpCorrectBuf = static_cast<uint8_t *>(zrWclHeapAlloc(nullptr, 0, std::size_t(needed)));
        top->iCorrectBufSize = top->lpCorrectBuf != nullptr ? needed : 0;
        // The sub-object object holds the same buffer pointer, so it must be updated with the top
        // one. This happens before the failure check, so that next does not keep the address just
        // freed.
        if (auto *next = static_cast<DRASK_OBJ *>(top->lpNext)) {
            next->lpCorrectBuf = top->lpCorrectBuf;
            next->iCorrectBufSize = top->iCorrectBufSize;
        }
        if (top->lpCorrectBuf == nullptr) return 0;
    }
    uint8_t *buffer = top->lpCorrectBuf;
    const bool version2 = IsVersion2(*top);
    DRASK_OBJ &o = *SubObjectSwitch(*top, objType);
    const int k = objType;
    PrepareKind(o, k, version2);
    const int size = order == 5 ? 4 : 3;
    // Matching writes to the work buffer, since the destination is meant for the converter's grey
    // output and not for whole pixels. On the gamma path the fourth byte is cleared.
    if (!MatchLine(o, k, source, buffer, count, size, order == 3, version2, true)) return 0;
    LPFN_CMSCONV1R finish = o.pfnCMSCONV_1Raster1ch[k];
    // Unlike the three-channel line, this one cannot do without a converter: nothing has reached
    // the destination yet.
    if (finish == nullptr) return 0;
    finish(&o, buffer, destination, count, k, order);
    return 1;
}

// Converts to grey without the matching or gamma step, and without looking at sub-object rules.
// The order is checked before the shortcut for black and white, so a bad order fails for them too.
uint32_t ExecuteGT(void *object, uint32_t colour, int objType, int order) {
    DRASK_OBJ *o = Object(object);
    if (o == nullptr || order < 3 || order > 5) return kBadColour;
    if (colour == 0 || colour == 0x00FFFFFF) return colour & 0xFF;
    const int k = GetBaseObjectID(objType);
    if (LPFN_CMSCONV1C convert = o->pfnCMSCONV_1Color1ch[k]) return convert(o, colour, k, order);
    return kBadColour;
}

// The line form of ExecuteGT: the converter reads the source directly, so no work buffer is needed
// and the source is not changed here.
uint16_t ExecuteGTLine(void *object, uint8_t *source, uint8_t *destination, int count, int objType,
                       int order) {
    DRASK_OBJ *o = Object(object);
    if (o == nullptr || order < 3 || !LineArguments(source, destination, count, order)) return 0;
    const int k = GetBaseObjectID(objType);
    LPFN_CMSCONV1R convert = o->pfnCMSCONV_1Raster1ch[k];
    if (convert == nullptr) return 0;
    convert(o, source, destination, count, k, order);
    return 1;
}

// Source and destination are the same image, so every row is converted in place.
CmsBool ExecuteCM_1Plane_S2S_DIB(void *object, uint8_t *image, int width, int height, int objType,
                                 int order) {
    return ExecuteCM_1Plane_S2D_DIB(object, image, image, width, height, objType, order);
}

CmsBool ExecuteCM_1Plane_S2D_DIB(void *object, uint8_t *source, uint8_t *destination, int width,
                                 int height, int objType, int order) {
    if (Object(object) == nullptr || source == nullptr || destination == nullptr) return 0;
    // This limit is tighter than the INT_MAX / 4 that LineArguments allows for a line, so no row
    // is refused there for its width.
    if (width <= 0 || height <= 0 || width > INT_MAX / 8) return 0;
    // Both images share one stride, derived from width and order. As size_t it also keeps the row
    // offsets of large images out of int arithmetic.
    const std::size_t stride = std::size_t(zv::cms::RowStride(width, order));
    for (int row = 0; row < height; ++row) {
        ExecuteCMLine(object, source + row * stride, destination + row * stride, width, objType,
                      order);
    }
    return 1;
}

// The type must match a rule exactly, and the resolution is the caller's, not the device's. The
// threshold is narrowed to 16 bits. If no rule matches, 0 is stored and returned; a null threshold
// pointer just asks whether the rule exists.
CmsBool CMS_GetSubObjThreshold(void *object, uint16_t subObjectType, uint16_t resolution,
                               uint16_t *threshold) {
    const DRASK_OBJ *o = Object(object);
    const CMSSUBOBJINFO *info = o != nullptr ? o->lpCmsSubObjInfo : nullptr;
    if (info != nullptr) {
        for (int i = 0; i < info->wSubObjectCount; ++i) {
            if (info->data[i].dwSubObjectType != subObjectType) continue;
            if (threshold != nullptr) *threshold = uint16_t(ThresholdAt(info->data[i], resolution));
            return 1;
        }
    }
    if (threshold != nullptr) *threshold = 0;
    return 0;
}

// A null object gives 0. The version is not checked here, so the pointer must be to a DRASK_OBJ.
uint32_t cms_GetCorrectionType(void *object) {
    const auto *o = static_cast<const DRASK_OBJ *>(object);
    return o != nullptr ? o->dwGammaCorrectionType : 0;
}

int GetBaseObjectID(int objType) {
    // Keeps the two low bits and turns 3 into 0, so the result can index the three kinds: 0x1402
    // gives 2 and 0x1403 gives 0.
    const int kind = objType & 3;
    return kind == 3 ? 0 : kind;
}

// The pointer's type, not the version stored in the object, selects the clean-up, so objects from
// PrepareCM belong here and those from PrepareCM2 in FinishCM2.
CmsBool FinishCM(DRASK_OBJ *object) {
    return Finish(object);
}

CmsBool FinishCM2(DRASK_OBJ2 *object) {
    return Finish(object);
}
