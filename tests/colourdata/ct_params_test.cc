// Colour-table parameters of levels 6 to 9, through the module's entry tables, on work records
// holding images built from colour-table records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/calib_records.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_work.h"
#include "colourdata/ct_params.h"
#include "tests/colourdata/ct_fixture.h"

extern "C" void *CMI_GetEntryPoint(uint32_t kind, int32_t level);

namespace {

using zv::test::Bytes;
using zv::test::CtFile;
using zv::test::CtPayload12;
using zv::test::CtPayload16;
using zv::test::CtRecordSpec;
using zv::test::CtWords;

constexpr int kEntries = 4081;

// A level's work record holding an image of the records, as Setup leaves it; Release frees it.
struct Work {
    void *record = nullptr;
    const CT_LEVEL_6 *table = nullptr;  // levels 6 to 9 share the layout
    int level;

    Work(int lvl, const std::vector<CtRecordSpec> &records, const std::string &printer = "P")
        : level(lvl) {
        table = static_cast<const CT_LEVEL_6 *>(CMI_GetEntryPoint(2, lvl));
        auto *work = static_cast<CmiWorkCT *>(zrwclGlobalAlloc(0, sizeof(CmiWorkCT)));
        const Bytes bytes = CtFile(records, lvl, printer);
        work->lpCMDF = zv::cmdf::MakeImage(std::as_bytes(std::span(bytes)),
                                           [](std::size_t n) { return zrwclGlobalAlloc(0, n); });
        work->bFreeCMDF = 1;
        record = work;
    }
    ~Work() { table->Release(&record); }
    CmiWorkCT &operator*() { return *static_cast<CmiWorkCT *>(record); }
};

// The engine's record members the getters fill.
struct Params : zv::test::CtEngineTables {
    CALIB3 calib3 = {};
    CALIB4 calib4 = {};
    int16_t ditherEx[3] = {0, 0, 0};
    uint32_t transferID[3] = {5, 5, 5};
    LUTPARAM lutparam[3] = {};
    uint32_t cadModeType = 77;
    uint32_t grayToKID[3] = {};
    MONOLUTPARAM mono[3] = {};
    LUTPARAMHQ lutHQ[3] = {};
    int32_t outBitCount[3] = {};
    void *gamma[3] = {};
    USERCALIBINFO *userCalib = nullptr;
    uint32_t userCalibType = 0;

    Params() : CtEngineTables(0xAB, 0xBEEF) {}

    int32_t Get(Work &work, const char *printer, int16_t mode) {
        void *calib = work.level == 9 ? static_cast<void *>(&calib4) : &calib3;
        if (work.level == 9) {
            const auto *table9 = static_cast<const CT_LEVEL_9 *>(CMI_GetEntryPoint(2, 9));
            const LPFN_CTGETPARAMETERL9 fn = table9->lpfnCTGetParameterL9;
            return fn(&work.record, printer, 0xD000, nullptr, mode, calib, ditherEx, transferID,
                      lutparam, table2.data(), &cadModeType, table3, grayToKID, mono, lutHQ,
                      outBitCount, addDmaxPointers, gamma, userCalib, userCalibType);
        }
        return work.table->lpfnCTGetParameterL6(&work.record, printer, 0xD000, nullptr, mode, calib,
                                                ditherEx, transferID, lutparam, table2.data(),
                                                &cadModeType, table3, grayToKID, mono, lutHQ,
                                                outBitCount, addDmaxPointers, gamma);
    }
};

Bytes Filled(std::size_t size, uint8_t value) {
    return Bytes(size, value);
}

std::vector<CtRecordSpec> ColourLuts(uint32_t id1 = 4, uint32_t id2 = 6) {
    return {CtPayload12(0x01010101, id1, Filled(64, 0x11)),
            CtPayload12(0x01010201, id2, Filled(64, 0x22)),
            CtPayload12(0x01020307, 7, Filled(64, 0x33)), CtWords(0x05000000, 0, 3)};
}

TEST(CtParameters, WithoutAModelRowTheLutsComeWithIdentityTablesAndTheFallbackIdentifier) {
    for (int level = 6; level <= 9; ++level) {
        for (uint32_t id : {4u, 9u}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " id " << id);
            Work work(level, ColourLuts(id));
            Params p;
            EXPECT_EQ(p.Get(work, "P", 0x01), 0);
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(p.lutparam[i].lpLut1, nullptr);
                EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[i].lpLut1)[63], 0x11);
                EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[i].lpLut1)[64], 0);  // padding
                EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[i].lpLut2)[0], 0x22);
                EXPECT_EQ((*work).lpTables[0][i], p.lutparam[i].lpLut1);
                const bool keeps = level >= 8 && id == 9;
                EXPECT_EQ(p.transferID[i], keeps ? 9u : 9999u);
            }
            for (int t = 0; t < 12; ++t) {
                EXPECT_EQ(p.table3[t][4080], 1020);
                EXPECT_EQ(p.table3[t][2], 1);
            }
            EXPECT_EQ(p.cadModeType, 77u);  // no CAD bit: untouched
        }
    }
}

