// Speed of the matching engine's fixed conversions and of the colour-matching stand-in on one
// line of A4 width at 600 dpi (4961 pixels), in pixels per second. The stand-in is compared with
// lcms2's cmsDoTransform alone on a transform of the same profiles and formats.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/QEMVX/cms_obj.h"
#include "colour/portability/wcl.h"
#include "colour/QEMVX/vmx_api.h"

extern "C" {
// Times colour conversion of one 4961-pixel line along several routes: per-pixel conversions, line
// converters driven by a hand-filled object, the VMX calls, and a full object made from profile
// files. A bare lcms2 transform over the same two profiles serves as the yardstick for the
// matching routes. The profiles are built in memory once and shared by the benchmarks that need
// them. Each benchmark does its setup before the timed loop and reports pixels as items, so the
// rates compare directly.
vmxErr VMXCreateColorMatchingXform(const vmxProfileDescriptor *, const vmxProfileDescriptor *,
                                   void *, vmxXformHdl *, void *, uint32_t, uint32_t, uint32_t);
vmxErr VMXDisposeXform(vmxXformHdl);
vmxErr VMXMatchPixmap(vmxXformHdl, const vmxPixmap *, vmxPixmap *, void *, uint32_t);
}

namespace {

// A4 is 210 mm wide: 210 / 25.4 x 600 = 4960.6, rounded up to 4961.
constexpr int kPixels = 4961;

std::vector<uint8_t> RandomLine() {
    // The fixed seed gives the same 14883 bytes (3 x 4961) at each call, so the benchmarks that
    // use this line see equal input and runs can be compared.
    std::mt19937 random(5);
    std::vector<uint8_t> line(3 * kPixels);
    for (uint8_t &v : line) v = uint8_t(random());
    return line;
}

void BM_CmsLutType1(benchmark::State &state) {
    std::mt19937 random(6);
    std::vector<uint32_t> lut(kLutNodes);
    for (uint32_t &node : lut) node = random();
    std::vector<uint8_t> line = RandomLine();
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i) {
            uint8_t *p = &line[3 * i];
            // The call gets pointers into the line and no separate output, so whatever it writes
            // there is the input of the next iteration.
            cms_Lut_Type1(lut.data(), &p[0], &p[1], &p[2]);
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CmsLutType1);

void BM_KwtSrgbToKwtRgb(benchmark::State &state) {
    std::vector<uint8_t> line = RandomLine();
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i) {
            uint8_t *p = &line[3 * i];
            KWTconv_sRGBtoKWTRGB(&p[0], &p[1], &p[2]);
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_KwtSrgbToKwtRgb);

// Serialises a profile and closes it, so the caller must not use the handle afterwards. The first
// save, with a null buffer, only asks for the size; the second fills a buffer of that size.
std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The printer profile of the tests' profile maker: other primaries, D50 white, gamma 1.8.
std::vector<uint8_t> PrinterProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 5000);
    const cmsCIExyYTRIPLE primaries = {{0.62, 0.33, 1.0}, {0.30, 0.58, 1.0}, {0.155, 0.09, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.8);
    // One curve serves all three channels, so it is freed once, and only after the profile has
    // been built and saved.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    std::vector<uint8_t> bytes = ProfileBytes(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Built on the first call and kept until the program ends. Descriptors and profile handles can
// therefore point into these bytes without keeping a copy.
const std::vector<uint8_t> &Srgb() {
    static const std::vector<uint8_t> bytes = ProfileBytes(cmsCreate_sRGBProfile());
    return bytes;
}
const std::vector<uint8_t> &Printer() {
    static const std::vector<uint8_t> bytes = PrinterProfile();
    return bytes;
}

void BM_Lcms2DoTransformAlone(benchmark::State &state) {
    cmsHPROFILE in = cmsOpenProfileFromMem(Srgb().data(), Srgb().size());
    cmsHPROFILE out = cmsOpenProfileFromMem(Printer().data(), Printer().size());
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const std::vector<uint8_t> line = RandomLine();
    std::vector<uint8_t> result(line.size());
    for (auto _ : state) {
        // The length is in pixels, not bytes: 4961 here for a buffer of 14883 bytes. Source and
        // result are separate, so each iteration converts the same colours.
        cmsDoTransform(transform, line.data(), result.data(), kPixels);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}
BENCHMARK(BM_Lcms2DoTransformAlone);

// Stores the address and length of the bytes, not a copy, so the vector must outlive each use of
// the descriptor. The callers pass the static profiles.
vmxProfileDescriptor Describe(const std::vector<uint8_t> &bytes) {
    vmxProfileDescriptor d{};
    d.version = kVmxDescriptorVersion;
    d.type = kVmxProfileInMemory;
    d.data.memory = {bytes.data(), bytes.size()};
    return d;
}

void BM_VmxMatchPixmap(benchmark::State &state) {
    const vmxProfileDescriptor s = Describe(Srgb()), d = Describe(Printer());
    vmxXformHdl xform = nullptr;
    // Creating the transform stays outside the timed loop, so only the matching is measured. On
    // failure the benchmark ends before the handle is used.
    if (VMXCreateColorMatchingXform(&s, &d, nullptr, &xform, nullptr, 0, 2, 1) != kVmxNoErr) {
        state.SkipWithError("no transform");
        return;
    }
    std::vector<uint8_t> line = RandomLine();
    std::vector<uint8_t> result(line.size());
    vmxPixmap in{}, out{};
    in.version = out.version = 1;
    in.numComps = out.numComps = 3;
    in.numPixels = out.numPixels = kPixels;
    in.pixelDist = out.pixelDist = 3;
    // Describes packed RGB as three interleaved components: each base address is shifted by c and
    // the step between pixels is 3. Component c of pixel i is thus at byte 3 * i + c; the green of
    // pixel 10 is byte 31.
    for (int c = 0; c < 3; ++c) {
        in.bits[c] = out.bits[c] = 8;
        in.baseAddr[c] = line.data() + c;
        out.baseAddr[c] = result.data() + c;
    }
    for (auto _ : state) {
        VMXMatchPixmap(xform, &in, &out, nullptr, 0);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    VMXDisposeXform(xform);
}
BENCHMARK(BM_VmxMatchPixmap);

// Device RGB through a table with the colour cache: a line of one repeated colour and a line of
// random colours (nearly every pixel a miss).
void BM_ConvDeviceRgbLine(benchmark::State &state) {
    std::mt19937 random(8);
    std::vector<uint32_t> lut(kLutNodes);
    for (uint32_t &node : lut) node = random();
    // Lives across iterations and is not cleared between them, so entries left by one pass over
    // the line are there for the next.
    std::vector<CMSCOLORCACHE> cache(kColorCacheEntries);
    DRASK_OBJ object{};
    // The object gets raw pointers to the table and the cache; both vectors must stay alive and
    // keep their size while it is in use.
    object.obj[0].u.G.lpLut = reinterpret_cast<uint8_t *>(lut.data());
    object.obj[0].u.G.lpdt_ColorCache = cache.data();
    std::vector<uint8_t> line = RandomLine();
    // Argument 0 overwrites the random bytes with one colour; with argument 1 the line stays
    // random.
    if (state.range(0) == 0) {
        for (int i = 0; i < kPixels; ++i)
            line[3 * i] = 40, line[3 * i + 1] = 120, line[3 * i + 2] = 220;
    }
    std::vector<uint8_t> result(line.size());
    for (auto _ : state) {
        CmsConv_1R_3ch_sRGBtodRGB(&object, line.data(), result.data(), kPixels, 0, 0);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ConvDeviceRgbLine)->Arg(0)->Arg(1)->ArgName("random");

void BM_ConvGreyLine(benchmark::State &state) {
    DRASK_OBJ object{};
    const std::vector<uint8_t> line = RandomLine();
    // One byte per pixel, a third of the source's size, since the converter gives a single grey
    // channel.
    std::vector<uint8_t> result(kPixels);
    for (auto _ : state) {
        CmsConv_1R_1ch_sRGBtoGray(&object, const_cast<uint8_t *>(line.data()), result.data(),
                                  kPixels, 0, 3);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ConvGreyLine);

// A version-1 object over in-memory profile files: the matching path of a whole line against
// cmsDoTransform alone on the same transform, and the gamma path.
class LineObject {
public:
    // Writes both profiles to the folder before PrepareCM is called with its path. The mode is set
    // in each entry of OBJECT, so the choice of path does not depend on which entry a line is
    // converted with. The object stays null if PrepareCM returns null, and callers must test
    // get().
    explicit LineObject(char mode) {
        for (const auto &[name, bytes] :
             {std::pair{"sRGB.icc", &Srgb()}, {"ZVL110A.icc", &Printer()}}) {
            FILE *f = std::fopen((folder_ + "/" + name).c_str(), "wb");
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
        CMMDEVMODE device{};
        device.dmColor = 2;
        CMSDATA settings{};
        settings.wVersion = 512;
        for (CMOBJECTPARAMS &o : settings.OBJECT) {
            o.tnl.ColorCorrectionMode = mode;
            o.tnl.GammaLevel = 3;
            // Copies the 8 characters without a terminator; the rest of the field is already zero
            // from the initialisation of settings.
            std::memcpy(o.tnl.SourceFname, "sRGB.icc", 8);
        }
        // Widening character by character is enough because the path is plain ASCII.
        const std::wstring wide(folder_.begin(), folder_.end());
        object_ = PrepareCM(&device, &settings, wide.c_str(), wide.c_str(), nullptr, 0);
    }
    // The object is finished first, then the files go, and the folder last, because rmdir removes
    // only an empty directory.
    ~LineObject() {
        if (object_ != nullptr) FinishCM(object_);
        std::remove((folder_ + "/sRGB.icc").c_str());
        std::remove((folder_ + "/ZVL110A.icc").c_str());
        rmdir(folder_.c_str());
    }
    DRASK_OBJ *get() const { return object_; }

private:
    // Runs as a member initialiser, so the folder exists before the constructor's body writes into
    // it. mkdtemp replaces the X characters in place, hence the writable array.
    std::string folder_ = [] {
        char pattern[] = "/tmp/zvbenchcms.XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    DRASK_OBJ *object_ = nullptr;
};

void BM_ExecuteCMLine(benchmark::State &state) {
    // Made before the loop, so writing files and preparing the object are not timed. Its
    // destructor also cleans up the folder on the early return below.
    LineObject object(char(state.range(0)));
    if (object.get() == nullptr) {
        state.SkipWithError("no object (is libTintrelCqlm.so on the library path?)");
        return;
    }
    std::vector<uint8_t> line = RandomLine();
    std::vector<uint8_t> result(line.size());
    for (auto _ : state) {
        ExecuteCMLine(object.get(), line.data(), result.data(), kPixels, 1, 0);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
// Argument 1 selects the matching path, 0 the gamma path.
BENCHMARK(BM_ExecuteCMLine)->Arg(1)->Arg(0)->ArgName("matching");

}  // namespace
