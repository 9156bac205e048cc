// Colour-table objects taking their parameters from a scripted colour module: every level of both
// record versions, the copies of levels 1 to 5, the tables and clips of levels 6 to 10, the
// sub-object and edge records, the level-8 loan of CALIB4, and every failure of the binding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctlut.h"
#include "colour/CMLIB32/ctobj.h"
#include "colour/CMLIB32/ctparam.h"
#include "colour/CMLIB32/prn_id.h"
#include "tests/colour/fakes/ct_fake_module.h"
#include "tests/support/heap_probe.h"

namespace {

// Ends an object through CT_endExExt when its smart pointer goes out of scope. Taking void * lets
// one deleter serve both record versions, and unique_ptr does not call it for a null pointer, so a
// failed start needs no special case.
struct ObjectEnd {
    void operator()(void *obj) const { CT_endExExt(obj); }
};
using Object1 = std::unique_ptr<CTPARAMEX, ObjectEnd>;
using Object2 = std::unique_ptr<CTPARAMEX2, ObjectEnd>;

constexpr const char *kPrinter = "Fake Printer";
// The path need not exist, because the tests get their level, tables and entry points from the
// scripted module.
char g_folder[] = "/nonexistent/zvqxcm";

// A start record of either version with full coverage.
template <class Start>
Start StartOf(int16_t mode) {
    // Value initialisation zeroes every other member, so CALIB4 of a version 2 record starts out
    // lending nothing. In the modes used below, bit 0x01 selects colour and bit 0x80 selects high
    // quality.
    Start u{};
    u.mode = mode;
    u.calib3.dwCoverage_Y = u.calib3.dwCoverage_M = u.calib3.dwCoverage_C = 100;
    u.calib3.dwCoverage_K = 100;
    return u;
}
// Pointers to the two template instances, so that tests can call them like plain functions without
// spelling out the record type.
constexpr auto Start1 = StartOf<UCparm>;
constexpr auto Start2 = StartOf<UCparmEx>;

// The script must be in place before the start call, since the start itself queries the module for
// its level and parameters.
Object1 Run1(const CtFakeScript &script, int16_t mode = 0x01, uint16_t pdl = kCtFakePdlID) {
    CtFake_Script(&script);
    UCparm u = Start1(mode);
    return Object1(CT_startExExt(&u, kPrinter, pdl, g_folder));
}

// Takes the start record by value, so a test can fill in CALIB4 first and reuse the same record
// for a second run without seeing changes made to it by the first.
Object2 Run2(const CtFakeScript &script, UCparmEx u, uint16_t pdl = kCtFakePdlID) {
    CtFake_Script(&script);
    return Object2(CT_startExExt2(&u, kPrinter, pdl, g_folder));
}

std::string Log() {
    return CtFake_Log();
}

// The object converts as a new object does: by complement, through its identity tables.
template <class Rec>
void ExpectDefaults(Rec *obj) {
    // An ID of 9999 marks a slot that no module has given a table kind. A loader that stopped
    // halfway would show up here as a changed ID or a leftover sub-object list.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(obj->dwColorTrasferID[k], 9999u);
        EXPECT_EQ(obj->lpCtSubObjInfo, nullptr);
    }
    // Black comes out in the top byte alone instead of as three full toners. The next input has
    // bytes 00, FF and FF, whose complements are FF, 00 and 00, which gives 0x00FF0000. The two
    // calls use object types 1 and 2, so different slots are exercised.
    EXPECT_EQ(CT_1colorEx(obj, 0x000000, 0, 1), 0xFF000000u);
    EXPECT_EQ(CT_1colorEx(obj, 0x00FFFF, 0, 2), 0x00FF0000u);
}