// A LUT as long as the kernels' layout is handed out from the image itself, which must then
// survive FreeCMDF (ASan reports a read of freed memory otherwise); Release frees it (LSan).
TEST(CtParameters, FullSizeLutsAreReadFromTheImageWhichOutlivesFreeCmdf) {
    Bytes lut1(kColourLutBytes), lut2(kColourLutBytes + 12);
    for (std::size_t i = 0; i < lut2.size(); ++i) {
        if (i < lut1.size()) lut1[i] = static_cast<uint8_t>(i * 7 + 1);
        lut2[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    for (int level = 6; level <= 9; ++level) {
        for (int16_t mode : {int16_t{0x01}, int16_t{0x81}}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " mode " << mode);
            Work work(level, {CtPayload12(0x01010101, 4, lut1), CtPayload12(0x01010201, 6, lut2)});
            Params p;
            p.Get(work, "P", mode);
            EXPECT_EQ((*work).bFreeCMDF, 0u);
            work.table->FreeCMDF(&work.record);
            for (int i = 0; i < 3; ++i) {
                const bool precise = (mode & 0x80) != 0;
                const void *a = precise ? p.lutHQ[i].lpLut1 : p.lutparam[i].lpLut1;
                const void *b = precise ? p.lutHQ[i].lpLut2 : p.lutparam[i].lpLut2;
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(std::memcmp(a, lut1.data(), lut1.size()), 0);
                EXPECT_EQ(std::memcmp(b, lut2.data(), lut2.size()), 0);
                EXPECT_EQ((*work).lpTables[0][i], nullptr);  // nothing copied
            }
        }
    }
    // A shorter LUT still gets its zero-padded copy, and the image may go.
    Work shorter(9, {CtPayload12(0x01010101, 4, Bytes(kColourLutBytes - 1, 0x5A)),
                     CtPayload12(0x01010201, 6, lut2)});
    Params p;
    p.Get(shorter, "P", 0x01);
    EXPECT_EQ((*shorter).bFreeCMDF, 0u);  // the second LUT lies in the image
    EXPECT_EQ((*shorter).lpTables[0][1], p.lutparam[1].lpLut1);
    EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[1].lpLut1)[kColourLutBytes - 1], 0);
    Work shortOnly(9, {CtPayload12(0x01010101, 4, Bytes(100, 0x5A)),
                       CtPayload12(0x01010201, 6, Bytes(100, 0x6B))});
    Params q;
    q.Get(shortOnly, "P", 0x01);
    EXPECT_EQ((*shortOnly).bFreeCMDF, 1u);
}

