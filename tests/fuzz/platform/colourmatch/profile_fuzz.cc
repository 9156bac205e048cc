// Fuzzes the colour-matching stand-in's profile intake: the input is a profile in memory whose
// descriptor length is fuzzed too (the first byte shortens it), opened as a handle and as either
// end of a transform with sRGB, which then matches colours and a short line.
#include <lcms2.h>

#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "colour/QEMVX/vmx_api.h"

extern "C" {
vmxErr VMXCreateColorMatchingXform(const vmxProfileDescriptor *, const vmxProfileDescriptor *,
                                   void *, vmxXformHdl *, void *, uint32_t, uint32_t, uint32_t);
vmxErr VMXDisposeXform(vmxXformHdl);
vmxErr VMXMatchColors(vmxXformHdl, const vmxColor16 *, vmxColor16 *, uint32_t);
vmxErr VMXMatchPixmap(vmxXformHdl, const vmxPixmap *, vmxPixmap *, void *, uint32_t);
vmxErr VMXOpenProfile(const vmxProfileDescriptor *, vmxProfileHdl *, uint32_t);
vmxErr VMXCloseProfile(vmxProfileHdl);
}

namespace {

std::vector<uint8_t> SrgbBytes() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

vmxProfileDescriptor Describe(const void *data, uint64_t length) {
    vmxProfileDescriptor d{};
    d.version = kVmxDescriptorVersion;
    d.type = kVmxProfileInMemory;
    d.data.memory = {data, length};
    return d;
}

void Match(vmxXformHdl xform) {
    vmxColor16 in{}, out{};
    in.rgb16 = {0x1200, 0x8000, 0xFF00};
    VMXMatchColors(xform, &in, &out, 1);
    uint8_t pixels[4 * 5] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 255, 0, 128, 7};
    uint8_t result[4 * 5];
    vmxPixmap map{};
    map.version = 1;
    map.numComps = 3;
    map.numPixels = 5;
    map.bits[0] = map.bits[1] = map.bits[2] = 8;
    map.pixelDist = 4;
    vmxPixmap to = map;
    for (int c = 0; c < 3; ++c) {
        map.baseAddr[c] = pixels + 2 - c;
        to.baseAddr[c] = result + c;
    }
    VMXMatchPixmap(xform, &map, &to, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::vector<uint8_t> srgb = SrgbBytes();
    if (size < 1) return 0;
    const uint8_t shorten = data[0];
    // A private copy of exactly the bytes given, so reading past them is caught.
    std::vector<uint8_t> profile(data + 1, data + size);
    const uint64_t length = profile.size() > shorten ? profile.size() - shorten : profile.size();
    const vmxProfileDescriptor fuzzed = Describe(profile.data(), length);
    const vmxProfileDescriptor source = Describe(srgb.data(), srgb.size());

    vmxProfileHdl handle = nullptr;
    if (VMXOpenProfile(&fuzzed, &handle, 1) == kVmxNoErr) VMXCloseProfile(handle);
    for (bool fuzzedFirst : {false, true}) {
        vmxXformHdl xform = nullptr;
        const vmxErr err = VMXCreateColorMatchingXform(fuzzedFirst ? &fuzzed : &source,
                                                       fuzzedFirst ? &source : &fuzzed, nullptr,
                                                       &xform, nullptr, 0, 2, 1 + shorten % 4);
        if (err == kVmxNoErr) {
            Match(xform);
            VMXDisposeXform(xform);
        }
    }
    return 0;
}
