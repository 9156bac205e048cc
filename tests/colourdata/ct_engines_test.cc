// Per-engine calibration output tables, on calibration records whose blocks are exactly as large
// as the engines read (separate allocations, so the address sanitizer sees any overread).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "colour/calib_records.h"
#include "colourdata/ct_engines.h"
#include "colourdata/ipt_calib.h"
#include "tests/colourdata/ct_fixture.h"

namespace {

// Runs the calibration output functions of several engines and checks the tables they write. A
// Record owns the buffers that its CALIB3 points to, an Outputs owns the receiving tables and
// optional dither gammas, and Call hands both to an engine with a mode and three dither words. The
// soft-kind tests work on 1024-entry tables, the patch-kind tests on readings or F values that
// yield 4081 entries. Receiving tables start out with filler values, so a test can tell entries an
// engine wrote from those it left alone.
constexpr int kSoft = 1024;
// Indexes run from 0 to 4080, which is 255 x 16, so a 4081-entry table reaches the full 8-bit
// value when divided by 16.
constexpr int kEntries = 4081;

// The engine's output side: the 8-bit tables, 3 x 4 16-bit tables, 3 x 3 add-Dmax tables and
// the dither gammas, each its own block.
struct Outputs : zv::test::CtEngineTables {
    std::array<std::vector<uint16_t>, 3> gamma16;
    std::array<std::vector<uint8_t>, 3> gamma8;
    // These stay null until Gammas16 or Gammas8 runs, so a test that calls neither gives the
    // engine no gamma to look up.
    void *gamma[3] = {};

    // The 8-bit tables are filled with 0xAB and both the 16-bit and the add-Dmax tables with
    // 0xBEEF; the checks for untouched entries compare against these values.
    Outputs() : CtEngineTables(0xAB, 0xBEEF, 0xBEEF) {}
    // Gammas of exactly the entries an output step may index.
    void Gammas16() {
        for (int o = 0; o < 3; ++o) {
            gamma16[o].resize(kDitherGammaEntries);
            for (uint32_t i = 0; i < kDitherGammaEntries; ++i)
                gamma16[o][i] = static_cast<uint16_t>(i * 3);
            // The pointer is taken after the resize, which may move the storage.
            gamma[o] = gamma16[o].data();
        }
    }
    // Entry i holds i / 16, so index 4080 gives 255 and the limit keeps later entries there
    // instead of wrapping to 0.
    void Gammas8() {
        for (int o = 0; o < 3; ++o) {
            gamma8[o].resize(kDitherGammaEntries);
            for (uint32_t i = 0; i < kDitherGammaEntries; ++i)
                gamma8[o][i] = static_cast<uint8_t>(std::min<uint32_t>(i / 16, 255));
            gamma[o] = gamma8[o].data();
        }
    }
    // Tables lie object by object with four colours each and K last, so K of object 1 is table 7
    // and starts at byte 7 x 4081 = 28567.
    const uint8_t *K8(int object) const { return &table2[(object * 4 + 3) * kEntries]; }
};

// A calibration record with its blocks.
struct Record {
    // Zeroed at the start, so blocks a test does not set are null and F values are 0. The pointers
    // lead into the vectors below; a copied Record would still point at the buffers of the one it
    // was copied from.
    CALIB3 cal = {};
    std::vector<uint16_t> soft[2];
    std::array<std::vector<uint8_t>, 4> current, softDhalf, veltra;

    // Each set holds its four colours one after another, with entry i of colour c at c x 1024 + i.
    // The callback gets the set number too, so a test can make the two sets differ.
    void SoftTables10(uint16_t (*value)(int set, int colour, int i)) {
        for (int s = 0; s < 2; ++s) {
            soft[s].resize(4 * kSoft);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kSoft; ++i) soft[s][c * kSoft + i] = value(s, c, i);
        }
        cal.lpCalibTable_SoftCalib_0 = soft[0].data();
        cal.lpCalibTable_SoftCalib_1 = soft[1].data();
    }
    void Coverage(uint32_t y, uint32_t m, uint32_t c, uint32_t k) {
        cal.dwCoverage_Y = y;
        cal.dwCoverage_M = m;
        cal.dwCoverage_C = c;
        cal.dwCoverage_K = k;
    }
    // Every colour gets its own copy of the row, so a test can spoil one colour's reading without
    // touching the others. The row must have as many readings as the engine under test reads: 13
    // for T521 and 20 for T586SA here.
    void Current(std::vector<uint8_t> row) {
        void **slots[4] = {&cal.lpDhalf_Y_Current, &cal.lpDhalf_M_Current, &cal.lpDhalf_C_Current,
                           &cal.lpDhalf_K_Current};
        for (int c = 0; c < 4; ++c) {
            current[c] = row;
            *slots[c] = current[c].data();
        }
    }
};