TEST(ColourTableParameters, AVersionOneRecordTakesNothingFromLevelsNineAndTen) {
    for (int32_t level : {9, 10}) {
        CtFakeScript s;
        s.level = level;
        // The script offers real IDs and tables, so the defaults checked below can only hold if
        // the loader declined them. The log confirms it: after the entry point lookup there is no
        // Setup call, hence no work record to release either.
        s.transferID[0] = s.transferID[1] = s.transferID[2] = 2;
        s.giveLuts = true;
        Object1 obj = Run1(s);
        ASSERT_TRUE(obj);
        EXPECT_EQ(Log(), "GetLevelInfo 2\nGetEntryPoint " + std::to_string(level) + "\n");
        EXPECT_EQ(obj->pfnCT_1Color[0], &ct1C_SIMPLE);
        ExpectDefaults(obj.get());
    }
}

TEST(ColourTableParameters, LevelTwoCopiesTheTablesAndReleasesTheModuleWorkAtOnce) {
    CtFakeScript s;
    s.level = 2;
    s.transferID[0] = s.transferID[1] = s.transferID[2] = 1;
    s.grayTransferID = 3;
    s.giveLuts = true;
    Object1 obj = Run1(s);
    ASSERT_TRUE(obj);
    // Release directly follows the getter, so whatever the object still needs from the module must
    // have been copied by then. This is why the table checks below run on an object whose module
    // work is already gone.
    EXPECT_EQ(Log(), "GetLevelInfo 2\nGetEntryPoint 2\nSetup\nGetParameterL2\nRelease\n");
    EXPECT_EQ(CtFake_LiveWork(), 0);
    // The release pointer is cleared along with the early release; if it stayed set, the object's
    // end could release the same work a second time.
    EXPECT_EQ(obj->lpfnRelease, nullptr);
    EXPECT_EQ(obj->dwGrayTrasferID, 3u);
    EXPECT_EQ(obj->pfnGT_1Color, &gt1C_NTSC_PCL);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(obj->FlagAllocated[k].bAllocatedLut1);
        EXPECT_TRUE(obj->FlagAllocated[k].bAllocatedLut2);
        EXPECT_EQ(obj->pfnCT_1Color[k], &ct1C_LUT_Type1);
        // The module filled its tables with byte i = 7 i + n, n counting its tables from 1.
        const auto *one = static_cast<const uint8_t *>(obj->lutparam[k].lpLut1);
        const auto *two = static_cast<const uint8_t *>(obj->lutparam[k].lpLut2);
        // Checking the last byte proves that the copy has its full length. Slot k holds the
        // module's tables 2k + 1 and 2k + 2: for k = 1 the first table ends in 16383 * 7 + 3,
        // which is 252 as a byte, and the second in 255 * 7 + 4, which is 253.
        EXPECT_EQ(one[16383], uint8_t(16383 * 7 + 2 * k + 1));
        EXPECT_EQ(two[255], uint8_t(255 * 7 + 2 * k + 2));
    }
    const size_t before = zv::test::HeapBytesInUse();
    EXPECT_EQ(ct_ReleaseMemory(obj.get()), 1);
    // Three slots each own a 16384-byte and a 256-byte table, so 49920 bytes must come back. The
    // comparison runs only where the heap probe can measure.
    if (zv::test::kHeapProbe) EXPECT_EQ(before - zv::test::HeapBytesInUse(), 3u * (16384 + 256));
    // Freed once: the object's end must not free them again.
    for (auto &flags : obj->FlagAllocated) flags = {};
    EXPECT_EQ(ct_ReleaseMemory(nullptr), 1);
}

