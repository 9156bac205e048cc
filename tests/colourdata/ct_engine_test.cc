// The installed colour-data module behind the colour-table objects: the engine loads it by bare
// name, asks the level the data file offers and fills its record through the level's getter.
// Runs inside the sandbox, where the Libs folder holds the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "colour/CMLIB32/ct_records.h"
#include "colour/CMLIB32/ctobj.h"
#include "colour/calib_records.h"
#include "tests/colourdata/ct_fixture.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

constexpr uint16_t kPdl = 0xD000;  // the PDL whose colour module is libzvlumocmr.so

Bytes Lut(uint8_t seed) {
    Bytes lut(262144);
    for (std::size_t i = 0; i < lut.size(); ++i)
        lut[i] = static_cast<uint8_t>((i * 13 + seed) >> 2);
    return lut;
}

void WriteDataFile(const TempDir &dir, const Bytes &bytes) {
    // The fallback name: the printer is in no model list of the module.
    writeFile(dir.file("CMDFKDK.DAT"), std::string(bytes.begin(), bytes.end()));
}

// One colour line through a record started for the printer on a data file with the given LUT
// payload; the record as it stood before the end.
std::vector<uint8_t> Line(int level, uint8_t seed, const char *printer, CTPARAMEX2 *record,
                          Bytes *lut1 = nullptr) {
    TempDir dir("zvctmod");
    WriteDataFile(dir, CtFile({CtPayload12(0x01010101, 4, Lut(seed)),
                               CtPayload12(0x01010201, 4, Lut(seed + 1))},
                              static_cast<uint32_t>(level), printer));
    UCparmEx ucp = {};
    ucp.mode = 0x01;
    std::string folder = dir.path();
    CTPARAMEX2 *rec = CT_startExExt2(&ucp, printer, kPdl, folder.data());
    if (rec == nullptr) return {};
    std::vector<uint8_t> src(3 * 64), dst(4 * 64, 0);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29);
    CT_1RasterEx(rec, src.data(), dst.data(), 0, 64, 0, 0, 0, 0);
    *record = *rec;
    if (lut1 != nullptr && rec->lutparam[0].lpLut1 != nullptr) {
        const auto *bytes = static_cast<const uint8_t *>(rec->lutparam[0].lpLut1);
        lut1->assign(bytes, bytes + 262144);
    }
    CT_endExExt(rec);
    return dst;
}

TEST(ColourTableObjectsWithTheModule, EachLevelFillsTheRecordFromTheDataFile) {
    for (int level = 6; level <= 9; ++level) {
        SCOPED_TRACE(level);
        CTPARAMEX2 seen{};
        Bytes lut;
        ASSERT_FALSE(Line(level, 1, "P", &seen, &lut).empty()) << "no record";
        EXPECT_NE(seen.hInfoDLL, nullptr);
        EXPECT_EQ(lut, Lut(1));  // the module's copy of the file's LUT
        EXPECT_NE(seen.lutparam[0].lpLut2, nullptr);
        // No model row: the LUT's transfer identifier gives way to the fallback's.
        EXPECT_EQ(seen.dwColorTrasferID[0], 9999u);
    }
}

TEST(ColourTableObjectsWithTheModule, ALineFollowsTheLutOfTheDataFile) {
    // A level-8 model row whose engine answers without soft tables keeps the LUT's identifier.
    const char *printer = "Zorvan LBP-C810 KD";
    CTPARAMEX2 seen{};
    const std::vector<uint8_t> a = Line(8, 1, printer, &seen);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(seen.dwColorTrasferID[0], 4u);
    EXPECT_NE(a, Line(8, 77, printer, &seen));
}

// A T521 calibration record with its blocks at the sizes the engine reads.
struct T521Record {
    std::array<std::vector<uint8_t>, 4> current;
    std::array<std::vector<uint16_t>, 2> soft;

