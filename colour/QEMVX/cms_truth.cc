// The level-5 matching object: one transform for every kind, from the caller's source profile to
// the profile the colour module names, then one finishing converter and the optional trust stamp.
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/QEMVX/cms_obj.h"
#include "colour/QEMVX/cms_param.h"
#include "colour/portability/wcl.h"

namespace {

// Size of the three scratch name buffers in PrepareCMForTruth, and also the bound for measuring
// and comparing the names in them.
constexpr std::size_t kNameSize = 1024;

// Gate for the three public entries that take an object: a null pointer or a record with another
// version number becomes null, so nothing past the version field is used.
DRASK_OBJ2 *TruthObject(void *object) {
    auto *o = static_cast<DRASK_OBJ2 *>(object);
    return o != nullptr && o->dwXJObjVer == kDraskVersionTruth ? o : nullptr;
}

// The folder, "/" unless the name has one, then the name (at most 14 characters). A path that
// would not fit 1024 wide characters maps nothing.
bool SetProfile(const wchar_t *folder, const char *fileName, vmxProfileDescriptor *descriptor,
                void **view) {
    if (folder == nullptr || fileName == nullptr || descriptor == nullptr || view == nullptr)
        return false;
    // At most 14 characters go into 15 zeroed bytes, so the terminator is always there. A leading
    // slash counts among the 14.
    char name[15] = {};
    std::memcpy(name, fileName, strnlen(fileName, 14));
    wchar_t wide[16];
    if (!zv::cms::WidenInto(wide, name)) return false;
    std::wstring path = folder;
    // Folder "/p" gives "/p/a.icc" for both "a.icc" and "/a.icc".
    if (wide[0] != L'/') path += L'/';
    path += wide;
    // A path of exactly kPathChars characters is refused too, because the terminator needs one
    // place.
    if (path.size() >= kPathChars) return false;
    descriptor->version = kVmxDescriptorVersion;
    descriptor->type = kVmxProfileInMemory;
    descriptor->byteOrder = 0;
    descriptor->openMode = 1;
    descriptor->reqVersion = 0x03020000;
    return zv::cms::MapProfile(path, *view, *descriptor);
}

// Fills slot 0 of the object: both descriptors, both mapped views and the transform built from
// them. The views stay in the slot until FinishCMForTruth unmaps them.
void PrepareForTruth(DRASK_OBJ2 &o, const wchar_t *srcPrfDir, const wchar_t *dstPrfDir,
                     const char *sourceName, const char *destinationName) {
    OBJINFO &slot = o.obj[0];
    SetProfile(srcPrfDir, sourceName, &slot.u.M.PDsrc, &slot.hSrcProfile);
    SetProfile(dstPrfDir, destinationName, &slot.u.M.PDdst, &slot.hDstProfile);
    if (o.lpfnVMXCreateColorMatchingXform != nullptr &&
        o.lpfnVMXCreateColorMatchingXform(&slot.u.M.PDsrc, &slot.u.M.PDdst, nullptr, &slot.u.M.hcm,
                                          nullptr, 0, 2, 2) != kVmxNoErr)
        slot.u.M.hcm = nullptr;
}

// Sends one packed colour through the transform. Orders 0 and 3 hold red in the low byte, the
// others blue. With order 1, 0x102030 is read as red 0x10, green 0x20, blue 0x30, and red travels
// as 0x1000. The result is packed the same way with a zero top byte; if matching fails, the colour
// comes back unchanged, top byte included.
uint32_t MatchColors(DRASK_OBJ2 &o, uint32_t colour, int order) {
    const bool rLow = order == 0 || order == 3;
    const uint8_t low = uint8_t(colour), mid = uint8_t(colour >> 8), high = uint8_t(colour >> 16);
    const uint8_t r = rLow ? low : high, b = rLow ? high : low;
    vmxColor16 in{}, out{};
    in.rgb16 = {uint16_t(r << 8), uint16_t(mid << 8), uint16_t(b << 8)};
    if (o.lpfnVMXMatchColors == nullptr ||
        o.lpfnVMXMatchColors(o.obj[0].u.M.hcm, &in, &out, 1) != kVmxNoErr)
        return colour;
    const uint32_t outR = out.rgb16.red >> 8, outG = out.rgb16.green >> 8,
                   outB = out.rgb16.blue >> 8;
    return rLow ? outR | outG << 8 | outB << 16 : outB | outG << 8 | outR << 16;
}

// Describes an interleaved 8-bit line as three component addresses with a common step, so byte
// order is expressed by addresses alone. For order 5 and 10 pixels, red starts at data + 2, blue
// at data, the step is 4 and the row 40 bytes; the fourth byte belongs to no component.
vmxPixmap SetPixmap(uint8_t *data, int count, int order) {
    vmxPixmap map{};
    const bool rLow = order == 0 || order == 3;
    map.version = 1;
    map.numComps = 3;
    map.bits[0] = map.bits[1] = map.bits[2] = 8;
    map.numPixels = uint32_t(count);
    map.pixelDist = order == 2 || order == 5 ? 4 : 3;
    map.rowBytes = uint32_t(count) * map.pixelDist;
    map.baseAddr[0] = rLow ? data : data + 2;
    map.baseAddr[1] = data + 1;
    map.baseAddr[2] = rLow ? data + 2 : data;
    return map;
}

// Matches a line, or copies it when there is no library or the library reports an error, so the
// later steps find pixels in the destination either way. The copy is a memmove because source and
// destination may overlap. copyBytes must cover count pixels of this order.
void MatchLine(DRASK_OBJ2 &o, uint8_t *source, uint8_t *destination, int count, int order,
               std::size_t copyBytes) {
    bool matched = false;
    if (o.hVMXDLL != nullptr && o.lpfnVMXMatchPixmap != nullptr) {
        vmxPixmap in = SetPixmap(source, count, order);
        vmxPixmap out = SetPixmap(destination, count, order);
        matched = o.lpfnVMXMatchPixmap(o.obj[0].u.M.hcm, &in, &out, nullptr, 0) == kVmxNoErr;
    }
    if (!matched) std::memmove(destination, source, copyBytes);
}

// Stamps the three low bytes separately and keeps the top one. Each channel gets the same
// function, so the byte order does not matter here.
uint32_t Stamp3(uint32_t colour) {
    using zv::cms::TrustStamp;
    return (colour & 0xFF000000) | TrustStamp(uint8_t(colour)) |
           uint32_t(TrustStamp(uint8_t(colour >> 8))) << 8 |
           uint32_t(TrustStamp(uint8_t(colour >> 16))) << 16;
}

// Matching comes first, then the converter in colour mode 1, then the stamp, each working on the
// previous result. A missing converter is skipped.
uint32_t Execute3ch(DRASK_OBJ2 &o, uint32_t colour, int order) {
    // Pure black and pure white bypass all three steps; the top byte takes no part in the test.
    if ((colour & 0xFFFFFF) == 0 || (colour & 0xFFFFFF) == 0xFFFFFF) return colour;
    if (o.hVMXDLL != nullptr) colour = MatchColors(o, colour, order);
    if (o.cmmdev.dmColor == 1 && o.pfnCMSCONV_1Color3ch[0] != nullptr)
        colour = o.pfnCMSCONV_1Color3ch[0](&o, colour, 0, order);
    return o.bTrustStamp ? Stamp3(colour) : colour;
}

uint32_t Execute1ch(DRASK_OBJ2 &o, uint32_t colour, int order) {
    // The one-channel answer lies in the low byte, so white 0x00FFFFFF becomes 0x000000FF and
    // black stays 0. The top byte is kept.
    if ((colour & 0xFFFFFF) == 0 || (colour & 0xFFFFFF) == 0xFFFFFF) return colour & 0xFF0000FF;
    if (o.hVMXDLL != nullptr) colour = MatchColors(o, colour, order);
    if (o.pfnCMSCONV_1Color1ch[0] != nullptr)
        colour = o.pfnCMSCONV_1Color1ch[0](&o, colour, 0, order);
    // Only the low byte carries the gray result, so only it is stamped.
    if (o.bTrustStamp) colour = (colour & ~0xFFu) | zv::cms::TrustStamp(uint8_t(colour));
    return colour;
}

// Line form of Execute3ch. The converter runs in place on the destination, which must therefore
// hold count pixels of the source's size.
uint16_t ExecuteLine3ch(DRASK_OBJ2 &o, uint8_t *source, uint8_t *destination, int count,
                        int order) {
    const std::size_t size = order == 2 ? 4 : 3;
    MatchLine(o, source, destination, count, order, count * size);
    if (o.cmmdev.dmColor == 1) {
        // Unlike the single-colour path, a missing converter is a failure here; the destination
        // already holds the matched pixels by then.
        if (o.pfnCMSCONV_1Raster3ch[0] == nullptr) return 0;
        o.pfnCMSCONV_1Raster3ch[0](&o, destination, destination, count, 0, order);
    }
    if (o.bTrustStamp) {
        uint8_t *p = destination;
        for (int i = 0; i < count; ++i, p += size) {
            // Only a wholly white pixel is skipped: 255, 255, 254 has all three bytes stamped. The
            // fourth byte of order 2 is never stamped.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = zv::cms::TrustStamp(p[c]);
        }
    }
    return 1;
}

uint16_t ExecuteLine1ch(DRASK_OBJ2 &o, uint8_t *source, uint8_t *destination, int count,
                        int order) {
    // Four bytes per pixel covers every order, so the buffer can be reused when the order changes.
    // The caller's limit on count keeps this product within an int.
    const int needed = count * 4;
    if (o.iCorrectBufSize < needed) {
        // The buffer only grows, and its old contents are not needed, so it is freed before the
        // larger one is requested.
        zrWclHeapFree(nullptr, 0, o.lpCorrectBuf);
        o.lpCorrectBuf = static_cast<uint8_t *>(zrWclHeapAlloc(nullptr, 0, std::size_t(needed)));
        // A size of 0 after a failed allocation makes the next call try again instead of using a
        // null buffer.
        o.iCorrectBufSize = o.lpCorrectBuf != nullptr ? needed : 0;
        if (o.lpCorrectBuf == nullptr) return 0;
    }
    // Matched pixels take three or four bytes each but the destination gets one gray byte per
    // pixel, so they go to the work buffer first.
    MatchLine(o, source, o.lpCorrectBuf, count, order, std::size_t(count) * (order == 5 ? 4 : 3));
    if (o.pfnCMSCONV_1Raster1ch[0] == nullptr) return 0;
    o.pfnCMSCONV_1Raster1ch[0](&o, o.lpCorrectBuf, destination, count, 0, order);
    if (o.bTrustStamp) {
        for (int i = 0; i < count; ++i)
            if (destination[i] != 255) destination[i] = zv::cms::TrustStamp(destination[i]);
    }
    return 1;
}

}  // namespace