using Engine = int32_t (*)(ZV_CAL_OUTPUT_ARGS);

// Returns the engine's own result, which the tests expect to be 1 when tables were made and 0 when
// the engine refused. The dither words are a local copy, one per object.
int32_t Call(Engine engine, Record &record, int16_t mode, Outputs &out,
             std::array<int16_t, 3> dither = {0, 0, 0}) {
    return engine(&record.cal, dither.data(), out.table2.data(), nullptr, "P", mode, out.table3,
                  out.gamma, out.addDmaxPointers);
}

// With an identity curve as soft table, whatever an engine does to the input shows directly in its
// output.
uint16_t Rising(int, int, int i) {
    return static_cast<uint16_t>(i);
}

TEST(CalOutputSoftKind, CoverageSeventyScalesTheColourInputs) {
    struct Case {
        uint32_t y, m, c, k;
        int factor;  // 0: unchanged
    };
    // The scaling needs equal coverage of Y, M and C together with a K of 100. The third row
    // breaks the first condition and the fourth the second, so both must leave the inputs alone.
    const Case cases[] = {
        {70, 70, 70, 100, 216}, {60, 60, 60, 100, 198}, {70, 70, 60, 100, 0}, {70, 70, 70, 90, 0}};
    for (Engine engine : {GetCalOutputTbl_VORNEL, GetCalOutputTbl_T586MA}) {
        for (const Case &c : cases) {
            Record record;
            record.SoftTables10(Rising);
            record.Coverage(c.y, c.m, c.c, c.k);
            Outputs out;
            ASSERT_EQ(Call(engine, record, 0x01, out), 1);
            for (int o = 0; o < 3; ++o) {
                for (int i = 0; i < kSoft; ++i) {
                    // For input 1000, coverage 70 gives 1000 x 216 / 256 = 843 and coverage 60
                    // gives 773, both rounded down. K stays as it is in every case.
                    const int scaled = c.factor == 0 ? i : i * c.factor / 256;
                    ASSERT_EQ(out.table3[o * 4 + 0][i], scaled) << c.factor << " " << i;
                    ASSERT_EQ(out.table3[o * 4 + 2][i], scaled);
                    ASSERT_EQ(out.table3[o * 4 + 3][i], i);
                }
                EXPECT_EQ(out.table3[o * 4][kSoft], 0xBEEF);  // entries above 1023 untouched
            }
        }
    }
}

TEST(CalOutputSoftKind, FValueOfKBendsTheMonochromeTable) {
    struct Case {
        int8_t f;
        int (*expected)(int i);
    };
    // F 12 must give the same curve as F 8, so larger values are held at 8. With F 8, input 600
    // becomes 900 and inputs from 682 on reach the limit of 1023. With F -8, 32 is taken off
    // first, so inputs up to 32 give 0 and 1023 gives 743.
    const Case cases[] = {
        {0, [](int i) { return i; }},
        {12, [](int i) { return std::min(i * 192 / 128, 1023); }},
        {8, [](int i) { return std::min(i * 192 / 128, 1023); }},
        {1, [](int i) { return std::min(i * 138 / 128, 1023); }},
        {-8, [](int i) { return std::max((i - 32) * 192 / 256, 0); }},
    };
    for (const Case &c : cases) {
        Record record;
        record.SoftTables10(Rising);
        record.cal.chFvalue_K = c.f;
        record.cal.chFvalue_Y = 5;  // only K's F value counts
        Outputs out;
        ASSERT_EQ(Call(GetCalOutputTbl_TAVINDE, record, 0x80, out), 1);
        for (int o = 0; o < 3; ++o) {
            for (int i = 0; i < kSoft; ++i)
                ASSERT_EQ(out.table3[o * 4 + 3][i], c.expected(i)) << int{c.f} << " " << i;
            // Monochrome writes only the K tables.
            EXPECT_EQ(out.table3[o * 4 + 0][5], 0xBEEF);
            // Y and C must keep the filler in monochrome mode.
            EXPECT_EQ(out.table3[o * 4 + 2][5], 0xBEEF);
        }
    }
}