    void Fill(CALIB3 &cal) {
        void **currentSlots[4] = {&cal.lpDhalf_Y_Current, &cal.lpDhalf_M_Current,
                                  &cal.lpDhalf_C_Current, &cal.lpDhalf_K_Current};
        void **softSlots[4] = {&cal.lpDhalf_Y_SoftCalib, &cal.lpDhalf_M_SoftCalib,
                               &cal.lpDhalf_C_SoftCalib, &cal.lpDhalf_K_SoftCalib};
        for (int c = 0; c < 4; ++c) {
            current[c] = {200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90};
            *currentSlots[c] = current[c].data();
            *softSlots[c] = current[c].data();
        }
        for (int s = 0; s < 2; ++s) {
            soft[s].resize(4 * 4081);
            for (int i = 0; i < 4 * 4081; ++i) {
                const uint16_t v = static_cast<uint16_t>(std::min(4080, i % 4081 + 20 * s));
                soft[s][i] = static_cast<uint16_t>(v >> 8 | v << 8);  // stored big-endian
            }
        }
        cal.lpCalibTable_SoftCalib_0 = soft[0].data();
        cal.lpCalibTable_SoftCalib_1 = soft[1].data();
    }
};

TEST(ColourTableObjectsWithTheModule, T521StartsRepeatAndLeaveTheCalibrationRecordAlone) {
    const std::string printer = "Zorvan LBP-C610 KD";  // a T521 model row of level 6
    TempDir dir("zvctt521");
    Bytes gamma(4093, 0);
    for (std::size_t i = 0; i < gamma.size(); ++i) gamma[i] = static_cast<uint8_t>(i / 16);
    const CtRecordSpec gammaRecord = {0x03010200,
                                      {CmdfFamily::kColourTable, 21, {}, {2, 0, 0, 8}, gamma}};
    WriteDataFile(dir, CtFile({CtPayload12(0x01010101, 4, Lut(3)), gammaRecord}, 6, printer));
    UCparm ucp = {};
    ucp.mode = 0x01;
    T521Record blocks;
    blocks.Fill(ucp.calib3);
    const std::array<std::vector<uint16_t>, 2> before = blocks.soft;
    std::string folder = dir.path();
    std::vector<uint16_t> tables[2];
    for (auto &out : tables) {
        CTPARAMEX *rec = CT_startExExt(&ucp, printer.c_str(), kPdl, folder.data());
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(rec->lpdt_CalOutputTABLE3[0][0], nullptr);
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 4; ++c)
                out.insert(out.end(), rec->lpdt_CalOutputTABLE3[o][c],
                           rec->lpdt_CalOutputTABLE3[o][c] + 4081);
        EXPECT_NE(rec->dwColorTrasferID[0], 9999u);  // the engine function answered
        CT_endExExt(rec);
    }
    EXPECT_EQ(tables[0], tables[1]);
    bool calibrated = false;
    for (int i = 0; i < 4081; ++i) calibrated |= tables[0][i] != (i + 2) >> 2;
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(blocks.soft, before);
}

// A level-10 data file: the grey-to-K switch, a grey-to-K LUT of transfer type 4 whose entries
// (stored little-endian) are (255 - g) x 16, and the given records.
Bytes Level10File(std::vector<CtRecordSpec> more) {
    Bytes mono;
    for (int g = 0; g < 256; ++g) {
        const uint16_t v = static_cast<uint16_t>((255 - g) * 16);
        mono.push_back(static_cast<uint8_t>(v));
        mono.push_back(static_cast<uint8_t>(v >> 8));
    }
    std::vector<CtRecordSpec> records = {
        CtWords(0x07000000, 0, 1), CtPayload16(0x08010000, {4}, mono),
        CtPayload12(0x01010101, 4, Lut(5)), CtPayload12(0x01010201, 4, Lut(6))};
    records.insert(records.end(), more.begin(), more.end());
    return CtFile(records, 10, "P");
}

