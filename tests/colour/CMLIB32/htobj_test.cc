// The halftone object with the scripted colour module: what each level installs, where sub-object
// and edge records come from, which record and line function an object type reaches, and the
// order of the module calls (from the fake's log).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/CMLIB32/htobj.h"
#include "tests/colour/fakes/ht_fake_module.h"

namespace zv::ht::test {
namespace {

char kFolder[] = "/nonexistent/zvhtobj";

// A 1-bit single-plane description of side n whose thresholds are all `value`.
struct Matrix {
    // The description stores a raw pointer into this vector, so a Matrix must outlive any start or
    // install that reads its description. The tests declare it before the object that uses it.
    std::vector<uint8_t> cells;
    DITHERV6 description{};
    // A cell holds one threshold per output level above zero, that is 2^depth - 1 of them. Side 8
    // at depth 1 gives 64 bytes, and side 4 at depth 2 would give 48. The version is a parameter
    // so that a test can describe a matrix the object refuses.
    Matrix(uint32_t n, uint8_t value, uint32_t version = 1, uint32_t depth = 1)
        : cells(std::size_t(n) * n * ((1u << depth) - 1), value) {
        const DITHERINFO v1{version, 1, n, n, depth, 0, cells.data()};
        // Fills only the leading sizeof(DITHERINFO) bytes and leaves the rest zero from the member
        // initialiser. This needs DITHERV6 to begin with the same fields in the same layout.
        std::memcpy(&description, &v1, sizeof v1);
    }
};

// The last three arguments follow the order of the kinds: 0 text, 1 graphics, 2 image. The text
// value goes into both dither and ditherEx[0], so the two places can't disagree about kind 0.
UCparm Start(int16_t mode, int16_t text, int16_t graphics, int16_t image) {
    UCparm ucp{};
    ucp.mode = mode;
    ucp.dither = text;
    ucp.ditherEx[0] = text;
    ucp.ditherEx[1] = graphics;
    ucp.ditherEx[2] = image;
    ucp.iPaperSize = 9;
    ucp.iOrientation = 1;
    return ucp;
}

// An object started with the fake module under a script, ended when it goes.
class Object {
public:
    Object(const HtFakeScript &script, UCparm ucp) {
        // The script has to be in place before the start, because the start itself already asks
        // the module for its level, matrices and sub-objects.
        HtFake_Script(&script);
        obj_ =
            static_cast<HTparmExNT *>(HT_startExExt(&ucp, "Fake printer", kHtFakePdlID, kFolder));
    }
    // Runs even when the start gave null, which HT_endExExt accepts. Tests that check what the end
    // does put the Object in an inner block and read the log after it.
    ~Object() { HT_endExExt(obj_); }
    // A copy would end the same object twice.
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    HTparmExNT *operator->() const { return obj_; }
    HTparmExNT *get() const { return obj_; }
    // The cast holds only for kinds with a matrix record. Kinds started with diffusion or TBIC
    // have records of type HTparmED or HTparmTBIC, and the tests cast obj->lpHT[k] to those
    // themselves.
    HTparmEx &kind(int k) const { return *static_cast<HTparmEx *>(obj_->lpHT[k]); }

private:
    HTparmExNT *obj_ = nullptr;
};

// Cuts the log at each newline and continues behind it, so "A\nB\n" gives A and B, and an empty
// log gives no lines. The log must end in a newline for the loop to finish.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string log = HtFake_Log();
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find('\n', at);
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Matches at position 0 only, so this is a prefix count: "GetDitherInfo" also counts
// "GetDitherInfoL3" lines, and adding the argument, as in "GetSubObjectData 0x0004", narrows it to
// one call.
int Count(const std::vector<std::string> &lines, const std::string &prefix) {
    int n = 0;
    for (const auto &l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// Screens one monochrome line of `pixels` values of `value` through the object.
std::vector<uint8_t> Line(HTparmExNT *obj, int objType, uint8_t value, int pixels = 16) {
    HT_FuncInit(obj, 0, 0, pixels, 0, nullptr);
    // The source has room for four bytes per pixel. The 0xEE fill marks bytes the screener left
    // alone: 16 pixels at 1 bit write two bytes, and the other fourteen must still be 0xEE.
    std::vector<uint8_t> src(std::size_t(pixels) * 4, value), dst(std::size_t(pixels), 0xEE);
    HT_1RasterEx(obj, src.data(), dst.data(), 0, 0, objType);
    return dst;
}

TEST(HtObject, ModuleAtLevelZeroKeepsTheDefaultsAndStaysLoaded) {
    HtFakeScript script;
    script.level = 0;
    Object obj(script, Start(0, 0, 0, 0));
    ASSERT_NE(obj.get(), nullptr);
    EXPECT_NE(obj->hInfoDLL, nullptr);
    // Comparing the whole log shows that at level 0 nothing is asked after the level, neither
    // entry points nor setup.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"CMI_GetLevelInfo 0x0001"}));
    // Unprepared until the first line function is chosen: then the 16 x 16 default.
    EXPECT_EQ(obj.kind(0).setFlag, 0);
    HT_FuncInit(obj.get(), 0, 0, 32, 0, nullptr);
    EXPECT_EQ(obj->htfuncex[0].lpfnht1R, &ht1R_1bit_16x16);
    EXPECT_EQ(obj.kind(0).info.nMatrixSize, 16);
    EXPECT_EQ(std::memcmp(obj.kind(0).lpMatrix, Dither_Mono_1bit, 256), 0);
    std::vector<uint8_t> full(16, 0xEE);
    full[0] = full[1] = 0xFF;  // 16 pixels above every default threshold
    EXPECT_EQ(Line(obj.get(), 0, 255), full);
}

// Only two GetDitherInfo calls are expected for three kinds, because the image kind is started
// with diffusion and has no matrix to ask for.
TEST(HtObject, LevelTwoInstallsMatricesAndReleasesTheModuleAtOnce) {
    const Matrix m(8, 0);
    HtFakeScript script;
    script.level = 2;
    script.answerDither = true;
    script.dither = m.description;
    Object obj(script, Start(0, 0, 0, HT_DITHER_ED));
    ASSERT_NE(obj.get(), nullptr);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "CMI_GetLevelInfo 0x0001", "CMI_GetEntryPoint 0x0002", "Setup",
                              "GetDitherInfo 0x0000", "GetDitherInfo 0x0000", "Release"}));
    // Release has already run, so the pointer must be null or the end of the object would release
    // the same work again.
    EXPECT_EQ(obj->lpfnRelease, nullptr);
    EXPECT_EQ(HtFake_LiveWork(), 0);
    EXPECT_EQ(obj.kind(1).info.nMatrixSize, 8);
    EXPECT_EQ(obj.kind(1).setFlag, 1);
    HT_FuncInit(obj.get(), 0, 0, 16, 0, nullptr);
    EXPECT_EQ(obj->htfuncex[1].lpfnht1R, &ht1R_1bit_8x8);
    // All thresholds are 0 and the value 1 lies above them, so each of the 16 pixels is set: two
    // bytes of 0xFF, then the untouched fill.
    EXPECT_EQ(Line(obj.get(), 1, 1),
              std::vector<uint8_t>({0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                    0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// Unlike level 2, the module's work stays alive while the object exists: FreeCMDF is the last call
// of the start, and Release comes only from the end. The inner block separates the two moments.
TEST(HtObject, LevelThreeFreesTheDataAtStartAndReleasesAtTheEnd) {
    HtFakeScript script;
    script.level = 3;
    {
        Object obj(script, Start(0, 0, 0, 0));
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "FreeCMDF");
        EXPECT_EQ(Count(lines, "Release"), 0);
        EXPECT_EQ(Count(lines, "GetDitherInfoL3"), 3);
        EXPECT_EQ(HtFake_LiveWork(), 1);
    }
    EXPECT_EQ(LogLines().back(), "Release");
    EXPECT_EQ(HtFake_LiveWork(), 0);
}

TEST(HtObject, SetupWithoutWorkLeavesTheDefaults) {
    HtFakeScript script;
    // Setup leaves no work behind, so the object must not ask for matrices, even though the script
    // has one ready. With nothing to release, the release pointer stays null too.
    script.setupStoresWork = false;
    script.answerDither = true;
    script.dither = Matrix(8, 0).description;
    Object obj(script, Start(0, 0, 0, 0));
    EXPECT_EQ(Count(LogLines(), "GetDitherInfo"), 0);
    EXPECT_EQ(obj->lpfnRelease, nullptr);
    EXPECT_EQ(obj.kind(0).setFlag, 0);
}

// Both answers lead to a prepared record with a 1024-byte table, and the table is asked for once
// either way. Only the contents tell a module table, filled with 0x33, from the built-in default.
TEST(HtObject, TbicTablesComeFromTheModuleOrTheDefault) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        HtFakeScript script;
        script.level = 2;
        script.tbicAnswer = answer;
        script.tbicFill = 0x33;
        Object obj(script, Start(0, HT_DITHER_TBIC, 0, 0));
        const auto &tbic = *static_cast<HTparmTBIC *>(obj->lpHT[0]);
        ASSERT_NE(tbic.lpTBIC_gamma, nullptr);
        EXPECT_EQ(tbic.setFlag, 1);
        if (answer) {
            EXPECT_EQ(std::vector<uint8_t>(tbic.lpTBIC_gamma, tbic.lpTBIC_gamma + 1024),
                      std::vector<uint8_t>(1024, 0x33));
        } else {
            EXPECT_EQ(std::memcmp(tbic.lpTBIC_gamma, TBIC_Convert_Data_Default, 1024), 0);
        }
        EXPECT_EQ(Count(LogLines(), "GetTbicTable 0x2000"), 1);
    }
}

// Of the three kinds only text has a matrix record, so the module is asked for one monochrome
// matrix, and its side 4 replaces the default. The diffusion and TBIC records stay unprepared, and
// this level never calls Setup.
TEST(HtObject, LevelOneInstallsIntoMatrixRecordsOnly) {
    std::vector<uint8_t> cells(4 * 4, 0);
    HtFakeScript script;
    script.level = 1;
    script.answerMono = true;
    script.monoSide = 4;
    script.monoAngle = 0;
    script.monoMatrix = cells.data();
    Object obj(script, Start(0, 0, HT_DITHER_ED, HT_DITHER_TBIC));
    EXPECT_EQ(Count(LogLines(), "GetMonoDitherInfo"), 1);
    EXPECT_EQ(Count(LogLines(), "Setup"), 0);
    EXPECT_EQ(obj.kind(0).info.nMatrixSize, 4);
    EXPECT_EQ(static_cast<HTparmED *>(obj->lpHT[1])->setFlag, 0);
    EXPECT_EQ(static_cast<HTparmTBIC *>(obj->lpHT[2])->setFlag, 0);
}

// In high-quality mode the diffusion and TBIC bits are cleared from the record's own settings and
// both kinds get the high-quality matrix screener. Code that casts lpHT by the dither the caller
// passed in would therefore pick the wrong record type here.
TEST(HtObject, HighQualityDiffusionStartsAsAMatrixRecord) {
    HtFakeScript script;
    script.level = 0;
    Object obj(script, Start(HT_MODE_HQ, HT_DITHER_ED, HT_DITHER_TBIC, 0));
    HT_FuncInit(obj.get(), 0, 0, 16, 0, nullptr);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(obj.kind(k).ucp.dither & (HT_DITHER_ED | HT_DITHER_TBIC), 0);
        EXPECT_EQ(obj->htfuncex[k].lpfnht1R, &ht1R_1bitExHQ);
        EXPECT_EQ(std::memcmp(obj.kind(k).lpMatrix, Dither_Mono_1bitHQ, 512), 0);
    }
    HT_ClrErrBuf(obj->lpHT[0]);  // nothing to clear on a matrix record
}

// Diffusion combined with the 2-bit flag has no screener, so the chosen function is null and a
// raster call must leave the output as it was.
TEST(HtObject, RecordsWithoutALineFunctionWriteNothing) {
    HtFakeScript script;
    script.level = 0;
    Object obj(script, Start(0, HT_DITHER_ED | HT_DITHER_2BIT, 0, 0));
    EXPECT_EQ(Line(obj.get(), 0, 200), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(obj->htfuncex[0].lpfnht1R, nullptr);
    // Kind 3 names no record.
    EXPECT_EQ(Line(obj.get(), 3, 200), std::vector<uint8_t>(16, 0xEE));
    // The failure values differ: the matrix getters return -1 for a kind without a record or a
    // null object, while HT_SetMatrixEx returns 0.
    EXPECT_EQ(HT_GetMatrixEx(obj.get(), nullptr, 0, 3), -1);
    EXPECT_EQ(HT_GetMatrixEx2(obj.get(), nullptr, 0, 0, 3), -1);
    Matrix m(8, 0);
    EXPECT_EQ(HT_SetMatrixEx(obj.get(), &m.description, 3), 0);
    // A diffusion record takes no matrix: its error lines would be overwritten.
    EXPECT_EQ(HT_SetMatrixEx(obj.get(), &m.description, 0), 0);
    EXPECT_EQ(HT_GetMatrixEx(nullptr, nullptr, 0, 0), -1);
}

TEST(HtObject, InstallingAMatrixRechoosesTheLineFunction) {
    HtFakeScript script;
    script.level = 0;
    Object obj(script, Start(0, HT_DITHER_4BIT, 0, 0));
    HT_FuncInit(obj.get(), 0, 0, 64, 0, nullptr);
    EXPECT_EQ(obj->htfuncex[0].lpfnht1R, &ht1R_4bitEx);
    // A 1-bit 16 x 16 matrix after the 4-bit screener was chosen: the 4-bit screener would read
    // fifteen thresholds per cell of a one-threshold matrix.
    Matrix m(16, 0);
    ASSERT_EQ(HT_SetMatrixEx(obj.get(), &m.description, 0), 1);
    // Checked without another HT_FuncInit, so the install itself has to replace the line function,
    // and the raster call below runs with the new one.
    EXPECT_EQ(obj->htfuncex[0].lpfnht1R, &ht1R_1bit_16x16);
    std::vector<uint8_t> src(64 * 4, 9), dst(64, 0);
    HT_1RasterEx(obj.get(), src.data(), dst.data(), 0, 5, 0);
    // 64 pixels at 1 bit make 8 bytes. The value 9 is above the zero thresholds, so all of them
    // are 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8), std::vector<uint8_t>(8, 0xFF));
}

// Sub-object row n (1 to 3) of a script.
HtFakeSubObject Row(uint32_t type, uint32_t init, uint32_t ref, uint32_t t300) {
    // The 600, 1200 and 2400 columns hold their own resolution, so a threshold read back tells
    // which column it came from. Only the 300 column varies by row.
    return {true, type, init, ref, t300, 600, 1200, 2400};
}

// The table keeps the module's count of 5, but only three indexes are asked. Index 2 has no data
// in the script, so index 3 moves up into the second row: a row's position is not its module
// index. Rows left over stay zero, with no type and no record.
TEST(HtSubObjects, OnlyIndexesOneToThreeAreAskedWhateverTheCount) {
    HtFakeScript script;
    script.subObjectCount = 5;
    script.subObjects[0] = Row(0x8201, 1, 1, 10);
    script.subObjects[2] = Row(0x8302, 0, 2, 20);
    Object obj(script, Start(0, 0, 0, 0));
    const auto lines = LogLines();
    EXPECT_EQ(Count(lines, "GetSubObjectData"), 3);
    EXPECT_EQ(Count(lines, "GetSubObjectData 0x0004"), 0);
    const HTSUBOBJINFO *table = obj->lpHtSubObjInfo;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->wSubObjectCount, 5);
    EXPECT_EQ(table->lpData[0].dwSubObjectType, 0x8201u);
    EXPECT_NE(table->lpData[0].lpHTSub, nullptr);
    EXPECT_EQ(table->lpData[1].dwSubObjectType, 0x8302u);  // index 3 fills the second row
    EXPECT_EQ(table->lpData[1].lpHTSub, nullptr);          // initialize type 0: no record
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(table->lpData[i].dwSubObjectType, 0u);
        EXPECT_EQ(table->lpData[i].lpHTSub, nullptr);
    }
    // Starts at 7 so that the 0 written for an unknown type can be told from a value left
    // untouched.
    uint16_t adjective = 7;
    EXPECT_EQ(HT_GetSubObjThreshold(obj.get(), 0x8201, 300, &adjective), 1);
    EXPECT_EQ(adjective, 10);
    // A resolution that matches no column, here 9999, is answered from the 2400 column.
    EXPECT_EQ(HT_GetSubObjThreshold(obj.get(), 0x8201, 9999, &adjective), 1);
    EXPECT_EQ(adjective, 2400);
    EXPECT_EQ(HT_GetSubObjThreshold(obj.get(), 0x9999, 300, &adjective), 0);
    EXPECT_EQ(adjective, 0);
}