TEST(CtParameters, CadTypeThreeGivesTheTextObjectItsOwnLuts) {
    Work work(6, ColourLuts());
    Params p;
    p.Get(work, "P", 0x41);
    EXPECT_EQ(p.cadModeType, 3u);
    EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[0].lpLut1)[0], 0x33);
    EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[0].lpLut2)[0], 0x33);
    EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[1].lpLut1)[0], 0x11);
    EXPECT_EQ(static_cast<uint8_t *>(p.lutparam[2].lpLut2)[0], 0x22);

    // High precision hands the LUTs out through the high-quality records.
    Work precise(6, ColourLuts());
    Params q;
    q.Get(precise, "P", 0x81);
    EXPECT_EQ(q.lutparam[1].lpLut1, nullptr);
    ASSERT_NE(q.lutHQ[1].lpLut1, nullptr);
    EXPECT_EQ(static_cast<uint8_t *>(q.lutHQ[1].lpLut1)[0], 0x11);

    // Monochrome: the grey-to-K LUTs when the switch answers 1; the CAD text object's own one.
    for (int level : {6, 7}) {
        Work mono(level, {CtWords(0x07000000, 0, 1), CtWords(0x05000000, 0, 3),
                          CtPayload16(0x08010000, {21}, Filled(100, 0x44)),
                          CtPayload16(0x08020000, {22}, Filled(100, 0x55))});
        Params m;
        EXPECT_EQ(m.Get(mono, "P", 0x40), 0);
        EXPECT_EQ(reinterpret_cast<uint8_t *>(m.mono[0].lpMonoLut)[0], 0x55);
        EXPECT_EQ(reinterpret_cast<uint8_t *>(m.mono[1].lpMonoLut)[0], 0x44);
        EXPECT_EQ(m.grayToKID[0], level == 6 ? 1u : 22u);
        EXPECT_EQ(m.grayToKID[2], level == 6 ? 1u : 21u);
        for (int o = 0; o < 3; ++o) EXPECT_EQ(m.table2[o * 4 * kEntries + 4080], 255);  // fallback
    }
}

// A dither gamma record: block type 2 in word 0, the output bit count in word 3, the payload's
// size in word 4 and the payload from byte 20.
CtRecordSpec Gamma(uint32_t id, uint32_t bits, Bytes payload) {
    return {id, {zv::test::CmdfFamily::kColourTable, 21, {}, {2, 0, 0, bits}, std::move(payload)}};
}

TEST(CtParameters, DitherGammasMustMatchThePrecision) {
    std::vector<CtRecordSpec> records = {Gamma(0x03040200, 8, Filled(300, 0x66))};
    // Monochrome dither 0: group 4, variant 2.
    ASSERT_EQ(ctL6_GetHtGammaDataID(0x00, 0), 0x03040200u);
    {
        Work work(6, records, "Zorvan LBP-C610 KD");
        Params p;
        int32_t bits[3] = {};
        void *gammas[3] = {};
        int16_t dither[3] = {0, 0, 0};
        ASSERT_EQ(
            ctL6_GetHtDitherGamma(&work.record, "Zorvan LBP-C610 KD", 0x00, dither, bits, gammas),
            1);
        // A short gamma is handed out padded with its last value.
        EXPECT_EQ(static_cast<uint8_t *>(gammas[0])[299], 0x66);
        EXPECT_EQ(static_cast<uint8_t *>(gammas[0])[kDitherGammaEntries - 1], 0x66);
    }
    // Mode bit 0x80 with an 8-bit gamma: all three void, bit counts 10, and at level 6 the
    // engine function is not called.
    Work work(6, records, "Zorvan LBP-C610 KD");
    Params p;
    p.gamma[1] = &p;
    EXPECT_EQ(p.Get(work, "Zorvan LBP-C610 KD", 0x80), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.gamma[i], nullptr);
        EXPECT_EQ(p.outBitCount[i], 10);
        EXPECT_EQ(p.transferID[i], 9999u);
        EXPECT_EQ(p.table3[i * 4 + 3][4080], 1020);
    }
}