TEST(CalOutputSoftKind, DitherWordsChooseTheSetDifferentlyFromT521) {
    Record record;
    // Set 0 is the identity and set 1 is half of it, so entry 1000 reads 1000 or 500 and names the
    // set that was used.
    record.SoftTables10(
        [](int s, int, int i) { return static_cast<uint16_t>(s == 0 ? i : i / 2); });
    Outputs out;
    ASSERT_EQ(Call(GetCalOutputTbl_BRELLIN_OSKAVE, record, 0x01, out, {0x0201, 0x2000, 0x0008}), 1);
    EXPECT_EQ(out.table3[0 * 4][1000], 1000);  // 0x0200 before 0x0001: set 0
    EXPECT_EQ(out.table3[1 * 4][1000], 500);   // 0x2000: set 1
    EXPECT_EQ(out.table3[2 * 4][1000], 500);   // 0x0008: set 1

    // T521 takes set 1 for any of its bits: without readings and F values both sets are the
    // identity, so the add-Dmax and table copies are checked for the set's content instead.
    Record patch;
    Outputs patchOut;
    ASSERT_EQ(Call(GetCalOutputTbl_T521, patch, 0x01, patchOut, {0x0201, 0, 0}), 1);
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < kEntries; i += 97) ASSERT_EQ(patchOut.table3[o * 4 + 1][i], i);
    EXPECT_EQ(patchOut.addDmax[4][100], 0);
}

TEST(CalOutputSoftKind, MissingSoftTablesAndTheHalfInputStep) {
    Record record;  // no soft tables
    Outputs out;
    // In colour mode the missing soft tables make this engine refuse, and it must do so before
    // writing any output.
    EXPECT_EQ(Call(GetCalOutputTbl_T586MA, record, 0x01, out), 0);
    EXPECT_EQ(out.table3[0][5], 0xBEEF);
    // Monochrome: identity straight to the output, without the F step.
    record.cal.chFvalue_K = 8;
    ASSERT_EQ(Call(GetCalOutputTbl_T586MA, record, 0x00, out), 1);
    // The 8-bit result is the input divided by 4, so 1023 gives 255. Had F 8 been applied, the
    // curve would be steeper.
    for (int i = 0; i < kSoft; ++i) ASSERT_EQ(out.K8(1)[i], i >> 2);
    // VORNEL fills the identity and goes on: F and the half-input step apply.
    ASSERT_EQ(Call(GetCalOutputTbl_VORNEL, record, 0x20 | 0x80, out), 1);
    for (int i = 0; i < kSoft; ++i)
        ASSERT_EQ(out.table3[3][i], std::min(i / 2 * 192 / 128, 1023)) << i;
}

TEST(CalOutputSoftKind, GammaLookupsStayInsideTheGammaTables) {
    Record record;
    record.SoftTables10([](int, int c, int i) {
        return static_cast<uint16_t>(c == 3 && i > 1000 ? 65535 : i);  // hostile K entries
    });
    Outputs out;
    out.Gammas16();
    ASSERT_EQ(Call(GetCalOutputTbl_VORNEL, record, 0x80, out), 1);
    // Monochrome mode multiplies the 10-bit value by 4 to index the gamma: 100 leads to entry 400,
    // which holds 1200. An entry of 65535 is first held at 1023, so the index stops at 4092.
    EXPECT_EQ(out.table3[3][100], 400 * 3);
    EXPECT_EQ(out.table3[3][1010], 4092 * 3);
    ASSERT_EQ(Call(GetCalOutputTbl_VORNEL, record, 0x81, out), 1);
    // With the colour bit set the index is scaled to 4080 with rounding instead, so 1023 leads to
    // entry 4080, not 4092, for colours and K alike.
    EXPECT_EQ(out.table3[1][1023], (1023 * 4080 + 511) / 1023 * 3);
    EXPECT_EQ(out.table3[3][1010], 4080 * 3);
    Outputs bytes;
    bytes.Gammas8();
    ASSERT_EQ(Call(GetCalOutputTbl_BRELLIN_OSKAVE, record, 0x01, bytes), 1);
    // Input 512 scales to index 2042, whose gamma byte is 127, and the shift brings it back to 10
    // bits as 508.
    EXPECT_EQ(bytes.table3[1][512], ((512 * 4080 + 511) / 1023 / 16) << 2);
    ASSERT_EQ(Call(GetCalOutputTbl_BRELLIN_OSKAVE, record, 0x00, bytes), 1);
    EXPECT_EQ(bytes.K8(2)[1023], 255);
}