// Builds the object that the execute calls need and FinishCMForTruth frees. Null is returned only
// when the object itself cannot be allocated; when the name buffers or the library cannot be had,
// the object is still returned and works without matching.
DRASK_OBJ2 *PrepareCMForTruth(CMMDEVMODE *lpCmmDV, CMSDATA *lpCms, const wchar_t *srcPrfDir,
                              const wchar_t *dstPrfDir, const char *printer, uint16_t pdlID,
                              XJFILES *, CMSPARAMOPTION *option) {
    auto *o = static_cast<DRASK_OBJ2 *>(zrWclHeapAlloc(nullptr, 0, sizeof(DRASK_OBJ2)));
    if (o == nullptr) return nullptr;
    o->dwXJObjVer = kDraskVersionTruth;
    if (lpCmmDV != nullptr) {
        o->cmmdev = *lpCmmDV;
        o->hh = lpCmmDV->hh;
        o->ColorMono_sw = lpCmmDV->dmColor;
    }
    if (lpCms != nullptr) o->cmsdata = *lpCms;
    o->lpLutID = nullptr;
    // A folder that would not fit with its terminator is not copied at all.
    if (srcPrfDir != nullptr && std::wcslen(srcPrfDir) < kPathChars)
        std::wcscpy(o->wstrSrcPrfDir, srcPrfDir);
    if (dstPrfDir != nullptr && std::wcslen(dstPrfDir) < kPathChars)
        std::wcscpy(o->wstrDstPrfDir, dstPrfDir);
    // An option record of version 0 counts as no option.
    if (option != nullptr && option->dwVersion != 0) {
        if (option->lpTruthCMS != nullptr) o->bTrustStamp = option->lpTruthCMS->bTrustStamp;
        o->hInfoDLL = option->hInfoDLL;
        o->lCMSLv = option->lCMSLv;
        if (option->pszDllDir != nullptr && option->pszDllDir[0] != '\0') {
            const std::size_t length = std::strlen(option->pszDllDir);
            // The object owns this copy of the folder, so the caller's string need not outlive the
            // call.
            o->pszDllDir = static_cast<char *>(zrWclHeapAlloc(nullptr, 0, length + 1));
            if (o->pszDllDir != nullptr) std::memcpy(o->pszDllDir, option->pszDllDir, length + 1);
        }
    }
    cms_Setup(o, printer);
    auto *name = static_cast<char *>(zrWclHeapAlloc(nullptr, 0, kNameSize));
    auto *destinationName = static_cast<char *>(zrWclHeapAlloc(nullptr, 0, kNameSize));
    auto *sourceName = static_cast<char *>(zrWclHeapAlloc(nullptr, 0, kNameSize));
    if (name != nullptr && destinationName != nullptr && sourceName != nullptr) {
        cms_GetProfileName2(o, printer, name, option);
        // "/" and the name must fit; a name that does not is refused rather than cut.
        const std::size_t length = strnlen(name, kNameSize);
        // The 2 stands for the slash and the terminator: 1022 characters just fit, 1023 do not.
        if (length + 2 <= kNameSize) {
            destinationName[0] = '/';
            std::memcpy(destinationName + 1, name, length + 1);
        }
        std::memcpy(sourceName, o->cmsdata.OBJECT[0].tnl.SourceFname,
                    strnlen(o->cmsdata.OBJECT[0].tnl.SourceFname, 14));
        // Without a destination name, or when both names are equal, there is nothing to transform
        // and the library is not set up. The comparison includes the destination's leading slash.
        if (destinationName[0] != '\0' &&
            std::strncmp(sourceName, destinationName, kNameSize) != 0) {
            if (!SetupVMX(o, srcPrfDir, pdlID)) {
                // A null hVMXDLL is what tells the execute calls to skip matching and
                // FinishCMForTruth to skip the library's teardown.
                o->hVMXDLL = nullptr;
            } else {
                vmxInitInfo info{};
                info.reqVersion = 0x02020000;
                o->lpfnVMXInitialize(&info);
                PrepareForTruth(*o, o->wstrSrcPrfDir, o->wstrDstPrfDir, sourceName,
                                destinationName);
            }
        }
    }
    zrWclHeapFree(nullptr, 0, name);
    zrWclHeapFree(nullptr, 0, destinationName);
    zrWclHeapFree(nullptr, 0, sourceName);
    // The gray type is read from the option only from version 2 on; otherwise it is looked up by
    // printer and pdlID.
    if (option != nullptr && option->dwVersion >= 2 && option->lpGrayConvInfo != nullptr)
        o->dwRGBtoGrayType = option->lpGrayConvInfo->dwGrayConvType;
    else
        cms_GetRGBtoGray(o, printer, pdlID);
    CmsConv_LoopInitForTruth(o);
    cms_FreeCMDF(o);
    return o;
}

