// The matching engine's records: the settings the colour API passes to its entry points, the
// option record of the second-generation start, the matching objects of versions 1 and 2 with
// their per-kind slots, and the gamma curves. Layouts are those of this build (4-byte wchar_t).
#ifndef ZV_COLOUR_QEMVX_CMS_RECORDS_H
#define ZV_COLOUR_QEMVX_CMS_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "colour/QEMVX/vmx_api.h"
#include "colour/calib_records.h"

using CmsBool = int32_t;

struct CMMDEVMODE {
    void *hh;
    uint32_t dwPrinterID;
    int16_t dmColor;  // 1 mono, 2 colour
    uint32_t dmICMMethod;
    uint32_t dmICMIntent;
    uint32_t dmICMMediaType;
    uint32_t dmICMDitherType;
    int16_t ColorProcessMode;
    int16_t ColorDepth;
    int16_t ResolutionY;
    int16_t ResolutionX;
    int16_t GrossMode;
    int16_t CADMode;
};
using LPCMMDEVMODE = CMMDEVMODE *;

struct CMADJUST {
    char ColorShift;
    char VividLevel;
};

struct HLS {
    char ColorCorrectionMode;
    char MatchingOption;
    char GammaLevel;
    char HalfToneMode;
    char Brightness;
    char Contrast;
    CMADJUST Green, Yellow, Red, Magenta, Blue, Cyan;
    char SourceFname[14];
};

struct TNL {
    char X_Address;
    char Y_Address;
    char Brightness;
    char Contrast;
    char ColorCorrectionMode;  // 0 gamma only, 1 match, 2 match with illuminant and plug-ins
    char MatchingOption;
    char GammaLevel;
    char HalfToneMode;
    char SourceFname[14];
    uint16_t wReserve1;
};

struct CMOBJECTPARAMS {
    HLS hls;  // read when wVersion is 256
    TNL tnl;  // read otherwise
};

struct CMVESMARAPARAMS {
    uint32_t IlluminantPresetType;
    uint16_t WhitePoint[3];
    uint16_t ColorTemperature;
    uint32_t Luminance;
    uint16_t LampGroup;
    uint16_t Enable3ETransform;
    uint16_t UsePartialAdapt;
    char Reserve[32];
};

inline constexpr int kCmsKinds = 3;  // 0 text, 1 graphics, 2 image
inline constexpr std::size_t kLongSourceNameSize = 260;

struct CMSDATA_XJ3 {
    CMOBJECTPARAMS OBJECT[kCmsKinds];
    char fCorrectAllObj;
    char fAdustAllObj;
    uint16_t wVersion;
    char fAdjustImageObj;
    char fAdjustGraphicsObj;
    char fAdjustTextObj;
    char fDisplayMode;
    char fColorChangeWidth;
    char fBrightChangeWidth;
    char cImageData;
    wchar_t SourceFnameEx[kCmsKinds][kLongSourceNameSize];
    CMVESMARAPARAMS VesmaraParam[kCmsKinds];
    char Reserve[32];
};
using CMSDATA = CMSDATA_XJ3;
using LPCMSDATA = CMSDATA *;
static_assert(sizeof(wchar_t) == 4);
static_assert(sizeof(CMSDATA) == 3500);

struct LUTID {
    int32_t Text;
    int32_t Graphics;
    int32_t Image;
};
using LPLUTID = LUTID *;

struct XJFILESTBL {
    uint32_t dwId;
    wchar_t *lpwszFile;
};
struct XJFILES {
    uint32_t dwNum;
    XJFILESTBL *lpaTbl;
};
using LPXJFILES = XJFILES *;

struct PROFILEHANDLING {
    uint32_t dwID;
    uint32_t dwDeviceFunctionVersion;
};
struct TRUTHCMS {
    uint32_t dwVersion;
    CmsBool bTrustStamp;
};
struct GRAYCONVINFO {
    uint32_t dwVersion;
    uint32_t dwGrayConvType;
};
using LPCMS_ADDITIONALPARAM = CMS_ADDITIONALPARAM *;

struct CMSPARAMOPTION {
    uint32_t dwVersion;
    PROFILEHANDLING *lpProfileHandling;
    TRUTHCMS *lpTruthCMS;
    int32_t lCMSLv;
    void *hInfoDLL;
    char *pszDllDir;
    GRAYCONVINFO *lpGrayConvInfo;
};
using LPCMSPARAMOPTION = CMSPARAMOPTION *;

// One entry of a kind's colour cache.
struct CMSCOLORCACHE {
    uint32_t dwColor;
    uint8_t R, G, B;
};
inline constexpr std::size_t kColorCacheEntries = 893;

// The two variants of a kind: matching through a transform, or a gamma curve with the module's
// look-up table and colour cache. They are kept apart rather than overlaid, so a kind that
// changes variant on the way never reads the other variant's pointers as its own.
struct OBJMATCH {
    vmxXformHdl hcm;
    uint16_t opt;
    vmxProfileDescriptor PDsrc;
    vmxProfileDescriptor PDdst;
};
struct OBJGAMMA {
    uint8_t *Gadr;
    CmsBool bAllocated;  // the engine owns Gadr
    uint8_t *lpLut;
    CMSCOLORCACHE *lpdt_ColorCache;
};

struct OBJINFO {
    char swSet;
    char MatchGamma_sw;
    char MatchGamma_sw_bak;
    struct {
        OBJMATCH M;
        OBJGAMMA G;
    } u;
    void *hSrcProfile;  // mapped views
    void *hDstProfile;
};
using LPOBJINFO = OBJINFO *;