TEST(CalOutputPatchKind, T521WithValidFValuesButNoReadingsRunsTheLinearType) {
    Record record;
    for (int8_t *f : {&record.cal.chFvalue_Y, &record.cal.chFvalue_M, &record.cal.chFvalue_C,
                      &record.cal.chFvalue_K})
        *f = 7;  // F + 9 = 16
    Outputs out;
    // No readings are set, so the F values alone shape the curve: 1000 becomes 1500, and inputs
    // from 2720 on reach the limit of 4080.
    ASSERT_EQ(Call(GetCalOutputTbl_T521, record, 0x01, out), 1);
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kEntries; i += 13)
                ASSERT_EQ(out.table3[o * 4 + c][i], std::min(i * 192 / 128, 4080));
    EXPECT_EQ(out.addDmax[8][1008], 0);

    record.cal.chFvalue_M = 8;  // F + 9 = 17: not valid, identity
    ASSERT_EQ(Call(GetCalOutputTbl_T521, record, 0x01, out), 1);
    // Entry 3000 tells the two outcomes apart: it would be 4080 with the factor still applied and
    // stays 3000 as identity.
    EXPECT_EQ(out.table3[5][3000], 3000);
}

TEST(CalOutputPatchKind, T521LeavesTheRecordAsItWasAndRepeatsItsTables) {
    Record record;
    record.Current({200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90});
    void **softSlots[4] = {&record.cal.lpDhalf_Y_SoftCalib, &record.cal.lpDhalf_M_SoftCalib,
                           &record.cal.lpDhalf_C_SoftCalib, &record.cal.lpDhalf_K_SoftCalib};
    for (int c = 0; c < 4; ++c) {
        // These readings differ slightly from the current ones, for example 108 against 110, so
        // the soft calibration has a difference to work on.
        record.softDhalf[c] = {200, 10, 20, 30, 40, 50, 108, 138, 168, 110, 140, 170, 90};
        *softSlots[c] = record.softDhalf[c].data();
    }
    // Big-endian soft tables of exactly 4 x 4081 words.
    for (int s = 0; s < 2; ++s) {
        record.soft[s].resize(4 * kEntries);
        for (int i = 0; i < 4 * kEntries; ++i) {
            // Set 1 lies 40 above set 0 up to the limit. Its entry 1000 is 1040, or 0x0410, and is
            // stored with its bytes swapped as 0x1004.
            const uint16_t v = static_cast<uint16_t>(std::min(4080, i % kEntries + s * 40));
            record.soft[s][i] = static_cast<uint16_t>(v >> 8 | v << 8);
        }
    }
    record.cal.lpCalibTable_SoftCalib_0 = record.soft[0].data();
    record.cal.lpCalibTable_SoftCalib_1 = record.soft[1].data();
    // The copies are taken before the first call. An engine that swapped the bytes in place would
    // change the record and read wrong values on its second run, so the test compares both the
    // record and the two sets of tables.
    const std::vector<uint16_t> before0 = record.soft[0], before1 = record.soft[1];
    Outputs first, second;
    ASSERT_EQ(Call(GetCalOutputTbl_T521, record, 0x01, first), 1);
    ASSERT_EQ(Call(GetCalOutputTbl_T521, record, 0x01, second), 1);
    EXPECT_EQ(record.soft[0], before0);
    EXPECT_EQ(record.soft[1], before1);
    EXPECT_EQ(first.tables3, second.tables3);
    EXPECT_EQ(first.addDmax, second.addDmax);
    // The soft calibration ran: set 1's soft table is not the identity.
    bool differs = false;
    for (int i = 0; i < kEntries; ++i) differs |= first.table3[0][i] != i;
    EXPECT_TRUE(differs);
}