TEST(CtParameters, HighPrecisionGammasReportTheirBitCountAndArePadded) {
    // Colour, high precision, dither 0: group 1, variant 2; a 12-bit gamma of 100 WORDs.
    Bytes words;
    for (int i = 0; i < 100; ++i) {
        words.push_back(static_cast<uint8_t>(i * 40));
        words.push_back(static_cast<uint8_t>(i * 40 >> 8));
    }
    Work work(7, {Gamma(0x03010200, 12, words)});
    int32_t bits[3] = {};
    void *gammas[3] = {};
    int16_t dither[3] = {0, 0, 0};
    ASSERT_EQ(ctL7_GetHtDitherGamma(&work.record, "P", 0x81, dither, bits, gammas), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bits[i], 12);
        const auto *gamma = static_cast<const uint16_t *>(gammas[i]);
        EXPECT_EQ(gamma[99], 99 * 40);
        EXPECT_EQ(gamma[kDitherGammaEntries - 1], 99 * 40);  // padded with the last value
        EXPECT_EQ((*work).lpTables[3][i], gammas[i]);        // a copy Release frees
    }
    // A monochrome gamma long enough is handed out from the image, without a copy.
    Work mono(7, {Gamma(0x03040200, 8, Filled(kDitherGammaEntries, 0x21))});
    void *monoGammas[3] = {};
    ASSERT_EQ(ctL7_GetHtDitherGamma(&mono.record, "P", 0x00, dither, bits, monoGammas), 1);
    EXPECT_EQ((*mono).lpTables[3][0], nullptr);
    EXPECT_EQ(static_cast<const uint8_t *>(monoGammas[0])[kDitherGammaEntries - 1], 0x21);
}

TEST(CtParameters, ANullPrinterNameTakesTheFirstModelRow) {
    // Level 8's first row is a VORNEL engine: without soft tables it answers identity tables.
    Work work(8, ColourLuts());
    Params named;
    EXPECT_EQ(named.Get(work, "P", 0x01), 0);  // no row
    Params first;
    EXPECT_EQ(first.Get(work, nullptr, 0x01), 1);
    EXPECT_EQ(first.table3[0][1000], 1000);  // 10-bit identity from the engine
    EXPECT_EQ(first.transferID[0], 5u);      // no fallback identifier
}

TEST(CtParameters, UserCalibrationTablesOfLevelNine) {
    auto blocks = std::make_unique<std::array<std::vector<uint16_t>, 3>>();
    USERCALIBTBL entries[4] = {};
    for (int k = 0; k < 3; ++k) {
        (*blocks)[k].assign(4 * 256, 0x7777);
        entries[k].dwObjectID = static_cast<uint32_t>(k);
        entries[k].dwTargetDensityType = 1;
        entries[k].lpCalibrationTable = (*blocks)[k].data();
    }
    entries[1].dwMediaType = 1;
    USERCALIBINFO info = {3, 8, 12, entries};
    // Entry 1's identifier: media 1 -> 2, colour without 0x10/0x80/0x04 -> 1, type 1 plain -> 6.
    ASSERT_EQ(ctL9_GetCalibDataID(&info, 0x01, 0, 1), 0x13020106u);
    ASSERT_EQ(ctL9_GetCalibDataID(&info, 0x01, 0x2000, 0), 0x1301010Fu);
    ASSERT_EQ(ctL9_GetCalibDataID(&info, 0x00, 0x92, 0), 0x13010306u);  // mono 0x10 with 0x02
    EXPECT_EQ(ctL9_GetCalibDataID(&info, 0x01, 0, 3), 0u);
    EXPECT_EQ(ctL9_GetCalibDataID(nullptr, 0x01, 0, 0), 0u);

    // Entry 1 has a default record of the right depths; entry 2's is larger than its table.
    Bytes table1;
    for (int v = 0; v < 4 * 256; ++v) {
        table1.push_back(static_cast<uint8_t>(v & 0xFF));
        table1.push_back(static_cast<uint8_t>(v >> 8));
    }
    const uint32_t id2 = ctL9_GetCalibDataID(&info, 0x01, 0, 2);
    Work work(9, {CtPayload16(0x13020106, {0, 8, 12}, table1),
                  CtPayload16(id2, {0, 8, 12}, Filled(4 * 256 * 2 + 2, 1))});
    Params p;
    p.userCalib = &info;
    p.userCalibType = 2;
    EXPECT_EQ(p.Get(work, "P", 0x01), 1);
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ((*blocks)[0][c * 256 + j], j * 16);       // straight line 0, 16, ... 4080
            ASSERT_EQ((*blocks)[2][c * 256 + j], j * 16);       // oversized record refused
            ASSERT_EQ((*blocks)[1][c * 256 + j], c * 256 + j);  // copied as stored
        }
    EXPECT_EQ(p.table3[0][5], 0xBEEF);  // TRUE: no fallback

    // An entry without a table: the others are filled, then the fallback answers FALSE.
    entries[1].lpCalibrationTable = nullptr;
    (*blocks)[0].assign(4 * 256, 0);
    Params q;
    q.userCalib = &info;
    q.userCalibType = 2;
    EXPECT_EQ(q.Get(work, "P", 0x01), 0);
    EXPECT_EQ((*blocks)[0][255], 4080);
    EXPECT_EQ(q.table3[0][4080], 1020);
    // Any other type leaves the tables and answers TRUE.
    entries[1].lpCalibrationTable = (*blocks)[1].data();
    (*blocks)[0].assign(4 * 256, 3);
    Params r;
    r.userCalib = &info;
    r.userCalibType = 1;
    EXPECT_EQ(r.Get(work, "P", 0x01), 1);
    EXPECT_EQ((*blocks)[0][100], 3);
}