TEST(ColourTableParameters, CopySizesFollowTheTransferID) {
    // Row number is the transfer ID, and the columns are the byte sizes of the first and second
    // table. IDs 0 and 6 have no copy size, so their tables must be left as they are.
    const size_t sizes[7][2] = {{0, 0},           {16384, 256},   {16384, 16384}, {32768, 32768},
                                {262144, 262144}, {16384, 16384}, {0, 0}};
    for (uint32_t id = 0; id < 7; ++id) {
        SCOPED_TRACE(id);
        UCparm u = Start1(0x01);
        Object1 obj(CT_startEx(&u));
        // Exact-size tables: a copy one byte too long reads outside them.
        std::vector<uint8_t> one(sizes[id][0] ? sizes[id][0] : 16),
            two(sizes[id][1] ? sizes[id][1] : 16);
        for (size_t i = 0; i < one.size(); ++i) one[i] = uint8_t(i * 3);
        for (size_t i = 0; i < two.size(); ++i) two[i] = uint8_t(i * 5);
        std::vector<uint8_t> gamma(256, 9);
        obj->dwColorTrasferID[1] = id;
        obj->lutparam[1].lpLut1 = one.data();
        obj->lutparam[1].lpLut2 = two.data();
        // The gamma sits in slot 2 while the tables sit in slot 1, which shows that the gamma is
        // copied for every ID, including those whose tables are not, and regardless of its own
        // slot's tables.
        obj->monoTonerSaveGamma[2].lpMonoTonerSaveGamma = gamma.data();
        EXPECT_EQ(ct_EfficientMemory(obj.get()), 1);
        EXPECT_TRUE(obj->FlagAllocated[2].bAllocatedMonoTonerSaveGamma);
        EXPECT_NE(obj->monoTonerSaveGamma[2].lpMonoTonerSaveGamma, gamma.data());
        if (sizes[id][0]) {
            ASSERT_NE(obj->lutparam[1].lpLut1, one.data());
            EXPECT_EQ(std::memcmp(obj->lutparam[1].lpLut1, one.data(), one.size()), 0);
            EXPECT_EQ(std::memcmp(obj->lutparam[1].lpLut2, two.data(), two.size()), 0);
        } else {
            EXPECT_EQ(obj->lutparam[1].lpLut1, one.data());
            EXPECT_FALSE(obj->FlagAllocated[1].bAllocatedLut1);
            // The slot still points into the local vectors, which are destroyed before obj because
            // they were declared after it. Clearing it keeps the object's end from seeing dangling
            // pointers.
            obj->lutparam[1] = {};
        }
    }
}

TEST(ColourTableParameters, LevelSixSuppliesTheCalibrationTablesOfColourRecords) {
    CtFakeScript s;
    s.level = 6;
    {
        Object1 colour = Run1(s, 0x01);
        // Taken as a copy, so the values belong to this run even if the module's record is written
        // again later.
        const CtFakeSeen seen = *CtFake_Seen();
        EXPECT_TRUE(seen.calTables);
        EXPECT_EQ(seen.calEntry4080, 1020);
        EXPECT_TRUE(seen.addDmaxTables);
        for (auto &kind : colour->lpdt_CalOutputTABLE3)
            for (uint16_t *table : kind) {
                ASSERT_NE(table, nullptr);
                // The 16-bit tables divide by four and round halves up: 1 gives 0, 2 gives 1, and
                // the entry at 4080 that the module saw is 1020.
                EXPECT_EQ(table[1], 0);
                EXPECT_EQ(table[2], 1);
            }
        for (auto &kind : colour->lpwAddDmaxTable)
            for (uint16_t *table : kind) EXPECT_NE(table, nullptr);
        EXPECT_EQ(Log(),
                  "GetLevelInfo 2\nGetEntryPoint 6\nSetup\nGetParameterL6\nGetSubObjectCount\n"
                  "FreeCMDF\n");
        // The work record lives with the object.
        EXPECT_EQ(CtFake_LiveWork(), 1);
    }
    // Leaving the block ended the object, and that is what released the work record. At level 6
    // the release waits until then, unlike at level 2, because the object goes on using the
    // module's data.
    EXPECT_EQ(CtFake_LiveWork(), 0);
    {
        // High quality: the start made the 16-bit tables; the loader adds only the Dmax tables.
        UCparm u = Start1(0x81);
        Object1 plain(CT_startEx(&u));
        Object1 hq = Run1(s, 0x81);
        EXPECT_TRUE(CtFake_Seen()->addDmaxTables);
        EXPECT_EQ(CtFake_Seen()->calEntry4080, 1020);
    }
    {
        // A monochrome object is given neither set of tables, even though the module answers with
        // the same level.
        Object1 mono = Run1(s, 0x00);
        EXPECT_FALSE(CtFake_Seen()->calTables);
        EXPECT_FALSE(CtFake_Seen()->addDmaxTables);
    }
}

