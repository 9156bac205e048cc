// The finishing converters on their known values and layouts, and the choice of converters per
// kind with the correction buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "colour/QEMVX/cms_conv.h"
#include "colour/QEMVX/cms_fixed.h"
#include "colour/portability/wcl.h"

namespace {

// Runs the single-colour and line converters on hand-built matching objects, then has the
// CmsConv_LoopInit functions choose converters and compares the function pointers they store. The
// objects come from NewObject, which value-initialises them, so a table slot that no init function
// writes reads as null. A test fills in switches, types, tables and caches first, calls a
// converter or an init function next, and reads the results last. The init functions also set up
// lpCorrectBuf, which the tests free themselves because no finishing entry point is called here.
std::unique_ptr<DRASK_OBJ2> NewObject() {
    return std::make_unique<DRASK_OBJ2>();
}

// Packs the first argument into the lowest byte and leaves the top byte 0: Word(0x11, 0x22, 0x33)
// is 0x00332211. Swapping the first and last arguments therefore turns an R-low colour into an
// R-high one.
uint32_t Word(uint8_t low, uint8_t mid, uint8_t high) {
    return low | uint32_t(mid) << 8 | uint32_t(high) << 16;
}

// Expected greys include the rounding. The sRGB formula weighs 21, 72 and 7 over 100 and
// truncates, so blue is 7 * 255 / 100 = 17.85, giving 17, while 1,1,1 gives exactly 1. The average
// of 1,1,2 is 4 / 3, giving 1. The device grey case runs with no table in the object and still
// yields a plain grey.
TEST(CmsConverters, GreyFormulasOnKnownColours) {
    auto o = NewObject();
    struct Case {
        const char *what;
        LPFN_CMSCONV1C converter;
        std::array<uint8_t, 3> rgb;
        uint32_t grey;
    } cases[] = {
        {"sRGB white", CmsConv_1C_1ch_sRGBtoGray, {255, 255, 255}, 255},
        {"sRGB 1", CmsConv_1C_1ch_sRGBtoGray, {1, 1, 1}, 1},
        {"sRGB blue", CmsConv_1C_1ch_sRGBtoGray, {0, 0, 255}, 17},
        {"TEMS red", CmsConv_1C_1ch_NTSCTEMStoGray, {255, 0, 0}, 76},
        {"PCL white", CmsConv_1C_1ch_NTSCPCLtoGray, {255, 255, 255}, 255},
        {"PCL 128", CmsConv_1C_1ch_NTSCPCLtoGray, {128, 128, 128}, 128},
        {"new PCL 128", CmsConv_1C_1ch_NewNTSCPCLtoGray, {128, 128, 128}, 97},
        {"average 1,1,2", CmsConv_1C_1ch_AverageGray, {1, 1, 2}, 1},
        {"KWT grey of sRGB red", CmsConv_1C_1ch_sRGBtoKWTGray, {255, 0, 0}, 102},
        {"device grey of red", CmsConv_1C_1ch_dRGBtodGray, {255, 0, 0}, 53},
        {"sRGB device grey without table", CmsConv_1C_1ch_sRGBtodGray_2, {0, 255, 0}, 184},
    };
    for (const Case &c : cases) {
        // Order 3 reads R low, order 4 R high; the top byte is ignored.
        EXPECT_EQ(c.converter(o.get(), 0xAB000000 | Word(c.rgb[0], c.rgb[1], c.rgb[2]), 0, 3),
                  c.grey)
            << c.what;
        // The same colour mirrored, and with kind 1 in place of 0, must give the same grey: these
        // formulas depend on neither.
        EXPECT_EQ(c.converter(o.get(), Word(c.rgb[2], c.rgb[1], c.rgb[0]), 1, 4), c.grey) << c.what;
    }
    // Three-channel forms put the grey in all three bytes and clear the top byte.
    EXPECT_EQ(CmsConv_1C_3ch_sRGBtoGray(o.get(), 0xFF0000FF, 0, 0), 0x00353535u);
    // Order 1 has R in bits 16 to 23, so this is pure red and gives the 76 (0x4C) of the TEMS red
    // case above.
    EXPECT_EQ(CmsConv_1C_3ch_NTSCTEMStoGray(o.get(), 0x00FF0000, 2, 1), 0x004C4C4Cu);
}

TEST(CmsConverters, DeviceRgbUsesTheTableAndTheColourCache) {
    auto o = NewObject();
    // An inverting table makes a real look-up differ from both a pass-through and a zero answer.
    // Nodes lie 17 apart, r runs fastest, and node 15 stands for 255.
    std::vector<uint32_t> lut(kLutNodes);
    for (uint32_t b = 0; b < 16; ++b)
        for (uint32_t g = 0; g < 16; ++g)
            for (uint32_t r = 0; r < 16; ++r)
                lut[r + 16 * g + 256 * b] =
                    (255 - 17 * r) | (255 - 17 * g) << 8 | (255 - 17 * b) << 16;
    std::vector<CMSCOLORCACHE> cache(kColorCacheEntries);
    // Table and cache are attached to kind 1, so the calls below pass 1 as the kind. The object
    // just points at the two vectors, which stay owned by the test.
    o->obj[1].u.G.lpLut = reinterpret_cast<uint8_t *>(lut.data());
    o->obj[1].u.G.lpdt_ColorCache = cache.data();
    // A fresh cache answers black from its zero-filled entry, without the table.
    EXPECT_EQ(CmsConv_1C_3ch_sRGBtodRGB(o.get(), 0, 1, 0), 0u);
    // Orders 1 and 2 give the same single colour; the top byte is kept.
    const uint32_t inverted = CmsConv_1C_3ch_sRGBtodRGB_2(o.get(), 0x7F112233, 1, 1);
    // The channels sit exactly on nodes 1, 2 and 3: 0x11 is 17 and becomes 255 - 17 = 238 (0xEE),
    // 0x22 becomes 0xDD and 0x33 becomes 0xCC.
    EXPECT_EQ(inverted, 0x7FEEDDCCu);
    EXPECT_EQ(CmsConv_1C_3ch_sRGBtodRGB_2(o.get(), 0x7F112233, 1, 2), inverted);
    // The cache index is R + G / 2 + 2 * B, here 17 + 17 + 102 = 136. The top byte takes no part
    // in it, yet it is stored in dwColor and compared, which is why the next look-up collides.
    const uint32_t index = 0x11 + (0x22 >> 1) + 2 * 0x33;
    EXPECT_EQ(cache[index].dwColor, 0x7F112233u);
    // Another top byte is another key on the same index: it is looked up again and evicts.
    cache[index].R = 1;  // a stale answer would show
    EXPECT_EQ(CmsConv_1C_3ch_sRGBtodRGB_2(o.get(), 0x01112233, 1, 2), 0x01EEDDCCu);
    EXPECT_EQ(cache[index].dwColor, 0x01112233u);
    // Lines: four-byte pixels keep the destination's fourth byte.
    // Black meets the fresh cache's zero entry, which answers it without the table.
    uint8_t line[8] = {0x33, 0x22, 0x11, 0x99, 0, 0, 0, 0x98};
    // The destination's fourth bytes differ from the source's 0x99 and 0x98, so the result shows
    // whose byte survived.
    uint8_t out[8] = {0, 0, 0, 0x55, 0, 0, 0, 0x56};
    CmsConv_1R_3ch_sRGBtodRGB(o.get(), line, out, 2, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0xCC, 0xDD, 0xEE, 0x55, 0, 0, 0, 0x56}));
}

