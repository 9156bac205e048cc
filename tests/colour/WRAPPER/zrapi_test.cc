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
#include "tests/support/heap_probe.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Exercises the colour engine through function pointers looked up in the loaded library, so
// exported names and signatures are tested along with behaviour. One shared table of pointers
// serves every test, and the fixture stops a test before its body if the library or an entry point
// is missing. Start calls return untyped records that are cast by calibration version, inspected
// and handed to the matching end call. The release test builds calibration records on the heap and
// asks a heap probe which blocks survived.
constexpr const char *kPrinter = "Zorvan LBP-C510";

// The pointer types come from the header through decltype, which does not evaluate its operand, so
// naming these functions creates no link-time dependency on the engine.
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
        // The chain stops at the first name that fails to bind, leaving the later pointers null.
        // They may be called only when ok is true.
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

// The library is opened on the first call and stays shared by the tests of this process.
Api &TheApi() {
    static Api api;
    return api;
}

class ColourApi : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so null pointers are never called.
    void SetUp() override { ASSERT_TRUE(TheApi().ok) << base::Library::LastError(); }
    Api &api = TheApi();
    // Must stay declared before folder, which is initialised from its path.
    TempDir dir{"zvzrapi"};
    std::string folder = dir.path();
};

TEST_F(ColourApi, NoMatchLineCopiesOrGreysAndRefusesOtherOrders) {
    std::vector<uint8_t> src = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    // 0xEE is a value no expected output contains, so a byte that still holds it was not written.
    std::vector<uint8_t> dst(9, 0xEE);
    EXPECT_EQ(api.noMatch(nullptr, src.data(), dst.data(), 3, 0, 0), 1);
    EXPECT_EQ(dst, src);

    std::fill(dst.begin(), dst.end(), 0xEE);
    // With order 3 each three-byte pixel becomes one grey byte: three pixels fill dst[0] to
    // dst[2], and dst[3] must keep its filler.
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
    // The cast only supplies a non-null first argument; the null parameter alone has to cause the
    // refusal.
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

    // Expected outcome per version: the coverage found in the record and whether additional
    // parameters are attached.
    struct Case {
        short version;
        uint32_t coverage;
        bool extra;
    };
    TONERSAVEPARAM save{1, 2};
    CMS_ADDITIONALPARAM extra{};
    extra.lpParam[1] = &save;
    // Only the version 4 case passes this. Its first member is null, so that case brings
    // additional parameters but no calibration tables, and coverage is still expected to be 100.
    ZRCalib4Plus plus{nullptr, &extra};
    for (const Case c :
         {Case{2, 100, false}, Case{3, 100, false}, Case{4, 100, true}, Case{7, 0, false}}) {
        char name[64];
        // The name is copied afresh on each pass because the start takes a writable buffer and may
        // shorten it.
        std::strcpy(name, kPrinter);
        void *calib = c.version == 4 ? &plus : nullptr;
        void *obj = api.ctInit2(name, 0x20, 0, 9, 0x20, 0x21, 0x22, c.version, calib, nullptr,
                                0x6000, folder.data());
        ASSERT_NE(obj, nullptr) << c.version;
        // The returned pointer carries no type, so the version must pick the cast: up to 2 it is
        // CTPARAMEX, above that CTPARAMEX2. The unknown version 7 also yields the larger record,
        // with zero coverage.
        if (c.version <= 2) {
            auto *rec = static_cast<CTPARAMEX *>(obj);
            EXPECT_EQ(rec->ucp.mode, 0x20);
            EXPECT_EQ(rec->ucp.calib3.dwCoverage_K, c.coverage);
            // The three dither arguments differ (0x20, 0x21, 0x22), so a value stored in the wrong
            // slot would show.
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
    // The cut is made in the caller's own buffer, which now ends where the asterisk stood.
    EXPECT_STREQ(name, kPrinter);
    if (ct != nullptr) api.ctEnd(ct);

    // The earlier start shortened the buffer, so the full name is written again.
    std::snprintf(name, sizeof name, "%s*ZVCMCorrectGray", kPrinter);
    ZRObjCmsParam obj{0, 0, 1, 0};
    void *cms =
        api.cmsInit2(name, 1, 600, &obj, &obj, &obj, nullptr, 0x6000, folder.data(), 0, nullptr);
    // This start leaves the mark in place.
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

// Heap blocks for calibration records, remembered so the test can ask which are still allocated.
struct CalibBlocks {
    std::vector<void *> blocks;
    template <typename T = char>
    T *New(std::size_t size = sizeof(T)) {
        // Zeroed memory makes each member a test does not set a null pointer. The C allocator
        // matches the std::free that ends the release test.
        void *block = std::calloc(1, size);
        // Allocation order is kept, so a record and its tables form one contiguous range of
        // indices.
        blocks.push_back(block);
        return static_cast<T *>(block);
    }
    // Each of the fourteen tables of a version-2 or version-3 record.
    template <typename Rec>
    void FillFourteen(Rec *r) {
        for (void **table : {&r->pDhalf_Y_Current, &r->pDhalf_M_Current, &r->pDhalf_C_Current,
                             &r->pDhalf_K_Current, &r->pVELTRAlite_Y, &r->pVELTRAlite_M,
                             &r->pVELTRAlite_C, &r->pVELTRAlite_K, &r->pDhalf_Y_SoftCalib,
                             &r->pDhalf_M_SoftCalib, &r->pDhalf_C_SoftCalib, &r->pDhalf_K_SoftCalib,
                             &r->pCalibTable_SoftCalib_0, &r->pCalibTable_SoftCalib_1})
            *table = New(16);
    }
};

TEST_F(ColourApi, FreeCalibReleasesWhatEachVersionOwns) {
    if (!kHeapProbe) GTEST_SKIP() << "needs the address sanitizer to see what was freed";
    struct Case {
        short version;
        void *record;
        std::vector<void *> freed;  // every block the call must release
        std::vector<void *> kept;   // blocks that stay the caller's
    };
    CalibBlocks heap;
    std::vector<Case> cases;

    // Versions 0 and 1 free their tables (null members skipped) but leave the record.
    auto *v0 = heap.New<ZRCalib>();
    v0->pY = heap.New(8);
    v0->pK = heap.New(8);
    cases.push_back({0, v0, {v0->pY, v0->pK}, {v0}});
    auto *v1 = heap.New<ZRCalib2>();
    for (char **table : {&v1->pDhalf_Y_SoftCalib, &v1->pDhalf_M_SoftCalib, &v1->pDhalf_C_SoftCalib,
                         &v1->pDhalf_K_SoftCalib, &v1->pCalibTable_SoftCalib, &v1->pDhalf_Y_Current,
                         &v1->pDhalf_M_Current, &v1->pDhalf_C_Current, &v1->pDhalf_K_Current})
        *table = heap.New(8);
    cases.push_back({1, v1, {}, {v1}});
    // Thirteen blocks exist by now: three for version 0, the version 1 record at index 3 and its
    // nine tables. The loop therefore takes indices 4 to 12 and leaves out the record, which is
    // kept.
    for (std::size_t i = heap.blocks.size() - 9; i < heap.blocks.size(); ++i)
        cases.back().freed.push_back(heap.blocks[i]);

    // Version 2 frees its fourteen tables and the record.
    std::size_t first = heap.blocks.size();
    auto *v2 = heap.New<ZRCalib3>();
    heap.FillFourteen(v2);
    // The range is copied at once, so it holds exactly the record and its fourteen tables, and
    // later growth of the list does not affect it.
    cases.push_back({2, v2, {heap.blocks.begin() + first, heap.blocks.end()}, {}});

    // Version 3 also frees the user calibration rows' tables, the row array and the block.
    first = heap.blocks.size();
    auto *v3 = heap.New<ZRCalib4>();
    heap.FillFourteen(v3);
    v3->pUserCalibInfo = heap.New<USERCALIBINFO>();
    v3->pUserCalibInfo->dwCalibrationTableNum = 3;
    v3->pUserCalibInfo->lpUserCalibTable = heap.New<USERCALIBTBL>(3 * sizeof(USERCALIBTBL));
    // Only the middle of three rows has a table; the null ones around it must be skipped without
    // ending the walk.
    v3->pUserCalibInfo->lpUserCalibTable[1].lpCalibrationTable = heap.New(16);
    cases.push_back({3, v3, {heap.blocks.begin() + first, heap.blocks.end()}, {}});

    // Version 4 frees its version-3 record, the additional parameters and itself.
    first = heap.blocks.size();
    auto *v4 = heap.New<ZRCalib4Plus>();
    v4->pZRCalib4 = heap.New<ZRCalib4>();
    v4->pZRCalib4->pCalibTable_SoftCalib_1 = heap.New(32);
    v4->pAddtionalParam = heap.New<CMS_ADDITIONALPARAM>();
    // Slots 1 and 4 are filled with null slots between them, so the release cannot stop at the
    // first gap.
    v4->pAddtionalParam->lpParam[1] = heap.New(8);
    v4->pAddtionalParam->lpParam[4] = heap.New(8);
    cases.push_back({4, v4, {heap.blocks.begin() + first, heap.blocks.end()}, {}});

    // Other versions release nothing.
    auto *other = heap.New<ZRCalib>();
    other->pY = heap.New(8);
    cases.push_back({9, other, {}, {other, other->pY}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Checking that the blocks are allocated beforehand ties their later absence to the call
        // itself.
        for (void *block : c.freed) ASSERT_TRUE(HeapHolds(block));
        api.freeCalib(c.version, c.record);
        for (void *block : c.freed) EXPECT_FALSE(HeapHolds(block));
        for (void *block : c.kept) EXPECT_TRUE(HeapHolds(block));
    }
    // A null record must be tolerated; the check is simply that the call returns.
    api.freeCalib(4, nullptr);
    // What remains is what the engine left to the caller; the probe keeps blocks already released
    // from being freed twice.
    for (void *block : heap.blocks)
        if (HeapHolds(block)) std::free(block);
}

}  // namespace
}  // namespace zv::test
