// The contract of the outside colour-matching library (libTintrelCqlm.so): its records and its
// sixteen entries, shared by the matching engine, which binds them by name, and by our stand-in,
// which exports them. Every entry answers a 32-bit code, 0 for success.
#ifndef ZV_COLOUR_QEMVX_VMX_API_H
#define ZV_COLOUR_QEMVX_VMX_API_H

#include <cstddef>
#include <cstdint>

using vmxErr = int32_t;
using vmxXformHdl = void *;
using vmxProfileHdl = void *;

inline constexpr vmxErr kVmxNoErr = 0;
inline constexpr vmxErr kVmxParamErr = -50;
inline constexpr vmxErr kVmxProfileErr = -171;
inline constexpr vmxErr kVmxMemErr = -108;

// A profile lying in memory (descriptor type 4). The library is handed only a descriptor, and a
// profile's own header size is not to be trusted, so the engine puts the mapped length beside
// the address: the library never reads past it.
struct vmxMemoryProfile {
    const void *address;
    uint64_t length;
};

inline constexpr uint32_t kVmxDescriptorVersion = 0x02000000;
inline constexpr uint32_t kVmxProfileInMemory = 4;

struct vmxProfileDescriptor {
    uint32_t version;
    uint32_t type;
    uint32_t byteOrder;
    uint32_t openMode;
    union {
        char fileName[256];
        void *handle;
        vmxMemoryProfile memory;
        unsigned char raw[256];
    } data;
    uint32_t reqVersion;
    uint32_t reserved[19];
};
static_assert(sizeof(vmxProfileDescriptor) == 352);
static_assert(offsetof(vmxProfileDescriptor, data) == 16);

// One colour of up to four 16-bit components; 8-bit values travel in the high byte.
union vmxColor16 {
    struct {
        uint16_t red, green, blue;
    } rgb16;
    uint16_t component[4];
};

inline constexpr int kVmxMaxComponents = 8;

// A run of pixels: component c of pixel i lies at baseAddr[c] + i × pixelDist.
struct vmxPixmap {
    uint32_t version;
    uint32_t numComps;
    uint8_t *baseAddr[kVmxMaxComponents];
    uint32_t numPixels;
    uint32_t bits[kVmxMaxComponents];
    uint32_t pixelDist;
    uint32_t isBounded;
    uint32_t rowBytes;
    uint32_t notByteAligned;
    uint32_t bitOffsets[kVmxMaxComponents];
    uint32_t reserved[8];
};

struct vmxInitInfo {
    uint32_t reqVersion;
    uint32_t reserved[10];
};

using LPFNVMXCREATECOLORMATCHINGXFORM = vmxErr (*)(const vmxProfileDescriptor *source,
                                                   const vmxProfileDescriptor *destination,
                                                   void *reserved1, vmxXformHdl *xform,
                                                   void *reserved2, uint32_t flags, uint32_t hint,
                                                   uint32_t intent);
using LPFNVMXDISPOSEXFORM = vmxErr (*)(vmxXformHdl xform);
using LPFNVMXMATCHCOLORS = vmxErr (*)(vmxXformHdl xform, const vmxColor16 *in, vmxColor16 *out,
                                      uint32_t count);
using LPFNVMXMATCHPIXMAP = vmxErr (*)(vmxXformHdl xform, const vmxPixmap *source,
                                      vmxPixmap *destination, void *reserved, uint32_t flags);
using LPFNVMXINITIALIZE = vmxErr (*)(const vmxInitInfo *info);
using LPFNVMXTERMINATE = vmxErr (*)();
using LPFNVMXGETSYSPROFILEPATH = vmxErr (*)(char *buffer, uint32_t size);
using LPFNVMXOPENPROFILE = vmxErr (*)(const vmxProfileDescriptor *descriptor,
                                      vmxProfileHdl *profile, uint32_t mode);
using LPFNVMXCLOSEPROFILE = vmxErr (*)(vmxProfileHdl profile);
using LPFNVMXCREATECOLORMATCHINGXFORMFROMPROFILEHANDLES =
    vmxErr (*)(vmxProfileHdl source, vmxProfileHdl destination, void *reserved1, vmxXformHdl *xform,
               void *reserved2, uint32_t flags, uint32_t hint, uint32_t intent);
using LPFNVMXOVERRIDEPLUGINS = vmxErr (*)(vmxProfileHdl profile, const char *dmp,
                                          const char *perceptual, const char *colorimetric,
                                          const char *saturation, const char *absColorimetric);
using LPFNVMXSETPRIVATEILLUMINANTINFO = vmxErr (*)(vmxProfileHdl destination, float x, float y,
                                                   float z, uint32_t lampGroup, int32_t flag);
using LPFNVMXSETPRIVATEILLUMINANTINFOWITHCOLORTEMP = vmxErr (*)(vmxProfileHdl destination,
                                                                uint32_t kelvin, float luminance,
                                                                uint32_t lampGroup, int32_t flag);
using LPFNVMXACTIVATEPREDICTEDMEASUREMENTS = vmxErr (*)(vmxProfileHdl destination);
using LPFNVMXADJUSTBLACKPOINT = vmxErr (*)(vmxProfileHdl source, vmxProfileHdl destination);
using LPFNVMXACTIVATEPARTIALADAPTEDVIEWINGCONDITIONS = vmxErr (*)(vmxProfileHdl source,
                                                                  vmxProfileHdl destination,
                                                                  uint32_t flags, void *reserved1,
                                                                  void *reserved2);

// The entry names in binding order: the first seven serve every object, all sixteen version 2.
inline constexpr const char *kVmxEntryNames[16] = {
    "VMXCreateColorMatchingXform",
    "VMXDisposeXform",
    "VMXMatchColors",
    "VMXMatchPixmap",
    "VMXInitialize",
    "VMXTerminate",
    "VMXGetSysProfilePath",
    "VMXOpenProfile",
    "VMXCloseProfile",
    "VMXCreateColorMatchingXformFromProfileHandles",
    "VMXOverridePlugIns",
    "VMXSetPrivateIlluminantInfo",
    "VMXSetPrivateIlluminantInfoWithColorTemp",
    "VMXActivatePredictedMeasurements",
    "VMXAdjustBlackPoint",
    "VMXActivatePartialAdaptedViewingConditions",
};
inline constexpr int kVmxVersion1Entries = 7;

#endif