TEST(ColourTableParameters, CoveragesGiveTheTonerClips) {
    CtFakeScript s;
    s.level = 7;
    CtFake_Script(&s);
    UCparm u = Start1(0x01);
    u.calib3.dwCoverage_Y = 100;
    u.calib3.dwCoverage_M = 50;
    u.calib3.dwCoverage_C = 33;
    u.calib3.dwCoverage_K = 0;
    Object1 obj(CT_startExExt(&u, kPrinter, kCtFakePdlID, g_folder));
    // A clip is the coverage percentage of 4080 with the fraction dropped: 50 gives 2040, and 33
    // gives 1346.4, stored as 1346. Zero coverage gives a clip of 0, not a default.
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipY, 4080);
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipM, 2040);
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipC, 1346);
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipK, 0);
}

TEST(ColourTableParameters, SubObjectRulesFillTheirSlots) {
    CtFakeScript s;
    s.level = 6;
    s.transferID[2] = 2;
    s.giveLuts = true;
    s.subObjectCount = 2;
    // Entry 1 stays unset, so the module has rows only for its first and third queries. The loader
    // asks for all three whatever the count says and packs the answers together, which puts 0x8201
    // in the second row of the list.
    s.subObjects[0] = {true, {0x8101, 0, 0, 1, 2, 3, 4}};
    s.subObjects[2] = {true, {0x8201, 1, 2, 5, 6, 7, 8}};
    Object1 obj = Run1(s);
    ASSERT_NE(obj->lpCtSubObjInfo, nullptr);
    ASSERT_NE(obj->lpNext, nullptr);
    const CTSUBOBJINFO &info = *obj->lpCtSubObjInfo;
    EXPECT_EQ(info.wSubObjectCount, 2);
    EXPECT_EQ(info.SubObjData[0].dwSubObjectType, 0x8101u);
    EXPECT_EQ(info.SubObjData[1].dwSubObjectType, 0x8201u);
    EXPECT_EQ(info.SubObjData[1].dwThreshold2400, 8u);
    const CTPARAMEX &next = *obj->lpNext;
    EXPECT_EQ(next.dwColorTrasferID[1], 2u);
    // The sub-object record borrows: its tables and work record are the same pointers as the main
    // object's, taken from main slot 2 into its own slot 1. Only the main object may free them.
    EXPECT_EQ(next.lutparam[1].lpLut1, obj->lutparam[2].lpLut1);
    EXPECT_EQ(next.lpdt_CalOutputTABLE3[1][3], obj->lpdt_CalOutputTABLE3[2][3]);
    EXPECT_EQ(next.lpCMIwork, obj->lpCMIwork);
    EXPECT_EQ(next.ucp.mode, obj->ucp.mode);
    // Slot 1 runs the kernels of kind 2; slot 0 (initialize type 0) was given none.
    EXPECT_EQ(next.pfnCT_1Color[1], &ct1C_LUT_Type2);
    EXPECT_EQ(next.pfnCT_1Color[0], nullptr);
    EXPECT_EQ(CT_1colorEx(obj.get(), 0x123456, 0, 0x8201),
              ct1C_LUT_Type2(obj->lpNext, 0x123456, 0, 1));
    // A type that is listed but has no kernel answers 0xFFFFFFFF and does not fall back to the
    // main object's conversion.
    EXPECT_EQ(CT_1colorEx(obj.get(), 0x123456, 0, 0x8101), 0xFFFFFFFFu);
    EXPECT_NE(Log().find("GetSubObjectData 1\nGetSubObjectData 2\nGetSubObjectData 3\n"),
              std::string::npos);

    // A module answering more rows than its count, or a count above three: the list holds at
    // most three rows and nothing is written past it.
    for (int32_t count : {1, 7}) {
        CtFakeScript many = s;
        many.subObjectCount = count;
        many.subObjects[1] = {true, {0x8303, 1, 1, 0, 0, 0, 0}};
        Object1 more = Run1(many);
        ASSERT_NE(more->lpCtSubObjInfo, nullptr);
        EXPECT_EQ(more->lpCtSubObjInfo->wSubObjectCount, std::min(count, 3));
        EXPECT_EQ(more->lpCtSubObjInfo->SubObjData[0].dwSubObjectType, 0x8101u);
    }
}