struct CMSSUBOBJDATA {
    uint32_t dwSubObjectType;
    uint32_t dwSubObjectInitializeType;
    uint32_t dwRefObjectType;
    uint32_t dwThreshold300;
    uint32_t dwThreshold600;
    uint32_t dwThreshold1200;
    uint32_t dwThreshold2400;
};
// The rule list: its count, then that many rules (the list is allocated with room for them).
struct CMSSUBOBJINFO {
    uint16_t wSubObjectCount;
    CMSSUBOBJDATA data[1];
};
inline constexpr std::size_t SubObjInfoSize(std::size_t rules) {
    return offsetof(CMSSUBOBJINFO, data) + rules * sizeof(CMSSUBOBJDATA);
}

using LPFN_CMSCONV1C = uint32_t (*)(void *object, uint32_t colour, int kind, int order);
using LPFN_CMSCONV1R = void (*)(void *object, uint8_t *source, uint8_t *destination, int count,
                                int kind, int order);
using CmiReleaseFn = void (*)(void **work);

inline constexpr uint32_t kDraskVersion1 = 0x01000000;
inline constexpr uint32_t kDraskVersion2 = 0x02000000;
inline constexpr uint32_t kDraskVersionTruth = 0x03000000;
inline constexpr std::size_t kPathChars = 1024;

struct DRASK_OBJ {
    uint32_t dwXJObjVer;
    void *hh;
    int16_t ColorMono_sw;  // 1 mono
    OBJINFO obj[kCmsKinds];
    void *hVMXDLL;
    LPFNVMXCREATECOLORMATCHINGXFORM lpfnVMXCreateColorMatchingXform;
    LPFNVMXDISPOSEXFORM lpfnVMXDisposeXform;
    LPFNVMXMATCHCOLORS lpfnVMXMatchColors;
    LPFNVMXMATCHPIXMAP lpfnVMXMatchPixmap;
    LPFNVMXINITIALIZE lpfnVMXInitialize;
    LPFNVMXTERMINATE lpfnVMXTerminate;
    LPFNVMXGETSYSPROFILEPATH lpfnVMXGetSysProfilePath;
    void *hInfoDLL;
    CMMDEVMODE cmmdev;
    CMSDATA cmsdata;
    LUTID *lpLutID;
    wchar_t wstrDstPrfDir[kPathChars];
    void *lpCMIwork;
    CmiReleaseFn lpfnRelease;
    uint32_t dwGammaCorrectionType;
    uint32_t dwRGBtoGrayType;
    int iCorrectBufSize;
    uint8_t *lpCorrectBuf;
    LPFN_CMSCONV1C pfnCMSCONV_1Color1ch[kCmsKinds];
    LPFN_CMSCONV1R pfnCMSCONV_1Raster1ch[kCmsKinds];
    LPFN_CMSCONV1C pfnCMSCONV_1Color3ch[kCmsKinds];
    LPFN_CMSCONV1R pfnCMSCONV_1Raster3ch[kCmsKinds];
    CMSSUBOBJINFO *lpCmsSubObjInfo;
    wchar_t wstrSrcPrfDir[kPathChars];
    void *lpNext;
};
using LPDRASK_OBJ = DRASK_OBJ *;

struct XJNAMES {
    wchar_t pwszVMXDLLName[kPathChars];
    char pszPlugInDirPath[kPathChars];
    char pszSrcDMPPlugInName[kPathChars];
    char pszDstDMPPlugInName[kPathChars];
    char pszPerceptualPlugInName[kPathChars];
    char pszColorimetricPlugInName[kPathChars];
    char pszSaturationPlugInName[kPathChars];
    char pszABSColorimetricPlugInName[kPathChars];
};

struct DRASK_OBJ2 : DRASK_OBJ {
    LPFNVMXOPENPROFILE lpfnVMXOpenProfile;
    LPFNVMXCLOSEPROFILE lpfnVMXCloseProfile;
    LPFNVMXCREATECOLORMATCHINGXFORMFROMPROFILEHANDLES
    lpfnVMXCreateColorMatchingXformFromProfileHandles;
    LPFNVMXOVERRIDEPLUGINS lpfnVMXOverridePlugIns;
    LPFNVMXSETPRIVATEILLUMINANTINFO lpfnVMXSetPrivateIlluminantInfo;
    LPFNVMXSETPRIVATEILLUMINANTINFOWITHCOLORTEMP lpfnVMXSetPrivateIlluminantInfoWithColorTemp;
    LPFNVMXACTIVATEPREDICTEDMEASUREMENTS lpfnVMXActivatePredictedMeasurements;
    LPFNVMXADJUSTBLACKPOINT lpfnVMXAdjustBlackPoint;
    LPFNVMXACTIVATEPARTIALADAPTEDVIEWINGCONDITIONS
    lpfnVMXActivatePartialAdaptedViewingConditions;
    void *SrcXJPrfHandle[kCmsKinds];
    void *DstXJPrfHandle[kCmsKinds];
    XJNAMES XJNames;
    CmsBool bTrustStamp;
    int32_t lCMSLv;
    char *pszDllDir;
};
using LPDRASK_OBJ2 = DRASK_OBJ2 *;

// The four gamma curves: curve c is round(255 × (v / 255)^γ) for γ 1.0, 1.4, 1.8, 2.2.
extern "C" const uint8_t Gamm[4][256];

#endif