TEST(CmsConverters, PixelSizesFollowTheOrder) {
    auto o = NewObject();
    const uint8_t source[12] = {30, 60, 90, 7, 10, 20, 40, 8, 0, 0, 0, 9};
    uint8_t grey[4] = {};
    // Order 4 reads three-byte B, G, R pixels; order 5 four-byte ones.
    CmsConv_1R_1ch_AverageGray(o.get(), const_cast<uint8_t *>(source), grey, 4, 0, 4);
    // Three-byte reading crosses the four-byte groups: 30,60,90 gives 60, then 7,10,20 gives 12,
    // then 40,8,0 gives 16, then 0,0,9 gives 3.
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), (std::vector<uint8_t>{60, 12, 16, 3}));
    CmsConv_1R_1ch_AverageGray(o.get(), const_cast<uint8_t *>(source), grey, 3, 0, 5);
    // With a stride of four the bytes 7, 8 and 9 are skipped: 10,20,40 sums to 70 and gives 23.
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 3), (std::vector<uint8_t>{60, 23, 0}));
    // The plain grey formulas carry the fourth byte over, the table greys leave it.
    uint8_t out[12] = {};
    // The 0xEE prefill tells a byte left alone from one copied out of the source.
    std::fill(out, out + 12, 0xEE);
    CmsConv_1R_3ch_AverageGray(o.get(), const_cast<uint8_t *>(source), out, 3, 0, 2);
    EXPECT_EQ(out[3], 7);
    EXPECT_EQ(out[4], 23);
    std::fill(out, out + 12, 0xEE);
    CmsConv_1R_3ch_dRGBtodGray(o.get(), const_cast<uint8_t *>(source), out, 3, 0, 2);
    EXPECT_EQ(out[3], 0xEE);
    // The KWT RGB line copies first, so the fourth byte travels with the copy.
    std::fill(out, out + 12, 0xEE);
    CmsConv_1R_3ch_sRGBtoKWTRGB(o.get(), const_cast<uint8_t *>(source), out, 3, 0, 2);
    EXPECT_EQ(out[3], 7);
    EXPECT_EQ(out[11], 9);
}