TEST(ColourTableParameters, LevelEightLendsCalib4AndGivesBackWhatTheModuleChanged) {
    CtFakeScript s;
    s.level = 8;
    // These are the values the module writes into the calibration record it is handed, which makes
    // it possible to tell afterwards which of the two records received its changes.
    s.fvalueAfter = 0;
    s.coverageAfter = 77;
    UCparmEx u = Start2(0x01);
    u.calib3.dwCoverage_Y = 100;
    u.calib3.chFvalue_Y = 3;
    u.calib4.dwCoverage_Y = 50;
    u.calib4.dwCoverage_M = 100;
    u.calib4.chFvalue_Y = 5;
    int marker = 0;
    u.calib4.lpCalibTable_SoftCalib_1 = &marker;
    USERCALIBINFO none{};
    u.calib4.lpUserCalibInfo = &none;
    Object2 obj = Run2(s, u);
    // During the module call CALIB3 holds the contents of CALIB4, so the module sees 50 and the
    // clip is 50 * 4080 / 100 = 2040. Afterwards CALIB3 has its own 100 and 3 again, while the
    // module's 0 and 77 have moved to CALIB4. The two pointers in CALIB4 must survive the
    // exchange.
    EXPECT_EQ(CtFake_Seen()->coverageY, 50u);
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipY, 2040);
    EXPECT_EQ(obj->ucp.calib3.dwCoverage_Y, 100u);
    EXPECT_EQ(obj->ucp.calib3.chFvalue_Y, 3);
    EXPECT_EQ(obj->ucp.calib3.dwCoverage_M, 100u);
    EXPECT_EQ(obj->ucp.calib4.chFvalue_Y, 0);
    EXPECT_EQ(obj->ucp.calib4.dwCoverage_M, 77u);
    EXPECT_EQ(obj->ucp.calib4.lpCalibTable_SoftCalib_1, &marker);
    EXPECT_EQ(obj->ucp.calib4.lpUserCalibInfo, &none);

    // An all-zero CALIB4 lends nothing.
    UCparmEx z = Start2(0x01);
    z.calib3.dwCoverage_Y = 25;
    Object2 plain = Run2(s, z);
    // With nothing lent, the module works on CALIB3 itself: it sees 25, the clip is 1020, and its
    // change to 77 stays in CALIB3.
    EXPECT_EQ(CtFake_Seen()->coverageY, 25u);
    EXPECT_EQ(plain->TonerClipInfo.wTonerClipY, 1020);
    EXPECT_EQ(plain->ucp.calib3.dwCoverage_M, 77u);
}

