// The installed colour engine library matching a line: it finds the colour-matching stand-in and
// the colour-data module beside it by bare name (its run path is its own folder) and matches as
// lcms2 does on the same profiles. Runs inside the sandbox.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/library.h"
#include "colour/QEMVX/cms_records.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Opens the installed engine library at run time, binds three of its entry points by name and
// drives them through one complete job. A generated data file and zeroed settings go into the
// prepare call, the returned object matches 500 random RGB pixels, and lcms2 converts the same
// pixels through the same two profiles for a byte-by-byte comparison. The object has to be
// finished while the engine is still open, and its printer ID has to be read before that.
const std::string kLibs = "/usr/lib/Zorvan/CUPS_QLMR/Libs";
const std::string kProfiles = ZV_BINARY_DIR "/profiles";

using PrepareFn = void *(*)(CMMDEVMODE *, CMSDATA *, const wchar_t *, const wchar_t *, LUTID *,
                            const char *, uint16_t, XJFILES *, char *);
using LineFn = uint16_t (*)(void *, uint8_t *, uint8_t *, int, int, int);
using FinishFn = uint16_t (*)(void *);

TEST(ColourEngineLibrary, MatchesThroughTheStandInFoundBesideIt) {
    base::Library engine = base::Library::Open((kLibs + "/libzrepcmqlm.so").c_str());
    ASSERT_TRUE(engine) << base::Library::LastError();
    PrepareFn prepare = nullptr;
    LineFn line = nullptr;
    FinishFn finish = nullptr;
    // Bind takes the function type from the variable, so the aliases above must agree with the
    // engine's real signatures; nothing checks that at run time.
    ASSERT_TRUE(engine.Bind("PrepareCMExExt", prepare));
    ASSERT_TRUE(engine.Bind("ExecuteCMLine", line));
    ASSERT_TRUE(engine.Bind("FinishCMExt", finish));

    TempDir data("zvcmsdeliv");
    // The 4 is the matching level, which makes the engine build a version 2 object, as asserted
    // after the prepare call.
    const Bytes file = KindFile(CmdfFamily::kColourMatching, "Zorvan LBP-C510", 4,
                                {{0x04000000, {CmdfFamily::kColourMatching, 1, {}, {0, 2}, {}}},
                                 {0x7F000000, {CmdfFamily::kColourMatching, 1, {}, {0}, {}}}});
    writeFile(data.file("ZvKD_01A.DAT"), std::string(file.begin(), file.end()));
    CMMDEVMODE device{};
    device.dmColor = 2;
    CMSDATA settings{};
    settings.wVersion = 512;
    for (CMOBJECTPARAMS &o : settings.OBJECT) {
        o.tnl.ColorCorrectionMode = 1;
        // Copies the eight characters without a terminator; the zeroed settings supply it.
        std::memcpy(o.tnl.SourceFname, "sRGB.icc", 8);
    }
    const std::wstring folder(kProfiles.begin(), kProfiles.end());
    std::string dataDir = data.path();
    void *object = prepare(&device, &settings, folder.c_str(), folder.c_str(), nullptr,
                           "Zorvan LBP-C510", 0xD000, nullptr, dataDir.data());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<DRASK_OBJ *>(object)->dwXJObjVer, kDraskVersion2) << "level 4 module";

    // A fixed seed gives the same pixels in every run, so a failure can be repeated.
    std::mt19937 random(9);
    std::vector<uint8_t> rgb(3 * 500), out(rgb.size()), want(rgb.size());
    for (uint8_t &v : rgb) v = uint8_t(random());
    ASSERT_EQ(line(object, rgb.data(), out.data(), 500, 1, 0), 1);
    // The printer ID decides which printer profile the engine used, so the reference has to follow
    // it.
    const bool c121 = static_cast<DRASK_OBJ *>(object)->cmmdev.dwPrinterID == 200;
    cmsHPROFILE in = cmsOpenProfileFromFile((kProfiles + "/sRGB.icc").c_str(), "r");
    cmsHPROFILE to =
        cmsOpenProfileFromFile((kProfiles + (c121 ? "/ZVC121A.icc" : "/ZVL110A.icc")).c_str(), "r");
    // Perceptual is the intent that matches a MatchingOption left at 0.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(t, rgb.data(), want.data(), 500);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(to);
    EXPECT_EQ(out, want);
    EXPECT_TRUE(base::Library::IsLoaded("libTintrelCqlm.so"));
    EXPECT_EQ(finish(object), 1);
}

}  // namespace
}  // namespace zv::test
