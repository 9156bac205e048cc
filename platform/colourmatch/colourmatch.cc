// The outside colour-matching library's stand-in on lcms2. Transforms are made from in-memory
// profiles; a transform keeps copies of both profiles so that it can make one lcms2 transform per
// pixel layout it meets, each made once and kept until the transform is disposed of.
#include "platform/colourmatch/colourmatch.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/export.h"

namespace zv::colourmatch {

// The view points into the caller's memory and copies nothing, so it lasts only as long as that
// memory. Its length is the big-endian size in the first four header bytes, not the length of the
// block: 00 00 0C 48 gives 3144 bytes, and anything after them is cut off. Every rejected
// descriptor gives an empty span, which callers test instead of an error code.
std::span<const uint8_t> ProfileBytes(const vmxProfileDescriptor *descriptor) {
    if (descriptor == nullptr || descriptor->type != kVmxProfileInMemory) return {};
    const vmxMemoryProfile &memory = descriptor->data.memory;
    // The header must be present in full before its size field is read below.
    if (memory.address == nullptr || memory.length < kIccHeaderSize) return {};
    const auto *bytes = static_cast<const uint8_t *>(memory.address);
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    const uint64_t declared =
        uint64_t(bytes[0]) << 24 | uint64_t(bytes[1]) << 16 | uint64_t(bytes[2]) << 8 | bytes[3];
    // A block longer than the declared size is accepted, but a shorter one is not, since lcms2
    // would be told to read past its end.
    if (declared < kIccHeaderSize || declared > memory.length) return {};
    return {bytes, std::size_t(declared)};
}

// The caller owns the returned handle and closes it with cmsCloseProfile. Null means either an
// unusable descriptor or bytes that lcms2 could not open.
cmsHPROFILE OpenProfile(const vmxProfileDescriptor *descriptor) {
    const std::span<const uint8_t> bytes = ProfileBytes(descriptor);
    if (bytes.empty()) return nullptr;
    return cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

}  // namespace zv::colourmatch

namespace {

using zv::colourmatch::ProfileBytes;

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using ProfileOwner = std::unique_ptr<void, ProfileCloser>;
struct TransformDeleter {
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using TransformOwner = std::unique_ptr<void, TransformDeleter>;

// An opened profile keeps its own copy of the bytes: the caller may unmap its file afterwards.
struct Profile {
    // Declared before the handle, so that the handle is closed first when the struct is destroyed.
    std::vector<uint8_t> bytes;
    ProfileOwner handle;
};

// Opening the copy at once makes VMXOpenProfile fail on bytes lcms2 cannot parse, rather than a
// later transform creation. The kept bytes are what NewXform copies when a transform is made from
// profile handles.
std::unique_ptr<Profile> MakeProfile(const vmxProfileDescriptor *descriptor) {
    const std::span<const uint8_t> bytes = ProfileBytes(descriptor);
    if (bytes.empty()) return nullptr;
    auto profile = std::make_unique<Profile>();
    profile->bytes.assign(bytes.begin(), bytes.end());
    profile->handle.reset(
        cmsOpenProfileFromMem(profile->bytes.data(), cmsUInt32Number(profile->bytes.size())));
    if (!profile->handle) return nullptr;
    return profile;
}

// How the pixels of one pixmap lie: channel order and distance between pixels.
struct Layout {
    bool reversed = false;  // B, G, R in memory
    // Counted in bytes from one pixel's start to the next; LayoutOf lets only 3 and 4 through.
    uint32_t distance = 3;
    bool operator==(const Layout &) const = default;
};

// One cache entry: the transform is valid only for this exact pair of layouts, because lcms2 fixes
// both pixel formats when a transform is created.
struct LayoutTransform {
    Layout source, destination;
    TransformOwner transform;
};

// The rendering values 1 to 4 name the four ICC intents.
cmsUInt32Number IntentOf(uint32_t rendering) {
    // lcms2 counts the intents from 0, so 1 becomes 0 (perceptual) and 4 becomes 3 (absolute
    // colorimetric). 0 and values above 4 fall back to perceptual.
    return rendering >= 1 && rendering <= 4 ? rendering - 1 : INTENT_PERCEPTUAL;
}

// What a vmxXformHdl points to. Both profiles stay open for its whole life because VMXMatchPixmap
// may need a transform for a new layout at any time. That call can append to the layouts without a
// lock, so one handle must not be used by two threads at once.
struct Xform {
    ProfileOwner source, destination;
    std::vector<uint8_t> sourceBytes, destinationBytes;
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    bool greyDestination = false;
    TransformOwner colours;  // 16-bit RGB, for single colours
    std::vector<LayoutTransform> layouts;
};

// With a distance of 4 the last byte is declared as an extra channel, so lcms2 steps over it
// instead of treating it as colour.
cmsUInt32Number PixelFormat(const Layout &layout) {
    if (layout.distance == 4) return layout.reversed ? TYPE_BGRA_8 : TYPE_RGBA_8;
    return layout.reversed ? TYPE_BGR_8 : TYPE_RGB_8;
}

// The caller owns the result, which is null when lcms2 cannot link the profiles. Flags of 0 leave
// out the copying of extra channels, which is why CopyFourthBytes exists.
cmsHTRANSFORM MakeTransform(Xform &x, cmsUInt32Number in, cmsUInt32Number out) {
    return cmsCreateTransform(x.source.get(), in, x.destination.get(), out, x.intent, 0);
}

// The colour space word of a profile header, read as a number: a profile may name a space lcms2
// has no enumerator for.
uint32_t ColourSpaceOf(const std::vector<uint8_t> &bytes) {
    // The word lies at offsets 16 to 19, which ProfileBytes has ensured by demanding a full
    // header. "RGB" and a space, 52 47 42 20, reads as 0x52474220, the value of cmsSigRgbData.
    return uint32_t(bytes[16]) << 24 | uint32_t(bytes[17]) << 16 | uint32_t(bytes[18]) << 8 |
           bytes[19];
}

// Accepts an RGB source with an RGB or grey destination and returns null for any other pair. Both
// byte vectors are copied, so the result depends on neither the caller's memory nor an open
// Profile.
std::unique_ptr<Xform> NewXform(const std::vector<uint8_t> &source,
                                const std::vector<uint8_t> &destination, uint32_t intent) {
    auto x = std::make_unique<Xform>();
    x->sourceBytes = source;
    x->destinationBytes = destination;
    x->source.reset(cmsOpenProfileFromMem(x->sourceBytes.data(), x->sourceBytes.size()));
    x->destination.reset(
        cmsOpenProfileFromMem(x->destinationBytes.data(), x->destinationBytes.size()));
    if (!x->source || !x->destination) return nullptr;
    if (ColourSpaceOf(x->sourceBytes) != cmsSigRgbData) return nullptr;
    const uint32_t space = ColourSpaceOf(x->destinationBytes);
    if (space != cmsSigRgbData && space != cmsSigGrayData) return nullptr;
    x->greyDestination = space == cmsSigGrayData;
    x->intent = IntentOf(intent);
    // Made here rather than on first use, so a pair that cannot be linked fails at creation and
    // VMXMatchColors can rely on this transform being present.
    x->colours.reset(
        MakeTransform(*x, TYPE_RGB_16, x->greyDestination ? TYPE_GRAY_16 : TYPE_RGB_16));
    if (!x->colours) return nullptr;
    return x;
}

// Ownership passes to the caller, who ends it with VMXDisposeXform. On failure the output handle
// is left untouched.
vmxErr StoreXform(std::unique_ptr<Xform> x, vmxXformHdl *out) {
    if (!x) return kVmxProfileErr;
    *out = x.release();
    return kVmxNoErr;
}

// The layout of three 8-bit components, or nothing when they are not R, G, B or B, G, R of one
// pixel with three or four bytes between pixels.
bool LayoutOf(const vmxPixmap &map, Layout &layout) {
    // Channel order is worked out from the component addresses: red, green, blue at 1000, 1001,
    // 1002 is RGB, and at 1002, 1001, 1000 is reversed. Separate planes or any other spacing are
    // refused.
    if (map.numComps != 3 || map.bits[0] != 8 || map.bits[1] != 8 || map.bits[2] != 8) return false;
    if (map.pixelDist != 3 && map.pixelDist != 4) return false;
    uint8_t *const *b = map.baseAddr;
    if (b[0] == nullptr || b[1] == nullptr || b[2] == nullptr) return false;
    if (b[1] == b[0] + 1 && b[2] == b[0] + 2) {
        layout = {false, map.pixelDist};
        return true;
    }
    if (b[1] == b[2] + 1 && b[0] == b[2] + 2) {
        layout = {true, map.pixelDist};
        return true;
    }
    return false;
}

// lcms2 wants the lowest address of the first pixel, which is the blue component's when the order
// is reversed.
uint8_t *FirstByte(const vmxPixmap &map, const Layout &layout) {
    return layout.reversed ? map.baseAddr[2] : map.baseAddr[0];
}

// The cache keeps ownership of the returned transform. Two orders and two distances make four
// layouts, so at most 16 pairs are ever stored and a linear search is enough. A failed creation is
// not stored and is tried again on the next call.
cmsHTRANSFORM LayoutTransformFor(Xform &x, const Layout &in, const Layout &out) {
    for (LayoutTransform &cached : x.layouts) {
        if (cached.source == in && cached.destination == out) return cached.transform.get();
    }
    // A grey destination is matched into one grey byte and spread over the three channels.
    const cmsUInt32Number outFormat = x.greyDestination ? TYPE_GRAY_8 : PixelFormat(out);
    cmsHTRANSFORM made = MakeTransform(x, PixelFormat(in), outFormat);
    if (made == nullptr) return nullptr;
    // The new transform has an owner before the vector grows, so it is released if that allocation
    // throws.
    x.layouts.push_back({in, out, TransformOwner(made)});
    return made;
}

// Works through a fixed buffer in chunks: 2500 pixels go as 1024, 1024 and 452. Each chunk is read
// in full before its pixels are written, so matching in place works when both distances are equal.
void MatchGreyPixels(cmsHTRANSFORM transform, const uint8_t *in, uint8_t *out,
                     const Layout &outLayout, uint32_t count, uint32_t inDistance) {
    constexpr uint32_t kChunk = 1024;
    std::array<uint8_t, kChunk> grey;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kChunk, count - done);
        cmsDoTransform(transform, in + std::size_t(done) * inDistance, grey.data(), n);
        uint8_t *pixel = out + std::size_t(done) * outLayout.distance;
        for (uint32_t i = 0; i < n; ++i, pixel += outLayout.distance) {
            // Equal channels make the order irrelevant, so reversed layouts need no case of their
            // own. A fourth byte is not written here.
            pixel[0] = pixel[1] = pixel[2] = grey[i];
        }
        done += n;
    }
}

// Four-byte pixels keep their fourth byte: the caller's X byte passes through the match
// unchanged (lcms2 leaves an extra channel of its output alone).
void CopyFourthBytes(const uint8_t *in, uint8_t *out, uint32_t count) {
    for (std::size_t i = 0; i < count; ++i) out[4 * i + 3] = in[4 * i + 3];
}

}  // namespace