TEST(CtParameters, SubObjectCountCountsRecords) {
    const auto rule = [](uint32_t id, uint32_t type) {
        return CtPayload16(id, {1, type, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    };
    Work work(7, {rule(0x0A010000, 0x8101), rule(0x0A030000, 0x8201)});
    EXPECT_EQ(work.table->lpfnCTL6GetSubObjectCount(&work.record, "P", 0), 2);
    uint32_t w[7];
    EXPECT_EQ(work.table->lpfnCTL6GetSubObjectData(&work.record, "P", 0, 1, &w[0], &w[1], &w[2],
                                                   &w[3], &w[4], &w[5], &w[6]),
              1);
    EXPECT_EQ(w[0], 0x8101u);  // word 1: sub-object type
    EXPECT_EQ(w[1], 1u);       // word 0: initialize type
    EXPECT_EQ(w[2], 2u);
    for (uint32_t index : {0u, 2u, 4u})
        EXPECT_EQ(CTL7_GetSubObjectData(&work.record, "P", 0, index, &w[0], &w[1], &w[2], &w[3],
                                        &w[4], &w[5], &w[6]),
                  0);
    void *none = nullptr;
    EXPECT_EQ(CTL7_GetSubObjectCount(&none, "P", 0), 0);
    EXPECT_EQ(ctL7_GetGrayToKID(&none, "P", 0, 0), 0u);
}

TEST(CtParameters, GammaIdentifiers) {
    struct Case {
        int16_t mode, dither;
        uint32_t id;
    };
    const Case cases[] = {
        {0x01, 0x10, 0x03030200},   {0x01, 0x80, 0x03020200},   {0x01, 0x2000, 0x03010600},
        {0x01, 0x2080, 0x03020200}, {0x00, 0x2000, 0x03040600}, {0x00, 0x0401, 0x03040300},
        {0x01, 0x0009, 0x03010400}, {0x00, 0x0011, 0x03060100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ctL8_GetHtGammaDataID(c.mode, c.dither), c.id) << c.dither;
}

TEST(CtParameters, LevelSevenLimitsTheTonerOfItsModelsBeforeCopying) {
    Bytes lut;
    for (int e = 0; e < 4096; ++e)
        for (int k = 0; k < 4; ++k) lut.push_back(255);
    Work work(7, {CtPayload12(0x01010101, 4, lut)}, "Zorvan LBP-C710 KD");
    Params p;
    p.calib3.chFvalue_C = 2;
    p.Get(work, "Zorvan LBP-C710 KD", 0x01);
    ASSERT_NE(p.lutparam[0].lpLut1, nullptr);
    const auto *copy = static_cast<uint8_t *>(p.lutparam[0].lpLut1);
    EXPECT_LE(copy[0] + copy[1] + copy[2] + copy[3], 4 * 255 - 1);
    EXPECT_EQ(copy[3], 255);
    EXPECT_EQ(p.calib3.chFvalue_C, 0);
}

}  // namespace