TEST(ColourTableParameters, LevelTenBuildsTheEdgeRecordAndChoosesItsKernels) {
    CtFakeScript s;
    s.level = 10;
    s.transferID[0] = s.transferID[1] = s.transferID[2] = 10;
    s.giveLuts = true;
    s.giveCurves = true;
    s.edgeFlag = 1;
    // The edge gets a different ID from the main record's 10, so each kernel check below tells
    // which record the kernel was chosen from.
    s.edgeTransferID = 2;
    s.subObjectCount = 1;
    s.subObjects[0] = {true, {0x8201, 1, 0, 0, 0, 0, 0}};
    UCparmEx u = Start2(0x01);
    u.calib4.dwCoverage_Y = 100;
    {
        Object2 obj = Run2(s, u);
        ASSERT_TRUE(obj);
        EXPECT_TRUE(CtFake_Seen()->torParam);
        ASSERT_NE(obj->ctParamMain.lpTORParam, nullptr);
        EXPECT_EQ(obj->pfnCT_1Color[0], &ct1C_LUT_Type10);
        CTPARAMEX2 *edge = obj->lpEdge;
        ASSERT_NE(edge, nullptr);
        // The edge record has its own Setup call and thus its own work record, which is why two
        // are live below and both must be gone after the object's end.
        EXPECT_NE(edge->lpCMIwork, obj->lpCMIwork);
        EXPECT_EQ(edge->dwColorTrasferID[1], 2u);
        EXPECT_EQ(edge->pfnCT_1Color[1], &ct1C_LUT_Type2_2);
        EXPECT_NE(edge->lpCtSubObjInfo, obj->lpCtSubObjInfo);
        EXPECT_NE(edge->lpNext, obj->lpNext);
        ASSERT_NE(edge->lpNext, nullptr);
        // The only row is 0x8201, yet its kernel is in slot 1, just as when it was the second row:
        // the slot follows the type, not the position. The edge's sub-object record uses the
        // edge's kind 2 while the main one uses kind 10.
        EXPECT_EQ(edge->lpNext->pfnCT_1Color[1], &ct1C_LUT_Type2_2);
        EXPECT_EQ(obj->lpNext->pfnCT_1Color[1], &ct1C_LUT_Type10);
        EXPECT_EQ(CtFake_LiveWork(), 2);
        const std::string log = Log();
        EXPECT_NE(log.find("GetParameterL10\nGetSubObjectCount\nGetSubObjectData 1\n"
                           "GetSubObjectData 2\nGetSubObjectData 3\nGetEdgeFlag\nSetup\n"
                           "GetEdgeParameterL10\nGetSubObjectCount\n"),
                  std::string::npos)
            << log;
        // The edge bit converts through the edge record's kernels.
        EXPECT_EQ(CT_1colorEx(obj.get(), 0x204060, 0, 0x11),
                  ct1C_LUT_Type2_2(edge, 0x204060, 0, 1));
    }
    EXPECT_EQ(CtFake_LiveWork(), 0);
    // An edge whose sub-object step makes nothing keeps no borrowed pair.
    s.subObjectCount = 0;
    Object2 bare = Run2(s, u);
    ASSERT_NE(bare->lpEdge, nullptr);
    EXPECT_EQ(bare->lpEdge->lpCtSubObjInfo, nullptr);
    EXPECT_EQ(bare->lpEdge->lpNext, nullptr);
}

