// The installed colour-data module behind the colour-table objects: the engine loads it by bare
// name, asks the level the data file offers and fills its record through the level's getter.
// Runs inside the sandbox, where the Libs folder holds the module.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zv::test