// Checks the values just outside the range, 0 and 257, and some further out. A refused count gives
// no table at all, and the rows aren't asked for either.
TEST(HtSubObjects, CountsOutsideOneTo256GiveNoTable) {
    for (int32_t count : {0, -1, 257, 100000}) {
        HtFakeScript script;
        script.subObjectCount = count;
        script.subObjects[0] = Row(0x8201, 1, 1, 10);
        Object obj(script, Start(0, 0, 0, 0));
        EXPECT_EQ(obj->lpHtSubObjInfo, nullptr) << count;
        EXPECT_EQ(Count(LogLines(), "GetSubObjectData"), 0);
    }
}

TEST(HtSubObjects, RowsWhoseMatrixIsRefusedOrWhoseReferenceIsMissingAreSwitchedOff) {
    struct Case {
        const char *what;
        uint32_t version;
        uint32_t reference;
        bool kept;
    };
    const Case cases[] = {
        {"accepted matrix", 1, 1, true},
        {"unknown matrix version", 9, 1, false},
        {"reference kind 3 does not exist", 1, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Matrix m(8, 0, c.version);
        HtFakeScript script;
        script.subObjectCount = 1;
        script.subObjects[0] = Row(0x8201, 1, c.reference, 10);
        script.answerDither = true;
        script.dither = m.description;
        Object obj(script, Start(0, 0, 0, 0));
        ASSERT_NE(obj->lpHtSubObjInfo, nullptr);
        const HTSUBOBJDATA &row = obj->lpHtSubObjInfo->lpData[0];
        // A switched-off row has its type set to 0 as well as a null record, so no lookup by type
        // can reach a row without a record. The other rows and the object itself are unaffected by
        // the refusal.
        EXPECT_EQ(row.dwSubObjectType, c.kept ? 0x8201u : 0u);
        EXPECT_EQ(row.lpHTSub != nullptr, c.kept);
    }
}

// The reference number names the kind whose record form the row copies. Reference 1 is the
// graphics kind, started here with diffusion, and reference 2 is the image kind, started with
// TBIC.
TEST(HtSubObjects, DiffusionAndTbicReferencesGiveRecordsOfTheirOwnForm) {
    HtFakeScript script;
    script.subObjectCount = 2;
    script.subObjects[0] = Row(0x8201, 1, 1, 10);
    script.subObjects[1] = Row(0x8202, 1, 2, 10);
    script.tbicAnswer = 1;
    script.tbicFill = 0x44;
    Object obj(script, Start(0, 0, HT_DITHER_ED, HT_DITHER_TBIC));
    ASSERT_NE(obj->lpHtSubObjInfo, nullptr);
    const HTSUBOBJDATA *rows = obj->lpHtSubObjInfo->lpData;
    ASSERT_NE(rows[0].lpHTSub, nullptr);
    ASSERT_NE(rows[1].lpHTSub, nullptr);
    // Both are prepared on their first line, which writes their error lines.
    std::vector<uint8_t> src(64 * 4, 100), dst(64, 0);
    HT_FuncInit(obj.get(), 0, 0, 64, 0, nullptr);
    HT_1RasterEx(obj.get(), src.data(), dst.data(), 0, 0, 0x8201);
    HT_1RasterEx(obj.get(), src.data(), dst.data(), 0, 0, 0x8202);
    const auto &tbic = *static_cast<HTparmTBIC *>(rows[1].lpHTSub);
    EXPECT_EQ(tbic.lpTBIC_gamma[0], 0x44);
}

TEST(HtSubObjects, AnObjectTypeReachesItsRowsRecordAndLineFunction) {
    HtFakeScript script;
    script.subObjectCount = 2;
    script.subObjects[0] = Row(0x8202, 1, 1, 10);
    script.subObjects[1] = Row(0x0101, 1, 1, 4);
    Object obj(script, Start(0, 0, 0, 0));
    ASSERT_NE(obj->lpHtSubObjInfo, nullptr);
    HTSUBOBJDATA *rows = obj->lpHtSubObjInfo->lpData;

    // The explicit type reaches its row; a matrix set through it changes only that record.
    Matrix clear(8, 0);
    ASSERT_EQ(HT_SetMatrixEx(obj.get(), &clear.description, 0x8202), 1);
    EXPECT_EQ(Line(obj.get(), 0x8202, 1)[0], 0xFF);
    // The same value 1 sets nothing in the first byte here, because kind 1 still has the default
    // matrix. The all-zero matrix went only into the row's record.
    EXPECT_EQ(Line(obj.get(), 1, 1)[0], 0x00);
    EXPECT_EQ(rows[0].htfuncexsub.lpht, rows[0].lpHTSub);
    EXPECT_EQ(rows[0].htfuncexsub.lpfnht1R, &ht1R_1bit_8x8);

    // Kind 1 with adjective 3: the row's 300-dpi threshold 4 is above it (monochrome text record
    // without a resolution bit reads the 300-dpi column); with 3 the graphics record is used.
    HTFUNCEX chosen = HT_LoopInitEx(obj.get(), 0, 0, 16, 0, nullptr, 0x0301);
    EXPECT_EQ(chosen.lpht, rows[1].lpHTSub);
    // The threshold has to be strictly above the adjective, so 3 against 3 falls back to the
    // kind's record. The table is read at each call, which is why changing it here takes effect.
    rows[1].dwThreshold300 = 3;
    chosen = HT_LoopInitEx(obj.get(), 0, 0, 16, 0, nullptr, 0x0301);
    EXPECT_EQ(chosen.lpht, obj->lpHT[1]);
    // Types whose low 15 bits are at most 2 are the kinds themselves.
    EXPECT_EQ(HT_LoopInitEx(obj.get(), 0, 0, 16, 0, nullptr, 0x8002).lpht, obj->lpHT[2]);
}

TEST(HtSubObjects, TheResolutionClassOfTheTextRecordPicksTheThreshold) {
    struct Case {
        int16_t mode, textDither;
        uint32_t column;  // which threshold decides: 300, 600, 1200 or 2400
    };
    // Mode 1 picks the 600 column by itself. With mode 0 the text dither decides: 0 gives 300, 2
    // gives 600, 4 gives 1200 and 6 gives 2400.
    const Case cases[] = {{0, 0, 300}, {1, 0, 600}, {0, 2, 600}, {0, 4, 1200}, {0, 6, 2400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        HtFakeScript script;
        script.subObjectCount = 1;
        HtFakeSubObject row = Row(0x0002, 1, 2, 1);
        row.threshold600 = row.threshold1200 = row.threshold2400 = 1;
        if (c.column == 300) row.threshold300 = 50;
        if (c.column == 600) row.threshold600 = 50;
        if (c.column == 1200) row.threshold1200 = 50;
        if (c.column == 2400) row.threshold2400 = 50;
        script.subObjects[0] = row;
        Object obj(script, Start(c.mode, c.textDither, 0, 0));
        ASSERT_NE(obj->lpHtSubObjInfo, nullptr);
        // 0x3102 asks for kind 2 with adjective 0x31, which is 49. Only the column set to 50 lies
        // above it and the others hold 1, so reading any wrong column would give the image record
        // instead.
        EXPECT_EQ(HT_LoopInitEx(obj.get(), 0, 0, 8, 0, nullptr, 0x3102).lpht,
                  obj->lpHtSubObjInfo->lpData[0].lpHTSub);
    }
}

// The returned script points into the cells of both matrices, so the caller must keep them alive
// while the object starts. Side 8 for normal and side 4 for edge records lets the tests tell which
// one was used.
HtFakeScript EdgeScript(const Matrix &normal, const Matrix &edge) {
    HtFakeScript script;
    script.answerDither = true;
    script.dither = normal.description;
    script.edgeFlag = 1;
    script.answerEdgeDither = true;
    script.edgeDither = edge.description;
    script.subObjectCount = 1;
    script.subObjects[0] = Row(0x8201, 1, 0, 10);
    return script;
}

TEST(HtEdges, EdgeRecordsTakeTheEdgeDitherAndAnswerTheEdgeReports) {
    const Matrix normal(8, 0), edge(4, 0);
    Object obj(EdgeScript(normal, edge), Start(0, 0, HT_DITHER_ED, 0));
    // The edge records copy the kind records' settings, the diffusion one's too.
    const auto lines = LogLines();
    EXPECT_EQ(Count(lines, "GetEdgeFlag"), 1);
    EXPECT_EQ(Count(lines, "GetEdgeDitherInfoL3"), 3 + 1);  // three kinds, one edge sub-object
    // The sub-object count is asked twice, once for the normal table and once for the edge table.
    EXPECT_EQ(Count(lines, "GetSubObjectCount"), 2);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(obj->lpHTEdge[k], nullptr);
        // Holds for the graphics kind too: its own record is a diffusion record, yet its edge
        // record takes the 4 x 4 matrix.
        EXPECT_EQ(obj->lpHTEdge[k]->info.nMatrixSize, 4);
    }
    ASSERT_NE(obj->lpHtSubObjInfoEdge, nullptr);
    EXPECT_NE(obj->lpHtSubObjInfoEdge->lpData[0].lpHTSub, nullptr);
    // Reports: the kind record has side 8, its edge record side 4.
    EXPECT_EQ(HT_GetMatrixEx2(obj.get(), nullptr, 0, 0, 0), 16 + 28 + 64);
    EXPECT_EQ(HT_GetMatrixEx2(obj.get(), nullptr, 0, 0, 0x10), 16 + 28 + 16);
    // The explicit edge type is matched with bits 4 to 7 cleared.
    EXPECT_EQ(HT_GetMatrixEx2(obj.get(), nullptr, 0, 0, 0x8211), 16 + 28 + 16);
    EXPECT_EQ(HT_GetMatrixEx2(obj.get(), nullptr, 0, 0, 0x8201), 16 + 28 + 64);
}

TEST(HtEdges, NoFlagNoEdgeRecords) {
    const Matrix normal(8, 0), edge(4, 0);
    HtFakeScript script = EdgeScript(normal, edge);
    // The edge matrix is still on offer, so the flag alone must keep the edge records and the edge
    // table from being built.
    script.edgeFlag = 0;
    Object obj(script, Start(0, 0, 0, 0));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(obj->lpHTEdge[k], nullptr);
    EXPECT_EQ(obj->lpHtSubObjInfoEdge, nullptr);
    EXPECT_EQ(Count(LogLines(), "GetEdgeDitherInfoL3"), 0);
}

// Alternates modes 0 and 1 over matrix, diffusion, TBIC, sub-object and edge records. In ten of
// the rounds a line is screened through the TBIC row, so the end also has to free a record that
// has been used. Any module work left over shows in the final count.
TEST(HtObject, AThousandStartsAndEndsWithSubObjectsAndEdges) {
    const Matrix normal(8, 0), edge(4, 0);
    HtFakeScript script = EdgeScript(normal, edge);
    script.subObjectCount = 3;
    script.subObjects[1] = Row(0x8202, 1, 2, 10);
    script.subObjects[2] = Row(0x0001, 1, 0, 10);
    script.tbicAnswer = 1;
    for (int i = 0; i < 1000; ++i) {
        Object obj(script, Start(i % 2, 0, HT_DITHER_ED, HT_DITHER_TBIC));
        ASSERT_NE(obj.get(), nullptr);
        if (i % 100 == 0) Line(obj.get(), 0x8202, 128);
    }
    EXPECT_EQ(HtFake_LiveWork(), 0);
}

TEST(HtObject, StartWithoutModuleAndNullArguments) {
    EXPECT_EQ(HT_startExExt(nullptr, "x", 0, kFolder), nullptr);
    EXPECT_EQ(HT_startEx(nullptr), nullptr);
    HT_endExExt(nullptr);
    HT_FuncInit(nullptr, 0, 0, 1, 0, nullptr);
    UCparm ucp = Start(1, 0x80, 0x10, 0x4000);
    ucp.hh = &ucp;
    // This start takes neither printer nor folder and loads no module, so the handle stays null
    // and all three kinds run on built-in data. The three dither values lead to a 2-bit, a 4-bit
    // and an undithered screener.
    void *obj = HT_startEx(&ucp);
    ASSERT_NE(obj, nullptr);
    auto *o = static_cast<HTparmExNT *>(obj);
    EXPECT_EQ(o->hh, &ucp);
    EXPECT_EQ(o->hInfoDLL, nullptr);
    EXPECT_EQ(static_cast<HTparmEx *>(o->lpHT[2])->info.dwInBitCount, 8u);
    HT_FuncInit(obj, 0, 0, 8, 0, nullptr);
    EXPECT_EQ(o->htfuncex[0].lpfnht1R, &ht1R_2bit_16x16);
    EXPECT_EQ(o->htfuncex[1].lpfnht1R, &ht1R_4bitEx);
    EXPECT_EQ(o->htfuncex[2].lpfnht1R, &ht1R_NoDither);
    HT_endEx(obj);
}

}  // namespace
}  // namespace zv::ht::test