TEST(ColourTableParameters, EveryFailureOfTheBindingLeavesTheDefaults) {
    struct Row {
        const char *what;
        CtFakeScript script;
        uint16_t pdl;
        const char *printer;
        // The loader answers 0 when it has no printer name or cannot get a module, and 1 once a
        // module was loaded, even if that module then supplies nothing. An answer of 1 therefore
        // does not mean that parameters were taken.
        int32_t loaderAnswer;
    };
    CtFakeScript level0;
    level0.level = 0;
    CtFakeScript noTable;
    noTable.tableAtLevel = false;
    CtFakeScript level11;
    level11.level = 11;
    CtFakeScript base;
    base.transferID[0] = base.transferID[1] = base.transferID[2] = 2;
    base.giveLuts = true;
    const Row rows[] = {
        {"no name", base, kCtFakePdlID, kTablePrinterName, 0},
        {"no module", base, 0xC000, kPrinter, 0},
        {"no entry point", base, kCtFakeNoEntryPdlID, kPrinter, 1},
        {"level 0", level0, kCtFakePdlID, kPrinter, 1},
        {"no table", noTable, kCtFakePdlID, kPrinter, 1},
        {"level 11", level11, kCtFakePdlID, kPrinter, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        CtFake_Script(&row.script);
        UCparm u1 = Start1(0x01);
        // The object is started without a module and the loader is then called directly, because
        // the combined start call would hide the loader's answer.
        Object1 v1(CT_startEx(&u1));
        EXPECT_EQ(ct_GetParamFromInfoFile(v1.get(), row.printer, row.pdl), row.loaderAnswer);
        ExpectDefaults(v1.get());
        UCparmEx u2 = Start2(0x01);
        Object2 v2(CT_startEx2(&u2));
        EXPECT_EQ(ct_GetParamFromInfoFile2(v2.get(), row.printer, row.pdl), row.loaderAnswer);
        ExpectDefaults(v2.get());
        EXPECT_EQ(CtFake_LiveWork(), 0);
    }
    // A level without its getter: levels 1 to 5 copy nothing and keep the work to the end.
    for (int32_t level : {1, 3, 5, 6, 10}) {
        SCOPED_TRACE(level);
        CtFakeScript noGetter = base;
        noGetter.level = level;
        noGetter.getterSlot = false;
        {
            Object2 v2 = Run2(noGetter, Start2(0x01));
            ExpectDefaults(v2.get());
            // Setup has already stored a work record when the getter turns out to be absent, so
            // the object must keep both the work and its release pointer until its end.
            EXPECT_EQ(CtFake_LiveWork(), 1);
            EXPECT_EQ(v2->lpfnRelease != nullptr, true);
        }
        EXPECT_EQ(CtFake_LiveWork(), 0);
    }
    // Level 1 without a work record answers at once and keeps no release.
    CtFakeScript noWork = base;
    noWork.level = 1;
    noWork.setupStoresWork = false;
    Object1 v1 = Run1(noWork);
    EXPECT_EQ(v1->lpfnRelease, nullptr);
    EXPECT_EQ(Log(), "GetLevelInfo 2\nGetEntryPoint 1\nSetup\n");
}

TEST(ColourTableParameters, TablesNotCopiedAtLowLevelsAreNotKeptPastTheModulesRelease) {
    CtFakeScript s;
    s.level = 3;
    s.transferID[0] = 6;  // no copy for ID 6: its tables go with the module's work record
    s.transferID[1] = 3;
    s.giveLuts = true;
    Object1 obj = Run1(s);
    EXPECT_EQ(CtFake_LiveWork(), 0);
    EXPECT_EQ(obj->lutparam[0].lpLut1, nullptr);
    // With its tables dropped, slot 0 falls back to the simple kernel, while slot 1 keeps its
    // copied tables and the kernel of kind 3. A table kernel left in slot 0 would read memory the
    // module has released.
    EXPECT_EQ(obj->pfnCT_1Color[0], &ct1C_SIMPLE);
    EXPECT_EQ(obj->pfnCT_1Color[1], &ct1C_LUT_Type3);
    EXPECT_NE(CT_1colorEx(obj.get(), 0x102030, 0, 0), 0xFFFFFFFFu);
}

TEST(ColourTableParameters, LevelFiveCopiesTheTonerSaveGammas) {
    CtFakeScript s;
    s.level = 5;
    s.giveMonoGamma = true;
    Object1 obj = Run1(s, 0x00);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(obj->monoTonerSaveGamma[k].lpMonoTonerSaveGamma, nullptr);
        EXPECT_TRUE(obj->FlagAllocated[k].bAllocatedMonoTonerSaveGamma);
        // No colour tables are given here, so the gammas are the module's tables 1 to 3, and entry
        // 1 of table k + 1 is 7 + k + 1, for example 10 for k = 2.
        EXPECT_EQ(obj->monoTonerSaveGamma[k].lpMonoTonerSaveGamma[1], uint8_t(7 + k + 1));
    }
    EXPECT_EQ(CtFake_LiveWork(), 0);
}