TEST(CalOutputPatchKind, MonochromeWritesOnlyTheKTablesThroughTheGamma) {
    Record record;
    record.Current({200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90});
    Outputs out;
    out.Gammas16();
    ASSERT_EQ(Call(GetCalOutputTbl_T521, record, 0x80, out), 1);
    for (int o = 0; o < 3; ++o) {
        EXPECT_EQ(out.table3[o * 4 + 3][0], 0);
        EXPECT_EQ(out.table3[o * 4 + 3][4080] % 3, 0);
        EXPECT_EQ(out.table3[o * 4 + 0][9], 0xBEEF);
        EXPECT_EQ(out.table3[o * 4 + 2][9], 0xBEEF);
    }
    Record t586;  // this engine reads 20 readings per colour
    t586.Current({50, 96, 144, 176, 52, 98, 146, 178, 0, 0, 0, 5, 1, 1, 1, 1, 1, 1, 1, 1});
    Outputs bytes;
    bytes.Gammas8();
    ASSERT_EQ(Call(GetCalOutputTbl_T586SA, t586, 0x00, bytes), 1);
    // Without the 0x80 bit the result goes to the 8-bit tables, where index 4080 of the gamma
    // gives 255.
    EXPECT_EQ(bytes.K8(0)[4080], 255);
    EXPECT_EQ(bytes.table2[5], 0xAB);  // Y of object 0 untouched
}

TEST(CalOutputPatchKind, T586SAReadsTwentyReadingsAndFallsBackToIdentity) {
    Record record;
    record.Current({50, 96, 144, 176, 52, 98, 146, 178, 0, 0, 0, 5, 1, 1, 1, 1, 1, 1, 1, 1});
    Outputs out;
    ASSERT_EQ(Call(GetCalOutputTbl_T586SA, record, 0x01, out), 1);
    EXPECT_GE(out.table3[0][1], 48);  // h = 4 for every colour
    EXPECT_EQ(out.table3[0][4080], 4080);
    EXPECT_EQ(out.addDmax[0][0], 0xBEEF);  // T586SA hands out no add-Dmax tables

    // The record points into this vector, so the change reaches the engine without another call of
    // Current. Colour 2 is C, and table 6 checked below is C of object 1.
    record.current[2][5] = 0;  // a reading of 0 fails the check: identity tables
    ASSERT_EQ(Call(GetCalOutputTbl_T586SA, record, 0x01, out), 1);
    for (int i = 0; i < kEntries; i += 7) ASSERT_EQ(out.table3[6][i], i);

    Record fOnly;
    fOnly.cal.chFvalue_Y = 8;  // F + 8 = 16: 200 / 128
    fOnly.cal.chFvalue_M = 1;
    fOnly.cal.chFvalue_C = 1;
    fOnly.cal.chFvalue_K = 1;
    ASSERT_EQ(Call(GetCalOutputTbl_T586SA, fOnly, 0x01, out), 1);
    // This engine has factors of its own: F 8 turns 1000 into 1562 and F 1 turns it into 1062,
    // where the soft kind above uses 192 and 138 instead of 200 and 136.
    EXPECT_EQ(out.table3[0][1000], std::min(1000 * 200 / 128, 4080));
    EXPECT_EQ(out.table3[3][1000], 1000 * 136 / 128);
}

TEST(CalOutputEngines, CbcTablesAndTorLimits) {
    const int32_t *offset = nullptr, *gain = nullptr, *divisor = nullptr;
    GetCBCParameter_T586MA(&offset, &gain, &divisor);
    EXPECT_EQ(offset, CBC_Offset_T586MA[0]);
    EXPECT_EQ(gain, CBC_Gain_T586MA[0]);
    EXPECT_EQ(divisor, CBC_Div_T586MA[0]);
    GetCBCParameter_TAVINDE(&offset, &gain, &divisor);
    EXPECT_EQ(gain, CBC_Gain_TAVINDE[0]);
    // Each colour has a row of 17 entries for F from -8 to 8, indexed by F + 8. Index 16 is
    // therefore F 8 with gain 192, index 0 is F -8 with offset -32, and index 7 is F -1 with
    // divisor 256, in line with the curves expected for the monochrome table.
    EXPECT_EQ(gain[3 * 17 + 16], 192);
    EXPECT_EQ(offset[2 * 17 + 0], -32);
    EXPECT_EQ(divisor[1 * 17 + 7], 256);
    EXPECT_EQ(CBC_Gain_VORNEL[0][9], 138);
    uint32_t limit = 0;
    GetTORLimit_T586MA(&limit);
    EXPECT_EQ(limit, 511u);
    // Reset so that the second engine has to write the limit itself.
    limit = 0;
    GetTORLimit_TAVINDE(&limit);
    EXPECT_EQ(limit, 511u);
    // Filled with 7 first, so the last entry of the fourth colour, index 16323, proves that the
    // identity was written to the very end.
    std::vector<uint16_t> identity(4 * kEntries, 7);
    dt_stateCalTableInit12Out12_T586SA(identity.data());
    EXPECT_EQ(identity[3 * kEntries + 4080], 4080);
}

}  // namespace
