// The order in which FinishCMExt ends an object and unloads the colour module, seen from the fake
// module's event log: a level-5 object is ended (its Release runs) before the module goes;
// objects of versions 1 and 2 give their work back and unload the module before their own end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colour/QEMVX/cms_obj.h"
#include "tests/colour/fakes/cms_fake_log.h"

namespace {

constexpr uint16_t kFakePdl = 0x7000;  // the module "libzvfwcm.so"

struct Job {
    CMMDEVMODE device{};
    CMSDATA settings{};
    std::wstring folder;
    std::string data = "/nonexistent";
    Job() {
        const std::string profiles = ZV_BINARY_DIR "/profiles";
        folder.assign(profiles.begin(), profiles.end());
        device.dmColor = 2;
        settings.wVersion = 512;
        for (CMOBJECTPARAMS &o : settings.OBJECT) std::memcpy(o.tnl.SourceFname, "sRGB.icc", 8);
    }
};

TEST(CmsUnload, Level5EndsTheObjectBeforeTheModule) {
    CmsFake_SetLevel(5);
    CmsFake_Clear();
    Job job;
    TRUTHCMS truth{1, 0};
    CMS_ADDITIONALPARAM additional{};
    additional.lpParam[1] = &truth;
    void *object =
        PrepareCMExExt2(&job.device, &job.settings, job.folder.c_str(), job.folder.c_str(), nullptr,
                        "Fake", kFakePdl, nullptr, job.data.data(), &additional);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<DRASK_OBJ *>(object)->dwXJObjVer, kDraskVersionTruth);
    EXPECT_EQ(CmsFake_Loaded(), 1);
    EXPECT_EQ(std::string(CmsFake_Events()), "load CMSL5_Setup Setup CMSL5_FreeCMDF ");
    CmsFake_Clear();
    EXPECT_EQ(FinishCMExt(object), 1);
    EXPECT_EQ(std::string(CmsFake_Events()), "CMSL5_Release unload ");
    EXPECT_EQ(CmsFake_Loaded(), 0);
}

TEST(CmsUnload, Versions1And2ReleaseTheirWorkThenUnloadTheModule) {
    for (int32_t level : {3, 4}) {
        CmsFake_SetLevel(level);
        CmsFake_Clear();
        Job job;
        void *object =
            PrepareCMExExt(&job.device, &job.settings, job.folder.c_str(), job.folder.c_str(),
                           nullptr, "Fake", kFakePdl, nullptr, job.data.data());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(CmsFake_Loaded(), 1) << level;
        CmsFake_Clear();
        EXPECT_EQ(FinishCMExt(object), 1);
        EXPECT_EQ(std::string(CmsFake_Events()), "Release unload ") << level;
        EXPECT_EQ(CmsFake_Loaded(), 0) << level;
    }
}

}  // namespace