// The converters a built object gets, by mono or colour, gamma-correction and grey type.
TEST(CmsConverterTables, ChoiceByModeTypesAndMatching) {
    // A null "three" means the init function leaves that slot untouched, so it keeps the null of
    // the fresh object. version2 selects CmsConv_LoopInit2, which differs in two ways here: it
    // treats switch 2 as matched, and it picks the _2 converters for device gamma.
    struct Case {
        const char *what;
        bool version2;
        int16_t mono;
        uint32_t gammaType, greyType;
        char sw;  // MatchGamma_sw of every kind
        LPFN_CMSCONV1C three, one;
    } cases[] = {
        {"mono, gamma type 0", false, 1, 0, 0, 1, nullptr, CmsConv_1C_1ch_sRGBtoGray},
        {"mono KWT matched", false, 1, 1, 2, 1, CmsConv_1C_3ch_KWTRGBtoKWTGray,
         CmsConv_1C_1ch_sRGBtoGray},
        {"mono KWT gamma", false, 1, 1, 1, 0, CmsConv_1C_3ch_sRGBtoKWTGray,
         CmsConv_1C_1ch_sRGBtoKWTGray},
        {"mono device matched", true, 1, 2, 1, 2, CmsConv_1C_3ch_dRGBtodGray,
         CmsConv_1C_1ch_KWTRGBtoKWTGray},
        {"mono device gamma v1", false, 1, 2, 5, 0, CmsConv_1C_3ch_sRGBtodGray,
         CmsConv_1C_1ch_sRGBtodGray},
        {"mono device gamma v2", true, 1, 2, 5, 0, CmsConv_1C_3ch_sRGBtodGray_2,
         CmsConv_1C_1ch_sRGBtodGray_2},
        {"v1 switch 2 is not matched", false, 1, 2, 5, 2, CmsConv_1C_3ch_sRGBtodGray,
         CmsConv_1C_1ch_sRGBtodGray},
        {"v2 switch 2 is matched", true, 2, 2, 5, 2, nullptr, CmsConv_1C_1ch_dRGBtodGray},
        {"colour KWT gamma", false, 2, 1, 3, 0, CmsConv_1C_3ch_sRGBtoKWTRGB,
         CmsConv_1C_1ch_NTSCPCLtoGray},
        {"colour device v2", true, 2, 2, 4, 0, CmsConv_1C_3ch_sRGBtodRGB_2,
         CmsConv_1C_1ch_NTSCTEMStoGray},
        {"colour matched keeps", false, 2, 1, 6, 1, nullptr, CmsConv_1C_1ch_NewNTSCPCLtoGray},
        {"grey type 0", false, 2, 3, 0, 0, nullptr, CmsConv_1C_1ch_sRGBtoGray},
        {"grey type 2", false, 2, 3, 2, 0, nullptr, CmsConv_1C_1ch_sRGBtoGray},
        {"grey type 7", false, 2, 3, 7, 0, nullptr, CmsConv_1C_1ch_AverageGray},
        {"grey type 9", false, 2, 3, 9, 0, nullptr, CmsConv_1C_1ch_sRGBtoGray},
    };
    for (const Case &c : cases) {
        auto o = NewObject();
        o->ColorMono_sw = c.mono;
        o->dwGammaCorrectionType = c.gammaType;
        o->dwRGBtoGrayType = c.greyType;
        // With the same switch in each kind, every slot must end up with the same pair of
        // converters, which the loop over k relies on.
        for (auto &kind : o->obj) kind.MatchGamma_sw = c.sw;
        c.version2 ? CmsConv_LoopInit2(o.get()) : CmsConv_LoopInit(o.get());
        for (int k = 0; k < kCmsKinds; ++k) {
            EXPECT_EQ(o->pfnCMSCONV_1Color3ch[k], c.three) << c.what;
            EXPECT_EQ(o->pfnCMSCONV_1Color1ch[k], c.one) << c.what;
            EXPECT_EQ(o->pfnCMSCONV_1Raster1ch[k] != nullptr, true) << c.what;
        }
        EXPECT_EQ(o->iCorrectBufSize, kCorrectBufSize) << c.what;
        // Each init call leaves a correction buffer in the object, so it is released once per
        // case.
        zrWclHeapFree(nullptr, 0, o->lpCorrectBuf);
    }
}