// No global state is set up; everything lives in the handles, so they do not depend on this call
// or on VMXTerminate.
ZV_EXPORT_C vmxErr VMXInitialize(const vmxInitInfo *) {
    return kVmxNoErr;
}

ZV_EXPORT_C vmxErr VMXTerminate() {
    return kVmxNoErr;
}

// The name the engine appends comes without a separator, so the folder ends in one.
ZV_EXPORT_C vmxErr VMXGetSysProfilePath(char *buffer, uint32_t size) {
    static constexpr char kFolder[] = "/usr/share/color/icc/";
    // sizeof counts the terminating null, so the buffer needs at least 22 bytes; a smaller one is
    // left unwritten.
    if (buffer == nullptr || size < sizeof kFolder) return kVmxParamErr;
    std::memcpy(buffer, kFolder, sizeof kFolder);
    return kVmxNoErr;
}

// Both profiles are copied, so the caller may release their memory after the call. The unnamed
// parameters have no effect.
ZV_EXPORT_C vmxErr VMXCreateColorMatchingXform(const vmxProfileDescriptor *source,
                                               const vmxProfileDescriptor *destination, void *,
                                               vmxXformHdl *xform, void *, uint32_t, uint32_t,
                                               uint32_t intent) {
    if (xform == nullptr) return kVmxParamErr;
    const std::span<const uint8_t> in = ProfileBytes(source);
    const std::span<const uint8_t> out = ProfileBytes(destination);
    if (in.empty() || out.empty()) return kVmxProfileErr;
    try {
        return StoreXform(NewXform({in.begin(), in.end()}, {out.begin(), out.end()}, intent),
                          xform);
    } catch (const std::bad_alloc &) {
        // Allocation failure becomes an error code here, since an exception must not cross the C
        // interface.
        return kVmxMemErr;
    }
}

