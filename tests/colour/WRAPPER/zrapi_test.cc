// The colour API as a client sees it: the engine library loaded by path, its entry points bound
// by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/ct_records.h"
#include "colour/WRAPPER/zrapi.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

constexpr const char *kPrinter = "Zorvan LBP-C510";

struct Api {
    base::Library library;
    decltype(&zrcmsInitialize) cmsInit = nullptr;
    decltype(&zrcmsInitialize2) cmsInit2 = nullptr;
    decltype(&zrcmsTerminate) cmsEnd = nullptr;
    decltype(&zrcmsNoMatchLine) noMatch = nullptr;
    decltype(&zrctInitialize) ctInit = nullptr;
    decltype(&zrctInitialize2) ctInit2 = nullptr;
    decltype(&zrctTerminate) ctEnd = nullptr;
    decltype(&zrctFreeCalib) freeCalib = nullptr;
    decltype(&zrctGrayToKLine) grayToK = nullptr;
    decltype(&zrhtInitialize) htInit = nullptr;
    decltype(&zrhtTerminate) htEnd = nullptr;
    decltype(&zrhtConvertLine) htLine = nullptr;
    decltype(&zrkeCheckParameter) keCheck = nullptr;
    decltype(&zrkeExecuteLine) keLine = nullptr;
    decltype(&zrkeTerminate) keEnd = nullptr;

    Api() {
        library = base::Library::Open(ZV_COLOUR_ENGINE);
        ok = library && library.Bind("zrcmsInitialize", cmsInit) &&
             library.Bind("zrcmsInitialize2", cmsInit2) && library.Bind("zrcmsTerminate", cmsEnd) &&
             library.Bind("zrcmsNoMatchLine", noMatch) && library.Bind("zrctInitialize", ctInit) &&
             library.Bind("zrctInitialize2", ctInit2) && library.Bind("zrctTerminate", ctEnd) &&
             library.Bind("zrctFreeCalib", freeCalib) && library.Bind("zrctGrayToKLine", grayToK) &&
             library.Bind("zrhtInitialize", htInit) && library.Bind("zrhtTerminate", htEnd) &&
             library.Bind("zrhtConvertLine", htLine) &&
             library.Bind("zrkeCheckParameter", keCheck) &&
             library.Bind("zrkeExecuteLine", keLine) && library.Bind("zrkeTerminate", keEnd);
    }
    bool ok = false;
};

Api &TheApi() {
    static Api api;
    return api;
}

class ColourApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TheApi().ok) << base::Library::LastError(); }
    Api &api = TheApi();
    TempDir dir{"zvzrapi"};
    std::string folder = dir.path();
};

TEST_F(ColourApi, NoMatchLineCopiesOrGreysAndRefusesOtherOrders) {
    std::vector<uint8_t> src = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    std::vector<uint8_t> dst(9, 0xEE);
    EXPECT_EQ(api.noMatch(nullptr, src.data(), dst.data(), 3, 0, 0), 1);
    EXPECT_EQ(dst, src);

    std::fill(dst.begin(), dst.end(), 0xEE);
    EXPECT_EQ(api.noMatch(nullptr, src.data(), dst.data(), 3, 0, 3), 1);
    EXPECT_EQ(dst[0], 0);
    EXPECT_NEAR(dst[1], 128, 1);
    EXPECT_EQ(dst[2], 255);
    EXPECT_EQ(dst[3], 0xEE);

    for (short order : {1, 2, 4}) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        EXPECT_EQ(api.noMatch(nullptr, src.data(), dst.data(), 3, 0, order), 0);
        EXPECT_EQ(dst, std::vector<uint8_t>(9, 0xEE)) << order;
    }
}

TEST_F(ColourApi, EnhancementCheckRefusesMissingPiecesAndPassesHugeImagesThrough) {
    ZRKECheckParam wide{};
    wide.nPixelWidth = 70000;
    wide.nPixelHeight = 10;
    // The size is judged before the object is looked at, so no engine is called.
    ZRKETable *none = nullptr;
    EXPECT_EQ(api.keCheck(none, &wide), -1);
    EXPECT_EQ(api.keCheck(reinterpret_cast<ZRKEObj *>(&wide), nullptr), -1);
    EXPECT_EQ(api.keLine(nullptr, nullptr), -1);
    EXPECT_EQ(api.keEnd(nullptr), 1);
}