TEST(CmsConverterTables, SubObjectRulesHandConvertersOverAndTheLaterSlot2RuleWins) {
    auto o = NewObject();
    auto next = NewObject();
    o->ColorMono_sw = 2;
    o->dwGammaCorrectionType = 2;
    o->dwRGBtoGrayType = 7;
    o->obj[0].MatchGamma_sw = 1;  // keeps whatever it had
    // Planted before the init call. Kind 0 is matched in a colour object, so init does not
    // overwrite it, and it marks converters handed over from kind 0.
    o->pfnCMSCONV_1Color3ch[0] = CmsConv_1C_3ch_AverageGray;
    const std::size_t size = SubObjInfoSize(4);
    // The record ends in a variable number of rules, so its size comes from SubObjInfoSize(4)
    // rather than sizeof; calloc zeroes the fields that are not set here.
    auto *info = static_cast<CMSSUBOBJINFO *>(std::calloc(1, size));
    info->wSubObjectCount = 4;
    info->data[0] = {0x8201, 1, 1, 0, 0, 0, 0};
    info->data[1] = {0x9000, 1, 0, 0, 0, 0, 0};
    info->data[2] = {0x9001, 1, 2, 0, 0, 0, 0};
    info->data[3] = {0x8101, 0, 0, 0, 0, 0, 0};  // not initialize type 1
    o->lpCmsSubObjInfo = info;
    o->lpNext = next.get();
    CmsConv_LoopInit(o.get());
    EXPECT_EQ(next->pfnCMSCONV_1Color3ch[1], CmsConv_1C_3ch_sRGBtodRGB);
    // Rule 0x9000 first puts kind 0's average grey into slot 2, then rule 0x9001 replaces it with
    // kind 2's converter. Reversing the rule order would change this result.
    EXPECT_EQ(next->pfnCMSCONV_1Color3ch[2], CmsConv_1C_3ch_sRGBtodRGB) << "from kind 2, later";
    EXPECT_EQ(next->pfnCMSCONV_1Color1ch[2], CmsConv_1C_1ch_AverageGray);
    // Rule 0x8101 has 0 as its second field, so it hands nothover and slot 0 stays null.
    EXPECT_EQ(next->pfnCMSCONV_1Color3ch[0], nullptr);
    // Both objects share one buffer, so it is freed once, through the first object.
    EXPECT_EQ(next->lpCorrectBuf, o->lpCorrectBuf);
    std::free(info);
    zrWclHeapFree(nullptr, 0, o->lpCorrectBuf);
}

TEST(CmsConverterTables, Level5FillsEntry0OfAllFourTables) {
    const std::pair<uint32_t, LPFN_CMSCONV1C> cases[] = {{3, CmsConv_1C_3ch_NTSCPCLtoGray},
                                                         {4, CmsConv_1C_3ch_NTSCTEMStoGray},
                                                         {7, CmsConv_1C_3ch_AverageGray},
                                                         {5, CmsConv_1C_3ch_sRGBtoGray}};
    // Types 3, 4 and 7 have a converter of their own; type 5 falls back to the sRGB grey.
    for (auto [type, three] : cases) {
        auto o = NewObject();
        o->dwRGBtoGrayType = type;
        CmsConv_LoopInitForTruth(o.get());
        EXPECT_EQ(o->pfnCMSCONV_1Color3ch[0], three) << type;
        EXPECT_NE(o->pfnCMSCONV_1Raster1ch[0], nullptr);
        // This init function fills entry 0 alone; the slots of the other kinds stay as they were.
        EXPECT_EQ(o->pfnCMSCONV_1Color3ch[1], nullptr);
        zrWclHeapFree(nullptr, 0, o->lpCorrectBuf);
    }
    // A null object must be accepted without a crash.
    CmsConv_LoopInitForTruth(nullptr);
}

}  // namespace