TEST(ColourTableParameters, ThousandCyclesAtEveryLevelRunClean) {
    for (int32_t level = 1; level <= 10; ++level) {
        SCOPED_TRACE(level);
        CtFakeScript s;
        s.level = level;
        // Up to level 5 the ID is one whose tables are copied; above that it is 10, whose tables
        // stay with the module's work.
        s.transferID[0] = level <= 5 ? 3 : 10;
        s.transferID[2] = 2;
        s.giveLuts = true;
        s.giveMonoGamma = true;
        s.giveCurves = true;
        s.subObjectCount = 3;
        s.subObjects[0] = {true, {0x8101, 1, 2, 1, 2, 3, 4}};
        s.subObjects[2] = {true, {0x8201, 1, 0, 1, 2, 3, 4}};
        s.edgeFlag = 1;
        s.edgeTransferID = 2;
        for (int i = 0; i < 1000; ++i) {
            // The two low bits of i run through all four combinations of monochrome or colour with
            // normal or high quality.
            const int16_t mode = int16_t((i & 1) | (i & 2 ? 0x80 : 0));
            // Version 1 records take nothing from levels 9 and 10, so only version 2 objects are
            // cycled there.
            if (level <= 8) {
                Object1 v1 = Run1(s, mode);
                ASSERT_TRUE(v1);
            }
            ASSERT_EQ(CtFake_LiveWork(), 0);
            UCparmEx u = Start2(mode);
            Object2 v2 = Run2(s, u);
            ASSERT_TRUE(v2);
            uint8_t src[6] = {1, 2, 3, 4, 5, 6}, dst[16];
            // Type 0x8211 is sub-object type 0x8201 with the edge bit set, which sends the
            // conversion through the most deeply nested record when an edge exists.
            CT_1RasterEx(v2.get(), src, dst, 0, 2, 0, 0, 0, 0x8211);
            // The object must end before the count is read, since from level 6 on its work is
            // released only at that point.
            v2.reset();
            ASSERT_EQ(CtFake_LiveWork(), 0);
        }
    }
}

TEST(ColourTableParameters, RecordsConvertBetweenVersions) {
    UCparm u = Start1(0x81);
    u.ditherEx[2] = 7;
    u.calib3.dwCoverage_K = 42;
    Object1 v1(CT_startEx(&u));
    v1->dwColorTrasferID[1] = 4;
    v1->TonerClipInfo.wTonerClipC = 99;
    // A plain unique_ptr without ObjectEnd: the converted records share v1's table pointers, so
    // they may only be deleted as memory. Ending them through CT_endExExt as well would free v1's
    // tables more than once.
    auto v2 = std::make_unique<CTPARAMEX2>();
    v2->lpEdge = reinterpret_cast<CTPARAMEX2 *>(v2.get());
    EXPECT_EQ(ConvertCtparamExToCtparamEx2(v1.get(), v2.get()), 1);
    EXPECT_EQ(v2->ctparamexVersion, 0x1000000u);
    EXPECT_EQ(v2->ucp.ditherEx[2], 7);
    EXPECT_EQ(v2->ucp.calib3.dwCoverage_K, 42u);
    EXPECT_EQ(v2->dwColorTrasferID[1], 4u);
    EXPECT_EQ(v2->TonerClipInfo.wTonerClipC, 99);
    EXPECT_EQ(v2->lpdt_CalOutputTABLE3[2][3], v1->lpdt_CalOutputTABLE3[2][3]);
    // The kernels of the two versions take different record types, so their pointers can only be
    // compared after a cast.
    EXPECT_EQ(reinterpret_cast<void *>(v2->pfnCT_1ColorHQ[0]),
              reinterpret_cast<void *>(v1->pfnCT_1ColorHQ[0]));
    EXPECT_EQ(v2->lpEdge, v2.get());  // members only version 2 has stay as they were
    auto back = std::make_unique<CTPARAMEX>();
    EXPECT_EQ(ConvertCtparamEx2ToCtparamEx(v2.get(), back.get()), 1);
    EXPECT_EQ(back->dwColorTrasferID[1], 4u);
    // The value has passed through both conversions; this table maps 4080 to 255, a division by
    // 16.
    EXPECT_EQ(back->dt_CalOutputTABLE2[1][2][4080], 255);
    // A null source or a null destination is refused with 0, in either direction.
    EXPECT_EQ(ConvertCtparamExToCtparamEx2(nullptr, v2.get()), 0);
    EXPECT_EQ(ConvertCtparamEx2ToCtparamEx(v2.get(), nullptr), 0);
}

}  // namespace
