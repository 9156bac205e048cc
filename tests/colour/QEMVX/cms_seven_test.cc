// A colour-matching library with only the first seven entries, found first by bare name: a
// version-1 object binds and matches with it, a version-2 object is not built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/library.h"
#include "colour/QEMVX/cms_obj.h"

namespace {

TEST(CmsSevenNames, Version1BindsTheFirstSevenVersion2NeedsAllSixteen) {
    const std::string profiles = ZV_BINARY_DIR "/profiles";
    const std::wstring folder(profiles.begin(), profiles.end());
    CMMDEVMODE device{};
    device.dmColor = 2;
    CMSDATA settings{};
    settings.wVersion = 512;
    for (CMOBJECTPARAMS &o : settings.OBJECT) {
        o.tnl.ColorCorrectionMode = 1;
        std::memcpy(o.tnl.SourceFname, "sRGB.icc", 8);
    }
    EXPECT_EQ(PrepareCM2(&device, &settings, folder.c_str(), folder.c_str(), nullptr, 0, nullptr),
              nullptr);
    DRASK_OBJ *object = PrepareCM(&device, &settings, folder.c_str(), folder.c_str(), nullptr, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(zv::base::Library::IsLoaded(ZV_BINARY_DIR "/lib/libTintrelCqlm.so"), false)
        << "the full library was not the one found";
    uint8_t line[6] = {10, 200, 30, 250, 5, 128}, out[6] = {};
    EXPECT_EQ(ExecuteCMLine(object, line, out, 2, 1, 0), 1);
    EXPECT_NE(std::memcmp(line, out, 6), 0) << "matched";
    EXPECT_EQ(FinishCM(object), 1);
}

}  // namespace