TEST(ColourTableObjectsWithTheModule, Level10GreyLineRunsThroughTheFourCurves) {
    TempDir dir("zvctl10");
    WriteDataFile(dir, Level10File({CtWords(0x14000000, 0, 1)}));
    // One Corvit user table per object, big-endian as the caller keeps them; black entries above
    // 255 check the 4080 limit.
    std::vector<uint8_t> table(4 * 256 * 2);
    auto value = [](int j) { return static_cast<uint16_t>(j < 200 ? j : 2 * j); };
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 256; ++j) {
            table[2 * (c * 256 + j)] = static_cast<uint8_t>(value(j) >> 8);
            table[2 * (c * 256 + j) + 1] = static_cast<uint8_t>(value(j));
        }
    USERCALIBTBL entries[3] = {
        {1, 0, 0, table.data()}, {1, 1, 0, table.data()}, {1, 2, 0, table.data()}};
    USERCALIBINFO info = {3, 8, 8, entries};
    UCparmEx ucp = {};
    ucp.mode = 0x00;
    ucp.calib4.lpUserCalibInfo = &info;
    std::string folder = dir.path();
    CTPARAMEX2 *rec = CT_startExExt2(&ucp, "P", kPdl, folder.data());
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->lpCBCLUT[0], nullptr);
    EXPECT_EQ(rec->dwGrayToKTransferID[0], 4u);
    ASSERT_NE(rec->lpEdge, nullptr);
    EXPECT_NE(rec->lpEdge->lpCBCLUT[0], nullptr);
    EXPECT_NE(rec->lpEdge->gammalutparam[0].lpDefaultLUT, nullptr);
    EXPECT_EQ(rec->lpEdge->dwGrayToKTransferID[0], 4u);
    std::vector<uint8_t> src(256), dst(256, 0xAA);
    for (int g = 0; g < 256; ++g) src[g] = static_cast<uint8_t>(g);
    for (int object = 0; object < 3; ++object) {
        SCOPED_TRACE(object);
        ASSERT_EQ(CT_GrayToK1RasterEx(rec, src.data(), dst.data(), 0, 256, 0, object), 1);
        const uint16_t *k = rec->lpCBCLUT[0] + 3 * 4081;
        for (int g = 0; g < 256; ++g) {
            const int m = (255 - g) * 16;
            // CBC, Dhalf and Default are the module's identity curves here; Corvit is the
            // user's table resampled to 12 bits.
            const int corvit = std::min(value(m >> 4) << 4, 4080);
            ASSERT_EQ(k[m], m);
            ASSERT_EQ(dst[g], corvit >> 4) << g;
        }
    }
    CT_endExExt(rec);
}

TEST(ColourTableObjectsWithTheModule, Level10TorCurvesStayWithinTwelveBits) {
    Bytes curve;
    for (int i = 0; i < 1024; ++i) {
        const uint32_t v = static_cast<uint32_t>(i % 256 * 17);  // up to 4335
        for (int b = 0; b < 4; ++b) curve.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
    for (bool edge : {false, true}) {
        SCOPED_TRACE(edge);
        TempDir dir("zvctl10tor");
        std::vector<CtRecordSpec> more = {CtPayload16(0x10000000, {}, curve),
                                          CtPayload16(0x11000000, {}, curve),
                                          CtWords(0x12000000, 0, 301)};
        if (edge) more.push_back(CtWords(0x14000000, 0, 1));
        WriteDataFile(dir, Level10File(more));
        UCparmEx ucp = {};
        ucp.mode = 0x01;
        std::string folder = dir.path();
        CTPARAMEX2 *rec = CT_startExExt2(&ucp, "P", kPdl, folder.data());
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->lpEdge != nullptr, edge);
        for (CTPARAMEX2 *r : {rec, rec->lpEdge}) {
            if (r == nullptr) continue;
            const TORPARAM *tor = r->ctParamMain.lpTORParam;
            ASSERT_NE(tor, nullptr);
            EXPECT_EQ(tor->dwTORLimit, 4801u);
            uint32_t largest = 0;
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4081; ++l)
                    largest = std::max({largest, tor->dwTORPreLut[c][l], tor->dwTORPostLut[c][l]});
            EXPECT_EQ(largest, 4080u);
        }
        CT_endExExt(rec);
    }
}

}  // namespace
}  // namespace zv::test
