// The installed colour engine's halftone object with the installed colour-data module, inside the
// sandbox: the module is loaded by bare name from the Libs folder, its level-3 dither description
// from a builder-made data file screens the lines, and the end unloads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/htobj.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

const std::string kLibs = "/usr/lib/Zorvan/CUPS_QLMR/Libs";
constexpr const char *kPrinter = "Zorvan LBP-C510";

struct Engine {
    base::Library library;
    decltype(&HT_startExExt) startExExt = nullptr;
    decltype(&HT_startEx) startEx = nullptr;
    decltype(&HT_endExExt) endExExt = nullptr;
    decltype(&HT_FuncInit) funcInit = nullptr;
    decltype(&HT_1RasterEx) raster = nullptr;
    decltype(&HT_SetMatrixEx) setMatrix = nullptr;
    bool Open() {
        library = base::Library::Open((kLibs + "/libzrepcmqlm.so").c_str());
        return library && library.Bind("HT_startExExt", startExExt) &&
               library.Bind("HT_startEx", startEx) && library.Bind("HT_endExExt", endExExt) &&
               library.Bind("HT_FuncInit", funcInit) && library.Bind("HT_1RasterEx", raster) &&
               library.Bind("HT_SetMatrixEx", setMatrix);
    }
    // Lines 0 to 7 of a ramp, screened through kind 1 of the object.
    std::vector<uint8_t> Screen(void *obj) const {
        constexpr int kPixels = 64;
        funcInit(obj, 0, 0, kPixels, 0, nullptr);
        std::vector<uint8_t> out;
        for (int v = 0; v < 8; ++v) {
            std::vector<uint8_t> src(kPixels), dst(kPixels / 4, 0);
            for (int x = 0; x < kPixels; ++x) src[x] = uint8_t(x * 4 + v);
            raster(obj, src.data(), dst.data(), 0, v, 1);
            out.insert(out.end(), dst.begin(), dst.end());
        }
        return out;
    }
};

bool ModuleLoaded() {
    void *handle = dlopen("libzvlumocmr.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

TEST(HtObjectDeliverable, TakesALevelThreeMatrixFromTheRealModuleAndUnloadsIt) {
    Engine engine;
    ASSERT_TRUE(engine.Open()) << base::Library::LastError();
    ASSERT_FALSE(ModuleLoaded());

    // A 2-bit 4 x 4 matrix, three ascending thresholds per cell, for dither 0x80 of family 3.
    Bytes matrix;
    for (int cell = 0; cell < 16; ++cell) {
        const int base = (cell * 37) % 200;
        matrix.insert(matrix.end(), {uint8_t(base), uint8_t(base + 20), uint8_t(base + 40)});
    }
    TempDir dir("zvhtobj");
    const Bytes file = HtFile(kPrinter, 3, {HtDither(0x01030202, 3, 2, 0, {1, 4, 4}, 8, matrix)});
    writeFile(dir.file("ZvKD_01A.DAT"), std::string(file.begin(), file.end()));

    UCparm ucp{};
    ucp.dither = 0x80;
    ucp.ditherEx[0] = ucp.ditherEx[1] = ucp.ditherEx[2] = 0x80;
    ucp.iPaperSize = 9;
    ucp.iOrientation = 1;
    std::string folder = dir.path();
    void *fromModule = engine.startExExt(&ucp, kPrinter, 0xD000, folder.data());
    ASSERT_NE(fromModule, nullptr);
    EXPECT_TRUE(ModuleLoaded());
    const std::vector<uint8_t> screened = engine.Screen(fromModule);

    DITHERV3 byHand{3, 1, 4, 4, 2, 0, 8, matrix.data()};
    void *installed = engine.startEx(&ucp);
    ASSERT_NE(installed, nullptr);
    ASSERT_EQ(engine.setMatrix(installed, &byHand, 1), 1);
    EXPECT_EQ(screened, engine.Screen(installed));
    void *defaults = engine.startEx(&ucp);
    EXPECT_NE(screened, engine.Screen(defaults));

    engine.endExExt(fromModule);
    EXPECT_FALSE(ModuleLoaded());
    engine.endExExt(installed);
    engine.endExExt(defaults);
}

}  // namespace
}  // namespace zv::test