ZV_EXPORT_C vmxErr VMXOpenProfile(const vmxProfileDescriptor *descriptor, vmxProfileHdl *profile,
                                  uint32_t) {
    if (profile == nullptr) return kVmxParamErr;
    try {
        std::unique_ptr<Profile> opened = MakeProfile(descriptor);
        if (!opened) return kVmxProfileErr;
        *profile = opened.release();
        return kVmxNoErr;
    } catch (const std::bad_alloc &) {
        return kVmxMemErr;
    }
}

ZV_EXPORT_C vmxErr VMXCloseProfile(vmxProfileHdl profile) {
    if (profile == nullptr) return kVmxParamErr;
    // The cast restores the type that VMXOpenProfile released, so that the destructor runs.
    // Transforms made from this profile stay valid, as they hold their own copies.
    delete static_cast<Profile *>(profile);
    return kVmxNoErr;
}

ZV_EXPORT_C vmxErr VMXCreateColorMatchingXformFromProfileHandles(vmxProfileHdl source,
                                                                 vmxProfileHdl destination, void *,
                                                                 vmxXformHdl *xform, void *,
                                                                 uint32_t, uint32_t,
                                                                 uint32_t intent) {
    if (source == nullptr || destination == nullptr || xform == nullptr) return kVmxParamErr;
    try {
        return StoreXform(NewXform(static_cast<Profile *>(source)->bytes,
                                   static_cast<Profile *>(destination)->bytes, intent),
                          xform);
    } catch (const std::bad_alloc &) {
        return kVmxMemErr;
    }
}