// Orders 0 to 2 give a three-channel colour, 3 to 5 a single channel. A refused object or order
// answers 0xFFFFFFFF.
uint32_t ExecuteCMForTruth(void *object, uint32_t colour, int order) {
    DRASK_OBJ2 *o = TruthObject(object);
    if (o == nullptr || order < 0 || order > 5) return 0xFFFFFFFF;
    return order <= 2 ? Execute3ch(*o, colour, order) : Execute1ch(*o, colour, order);
}

uint16_t ExecuteCMLineForTruth(void *object, uint8_t *source, uint8_t *destination, int count,
                               int order) {
    DRASK_OBJ2 *o = TruthObject(object);
    // Limiting count to a quarter of INT32_MAX keeps the four-byte-per-pixel sizes in the line
    // functions from overflowing.
    if (o == nullptr || source == nullptr || destination == nullptr || count <= 0 ||
        count > INT32_MAX / 4 || order < 0 || order > 5)
        return 0;
    return order <= 2 ? ExecuteLine3ch(*o, source, destination, count, order)
                      : ExecuteLine1ch(*o, source, destination, count, order);
}

// Frees the object and what it owns; the pointer is dead afterwards. A failed dispose turns the
// result to 0 but does not stop the remaining cleanup.
uint16_t FinishCMForTruth(void *object) {
    DRASK_OBJ2 *o = TruthObject(object);
    if (o == nullptr) return 0;
    uint16_t result = 1;
    if (o->hVMXDLL != nullptr) {
        OBJINFO &slot = o->obj[0];
        if (slot.hSrcProfile != nullptr) zrwclUnmapViewOfFile(slot.hSrcProfile);
        if (slot.hDstProfile != nullptr) zrwclUnmapViewOfFile(slot.hDstProfile);
        if (slot.u.M.hcm != nullptr && o->lpfnVMXDisposeXform != nullptr &&
            o->lpfnVMXDisposeXform(slot.u.M.hcm) != kVmxNoErr)
            result = 0;
        // Terminate follows the dispose and precedes ReleaseVMX, since both calls go through
        // pointers into the library.
        if (o->lpfnVMXTerminate != nullptr) o->lpfnVMXTerminate();
        ReleaseVMX(o);
    }
    zrWclHeapFree(nullptr, 0, o->pszDllDir);
    zrWclHeapFree(nullptr, 0, o->lpCorrectBuf);
    // The release call gets the address of a field inside the object, so it must come before the
    // object is freed.
    if (o->lpfnRelease != nullptr) o->lpfnRelease(&o->lpCMIwork);
    zrWclHeapFree(nullptr, 0, o);
    return result;
}