TEST_F(ColourApi, ColourTableStartRecordsFollowTheCalibrationVersion) {
    // nMode 2 is not colour: the first start takes mode 0.
    auto *v0 = static_cast<CTPARAMEX *>(api.ctInit(const_cast<char *>(kPrinter), 2, 0, 9, 7,
                                                   nullptr, nullptr, 0x6000, folder.data()));
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ(v0->ucp.mode, 0);
    EXPECT_EQ(v0->ucp.ditherEx[0], 128);
    api.ctEnd(v0);

    struct Case {
        short version;
        uint32_t coverage;
        bool extra;
    };
    TONERSAVEPARAM save{1, 2};
    CMS_ADDITIONALPARAM extra{};
    extra.lpParam[1] = &save;
    ZRCalib4Plus plus{nullptr, &extra};
    for (const Case c :
         {Case{2, 100, false}, Case{3, 100, false}, Case{4, 100, true}, Case{7, 0, false}}) {
        char name[64];
        std::strcpy(name, kPrinter);
        void *calib = c.version == 4 ? &plus : nullptr;
        void *obj = api.ctInit2(name, 0x20, 0, 9, 0x20, 0x21, 0x22, c.version, calib, nullptr,
                                0x6000, folder.data());
        ASSERT_NE(obj, nullptr) << c.version;
        if (c.version <= 2) {
            auto *rec = static_cast<CTPARAMEX *>(obj);
            EXPECT_EQ(rec->ucp.mode, 0x20);
            EXPECT_EQ(rec->ucp.calib3.dwCoverage_K, c.coverage);
            EXPECT_EQ(rec->ucp.ditherEx[2], 0x22);
        } else {
            auto *rec = static_cast<CTPARAMEX2 *>(obj);
            EXPECT_EQ(rec->ucp.calib3.dwCoverage_Y, c.coverage) << c.version;
            EXPECT_EQ(rec->ucp.calib4.dwCoverage_C, c.coverage) << c.version;
            EXPECT_EQ(rec->ucp.calib4.lpUserCalibInfo, nullptr);
            EXPECT_EQ(rec->ucp.lpAdditionalParam != nullptr, c.extra) << c.version;
        }
        api.ctEnd(obj);
    }
}

TEST_F(ColourApi, CorrectGrayMarkIsCutByTheStartsThatLookForIt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s*ZVCMCorrectGray", kPrinter);
    void *ct =
        api.ctInit2(name, 0, 0, 9, 0x20, 0x20, 0x20, 2, nullptr, nullptr, 0x6000, folder.data());
    EXPECT_STREQ(name, kPrinter);
    if (ct != nullptr) api.ctEnd(ct);

    std::snprintf(name, sizeof name, "%s*ZVCMCorrectGray", kPrinter);
    ZRObjCmsParam obj{0, 0, 1, 0};
    void *cms =
        api.cmsInit2(name, 1, 600, &obj, &obj, &obj, nullptr, 0x6000, folder.data(), 0, nullptr);
    EXPECT_STREQ(name, (std::string(kPrinter) + "*ZVCMCorrectGray").c_str());
    if (cms != nullptr) api.cmsEnd(cms);
}

TEST_F(ColourApi, MatchingStartFailsWhenTheFolderDoesNotFitTheWideFolder) {
    std::string longFolder(1021, 'a');  // 1021 + "/qlm" does not fit 1024 with its terminator
    ZRObjCmsParam obj{1, 0, 1, 99};     // a profile row outside the table names no profile
    char name[64];
    std::strcpy(name, kPrinter);
    EXPECT_EQ(api.cmsInit(name, 1, 600, &obj, &obj, &obj, nullptr, 0x6000, longFolder.data()),
              nullptr);
}

TEST_F(ColourApi, FreeCalibReleasesWhatEachVersionOwns) {
    // Version 0 frees the tables but leaves the record to the caller; the sanitizer reports a
    // double release or a leak.
    auto *v0 = static_cast<ZRCalib *>(std::calloc(1, sizeof(ZRCalib)));
    v0->pY = static_cast<char *>(std::malloc(8));
    v0->pK = static_cast<char *>(std::malloc(8));
    api.freeCalib(0, v0);
    std::free(v0);

    auto *info = static_cast<USERCALIBINFO *>(std::calloc(1, sizeof(USERCALIBINFO)));
    info->dwCalibrationTableNum = 3;
    info->lpUserCalibTable = static_cast<USERCALIBTBL *>(std::calloc(3, sizeof(USERCALIBTBL)));
    info->lpUserCalibTable[1].lpCalibrationTable = std::malloc(16);
    auto *v4 = static_cast<ZRCalib4 *>(std::calloc(1, sizeof(ZRCalib4)));
    v4->pCalibTable_SoftCalib_1 = std::malloc(32);
    v4->pUserCalibInfo = info;
    auto *extra = static_cast<CMS_ADDITIONALPARAM *>(std::calloc(1, sizeof(CMS_ADDITIONALPARAM)));
    extra->lpParam[1] = std::malloc(8);
    auto *plus = static_cast<ZRCalib4Plus *>(std::calloc(1, sizeof(ZRCalib4Plus)));
    plus->pZRCalib4 = v4;
    plus->pAddtionalParam = extra;
    api.freeCalib(4, plus);
    api.freeCalib(3, nullptr);
    api.freeCalib(9, v0 = nullptr);
}

}  // namespace
}  // namespace zv::test