ZV_EXPORT_C vmxErr VMXDisposeXform(vmxXformHdl xform) {
    if (xform == nullptr) return kVmxParamErr;
    // Also frees every cached layout transform and closes both profiles.
    delete static_cast<Xform *>(xform);
    return kVmxNoErr;
}

ZV_EXPORT_C vmxErr VMXMatchColors(vmxXformHdl xform, const vmxColor16 *in, vmxColor16 *out,
                                  uint32_t count) {
    if (xform == nullptr || in == nullptr || out == nullptr) return kVmxParamErr;
    auto &x = *static_cast<Xform *>(xform);
    for (uint32_t i = 0; i < count; ++i) {
        // The input is copied out before the output is written, so both arrays may be the same.
        const uint16_t rgb[3] = {in[i].rgb16.red, in[i].rgb16.green, in[i].rgb16.blue};
        uint16_t result[3] = {};
        cmsDoTransform(x.colours.get(), rgb, result, 1);
        // A grey transform fills only the first value; the other two would otherwise stay 0.
        if (x.greyDestination) result[1] = result[2] = result[0];
        out[i].rgb16 = {result[0], result[1], result[2]};
    }
    return kVmxNoErr;
}

// Pixels are handled as one unbroken run of numPixels, with no allowance for padding between rows.
// Both pixmaps must hold the same number, but their channel order and distance may differ.
ZV_EXPORT_C vmxErr VMXMatchPixmap(vmxXformHdl xform, const vmxPixmap *source,
                                  vmxPixmap *destination, void *, uint32_t) {
    if (xform == nullptr || source == nullptr || destination == nullptr) return kVmxParamErr;
    Layout in, out;
    if (!LayoutOf(*source, in) || !LayoutOf(*destination, out)) return kVmxParamErr;
    if (source->numPixels != destination->numPixels) return kVmxParamErr;
    auto &x = *static_cast<Xform *>(xform);
    try {
        cmsHTRANSFORM transform = LayoutTransformFor(x, in, out);
        if (transform == nullptr) return kVmxProfileErr;
        if (x.greyDestination) {
            MatchGreyPixels(transform, FirstByte(*source, in), FirstByte(*destination, out), out,
                            source->numPixels, in.distance);
        } else {
            cmsDoTransform(transform, FirstByte(*source, in), FirstByte(*destination, out),
                           source->numPixels);
        }
        // With only one four-byte side there is nothing to carry over: a three-byte source leaves
        // the destination's fourth bytes as they were.
        if (in.distance == 4 && out.distance == 4)
            CopyFourthBytes(FirstByte(*source, in), FirstByte(*destination, out),
                            source->numPixels);
        return kVmxNoErr;
    } catch (const std::bad_alloc &) {
        return kVmxMemErr;
    }
}

// Plug-ins, private illuminants, predicted measurements, black-point and adaptation settings
// have no counterpart in lcms2; they are accepted and change nothing.
ZV_EXPORT_C vmxErr VMXOverridePlugIns(vmxProfileHdl, const char *, const char *, const char *,
                                      const char *, const char *) {
    return kVmxNoErr;
}
ZV_EXPORT_C vmxErr VMXSetPrivateIlluminantInfo(vmxProfileHdl, float, float, float, uint32_t,
                                               int32_t) {
    return kVmxNoErr;
}
ZV_EXPORT_C vmxErr VMXSetPrivateIlluminantInfoWithColorTemp(vmxProfileHdl, uint32_t, float,
                                                            uint32_t, int32_t) {
    return kVmxNoErr;
}
ZV_EXPORT_C vmxErr VMXActivatePredictedMeasurements(vmxProfileHdl) {
    return kVmxNoErr;
}
// Neither handle is looked at, so success is returned even for null, and transforms made
// afterwards come out the same as without the call.
ZV_EXPORT_C vmxErr VMXAdjustBlackPoint(vmxProfileHdl, vmxProfileHdl) {
    return kVmxNoErr;
}
ZV_EXPORT_C vmxErr VMXActivatePartialAdaptedViewingConditions(vmxProfileHdl, vmxProfileHdl,
                                                              uint32_t, void *, void *) {
    return kVmxNoErr;
}
