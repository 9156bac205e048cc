/*
 * Checks how the driver name and the job options lead to halftone numbers, resolutions,
 * calibration settings and default calibration records. Most tests walk a table: Context makes a
 * context that holds only a driver name, Options makes the job's list, and the outputs are
 * compared with the row. The driver name selects the family, and the halftone numbers checked
 * first feed the later settings and density types. Ownership differs between the records: the
 * Calib3 tables are copies that the caller frees, while the Calib4 block and its rows belong to
 * the caller and are filled in place.
 */
#include "digest/calib_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zv::digest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A job option list holding `pairs`; never empty, as the service's lists are not.
OptionListPtr Options(Pairs pairs) {
    // The pairs are passed by value, so the case tables stay unchanged. The extra option goes
    // first, which keeps the others in their order.
    pairs.insert(pairs.begin(), {"PageSize", "A4"});
    OptionListItem *head = nullptr;
    // Items are added at the front, so walking backwards gives the list the order of the pairs.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        info_common_optlist_additem_front(&head, it->first.c_str(), it->second.c_str());
    }
    return OptionListPtr(head);
}

std::unique_ptr<AnalyzerContext> Context(const char *driverName) {
    auto ctx = std::make_unique<AnalyzerContext>();
    // A null name leaves the context's default, which the tables below use as the case without a
    // driver.
    if (driverName) ctx->driverName = driverName;
    return ctx;
}

std::array<int64_t, 3> Halftones(const Pairs &pairs) {
    // No case expects -1, so an output that was left unwritten fails the comparison.
    std::array<int64_t, 3> h{-1, -1, -1};
    OptionListPtr options = Options(pairs);
    EXPECT_EQ(analyze_common_get_halftone(options.get(), &h[0], &h[1], &h[2]), 0);
    return h;
}

// Frees the soft-calibration tables a default record received.
struct Calib3Owner {
    // Starts zeroed, so when no tables were handed out the destructor frees null pointers, which
    // does nothing. As a local of the loop body the owner also cleans up on continue and after a
    // failed ASSERT.
    ZRCalib3 record{};
    ~Calib3Owner() {
        free(record.pCalibTable_SoftCalib_0);
        free(record.pCalibTable_SoftCalib_1);
    }
};

TEST(CalibDefaults, HalftoneOptionsGiveThreeHalftoneNumbers) {
    struct Case {
        Pairs options;
        std::array<int64_t, 3> expected;
    };
    // A pattern name selects the option that holds its digits, and these are taken from last to
    // first: pattern2 reads ZVHTPattern2, and 123 gives 3, 2, 1. With ZVColorMode set to Color,
    // ZVColorHalftone and the ZVCHTPattern options apply instead, so 405 gives 5, 0, 4 and the 111
    // beside it is ignored. A fixed name fills all three outputs with one number, such as 5 for
    // errdiffusion. Two digits, a character that is no digit, a missing pattern option or an
    // unknown name give 0, 0, 0.
    const Case cases[] = {
        {{{"ZVHalftone", "pattern2"}, {"ZVHTPattern2", "123"}}, {3, 2, 1}},
        {{{"ZVColorMode", "Color"}, {"ZVColorHalftone", "errdiffusion"}}, {5, 5, 5}},
        {{{"ZVColorMode", "MONO"}, {"ZVHalftone", "Resolution"}, {"ZVColorHalftone", "colortone"}},
         {2, 2, 2}},
        {{{"ZVColorMode", "Color"}, {"ZVColorHalftone", "HighResolution"}}, {3, 3, 3}},
        {{{"ZVColorMode", "Color"},
          {"ZVColorHalftone", "pattern9"},
          {"ZVCHTPattern9", "405"},
          {"ZVHTPattern9", "111"}},
         {5, 0, 4}},
        {{{"ZVColorMode", "Color"}, {"ZVColorHalftone", "pattern1"}, {"ZVCHTPattern1", "12"}},
         {0, 0, 0}},
        {{{"ZVHalftone", "pattern1"}, {"ZVHTPattern1", "1x3"}}, {0, 0, 0}},
        {{{"ZVHalftone", "pattern3"}}, {0, 0, 0}},
        {{{"ZVColorMode", "Color"}, {"ZVHalftone", "gradation"}}, {0, 0, 0}},
        {{{"ZVHalftone", "Gradation"}}, {1, 1, 1}},
        {{{"ZVHalftone", "unknown"}}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        // The value of the last option serves as the label of a failing case.
        EXPECT_EQ(Halftones(c.options), c.expected) << c.options.back().second;
    }
}

TEST(CalibDefaults, ResolutionComesFromTheKnownValuesElse600) {
    // A value must match as a whole, apart from upper and lower case. 1200x600 without dpi is
    // therefore unknown and falls back to 600 by 600, although 1200x600dpi gives 1200 by 600.
    const std::pair<const char *, std::pair<int64_t, int64_t>> cases[] = {
        {"1200x600dpi", {1200, 600}}, {"1200X1200DPI", {1200, 1200}}, {"600", {600, 600}},
        {"1200", {1200, 1200}},       {"2400x2400dpi", {600, 600}},   {"1200x600", {600, 600}},
    };
    for (const auto &[value, expected] : cases) {
        OptionListPtr options = Options({{"Resolution", value}});
        int64_t h = 0, v = 0;
        EXPECT_EQ(analyze_common_get_resolution(options.get(), &h, &v), 0);
        EXPECT_EQ(std::make_pair(h, v), expected) << value;
    }
}

TEST(CalibDefaults, Calib3SettingsFollowTheFamilyAndTheJob) {
    struct Case {
        const char *driver;
        Pairs options;
        std::array<int64_t, 3> expected;
    };
    // For QL7405 the outputs follow ZVGradation: Normal gives three zeros, High2 gives 0, 0x80000,
    // 0x10000. For QL6005 only the first output varies, with the halftone option that applies to
    // the job, ZVColorHalftone in color and ZVHalftone in mono: gradation gives 0x80000, otherwise
    // it is 0x10000. QL9999 matches no family.
    const Case cases[] = {
        {"QL7105", {}, {0, 0x10000, 0x80000}},
        {"QL7405", {{"ZVGradation", "Normal"}}, {0, 0, 0}},
        {"QL7405", {{"ZVGradation", "High2"}}, {0, 0x80000, 0x10000}},
        {"QL7505", {}, {0, 0x80000, 0x10000}},
        {"QL6005", {}, {0x10000, 0x80000, 0x10000}},
        {"QL6005", {{"ZVColorMode", "Color"}}, {0x10000, 0x80000, 0x10000}},
        {"QL6005",
         {{"ZVColorMode", "Color"}, {"ZVColorHalftone", "gradation"}},
         {0x80000, 0x80000, 0x10000}},
        {"QL6005",
         {{"ZVColorMode", "mono"}, {"ZVHalftone", "gradation"}},
         {0x80000, 0x80000, 0x10000}},
        {"QL6005",
         {{"ZVColorMode", "Mono"}, {"ZVColorHalftone", "resolution"}},
         {0x10000, 0x80000, 0x10000}},
        {"QL9999", {}, {-7, -7, -7}},
    };
    for (const Case &c : cases) {
        const auto ctx = Context(c.driver);
        OptionListPtr options = Options(c.options);
        // An unknown family returns 0 as well, so only these untouched values tell a caller that
        // nothing was set.
        std::array<int64_t, 3> out{-7, -7, -7};
        EXPECT_EQ(analyze_GetCalib3Settings(ctx.get(), options.get(), &out[0], &out[1], &out[2]),
                  0);
        EXPECT_EQ(out, c.expected) << c.driver;
    }
}

TEST(CalibDefaults, DefaultCalib3RecordsGetCopiesOfTheFamilyTables) {
    struct Case {
        const char *driver;
        Pairs options;
        const char *object;  // null: no soft-calibration tables
    };
    // Within a family ZVGradation picks the object: High2 takes the 4bit one, while High1, a
    // missing option or an unknown value such as Other takes the 2bit one. Normal on QL7405 means
    // no tables at all. An unknown or absent driver still succeeds and leaves both table pointers
    // null.
    const Case cases[] = {
        {"QL7205", {}, "QUALLEN_Def_Calib"},
        {"QL7405", {{"ZVGradation", "Normal"}}, nullptr},
        {"QL7405", {{"ZVGradation", "High2"}}, "Vornel_Def_Calib_4bit"},
        {"QL7405", {{"ZVGradation", "High1"}}, "Vornel_Def_Calib_2bit"},
        {"QL7405", {}, "Vornel_Def_Calib_2bit"},
        {"QL7505", {{"ZVGradation", "High2"}}, "BrellinOskave_Def_Calib_4bit"},
        {"QL7505", {{"ZVGradation", "Other"}}, "BrellinOskave_Def_Calib_2bit"},
        {"QL9999", {}, nullptr},
        {nullptr, {}, nullptr},
    };
    for (const Case &c : cases) {
        const auto ctx = Context(c.driver);
        OptionListPtr options = Options(c.options);
        Calib3Owner owner;
        // Its address stands in for old pointers that the call has to clear. The coverage of 55
        // checks the opposite: the call resets certain fields and does not wipe the whole record.
        int marker = 0;
        owner.record.pDhalf_Y_Current = &marker;
        owner.record.pVELTRAlite_K = &marker;
        owner.record.pDhalf_K_SoftCalib = &marker;
        owner.record.dwCoverage_C = 55;
        ASSERT_EQ(analyze_CreateDefault_Calib3Info(ctx.get(), options.get(), &owner.record), 0);
        EXPECT_EQ(owner.record.pDhalf_Y_Current, nullptr);
        EXPECT_EQ(owner.record.pVELTRAlite_K, nullptr);
        EXPECT_EQ(owner.record.pDhalf_K_SoftCalib, nullptr);
        EXPECT_EQ(owner.record.dwCoverage_C, 55u);
        if (!c.object) {
            EXPECT_EQ(owner.record.pCalibTable_SoftCalib_0, nullptr)
                << (c.driver ? c.driver : "none");
            EXPECT_EQ(owner.record.pCalibTable_SoftCalib_1, nullptr);
            continue;
        }
        // An object holds two tables one after the other: the first half goes to table 0, the
        // second to table 1. With 8192 values of two bytes each, a table has 8192 bytes and the
        // second one starts at value 4096.
        const std::span<const uint16_t> object = DefaultCalibObject(c.object);
        ASSERT_EQ(object.size_bytes(), 2 * kSoftCalibTableBytes);
        // Stops the test here on null, since memcmp below would read through the pointers.
        ASSERT_NE(owner.record.pCalibTable_SoftCalib_0, nullptr);
        ASSERT_NE(owner.record.pCalibTable_SoftCalib_1, nullptr);
        EXPECT_EQ(memcmp(owner.record.pCalibTable_SoftCalib_0, object.data(), kSoftCalibTableBytes),
                  0)
            << c.object;
        EXPECT_EQ(memcmp(owner.record.pCalibTable_SoftCalib_1, object.data() + object.size() / 2,
                         kSoftCalibTableBytes),
                  0)
            << c.object;
    }
}

TEST(CalibDefaults, DefaultCalibrationCurvesRiseFrom0To1023) {
    for (const char *name : {"QUALLEN_Def_Calib", "Vornel_Def_Calib_2bit", "Vornel_Def_Calib_4bit",
                             "BrellinOskave_Def_Calib_2bit", "BrellinOskave_Def_Calib_4bit"}) {
        const std::span<const uint16_t> object = DefaultCalibObject(name);
        ASSERT_EQ(object.size(), 8u * 1024u) << name;
        // The object is eight curves of 1024 values in a row, so curve 3 covers the values 3072 to
        // 4095.
        for (size_t curve = 0; curve < 8; ++curve) {
            const auto values = object.subspan(curve * 1024, 1024);
            EXPECT_EQ(values.front(), 0) << name;
            EXPECT_EQ(values.back(), 1023) << name;
            // Equal neighbours pass; a curve may stay level but must not fall.
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << name;
        }
    }
    // An unknown name gives an empty span, so a caller has to check the size before using the
    // data.
    EXPECT_TRUE(DefaultCalibObject("Other").empty());
}

TEST(CalibDefaults, Calib4SettingsFollowTheFamilyAndTheJob) {
    struct Case {
        const char *driver;
        Pairs options;
        int32_t flag;
        int64_t horizontal, vertical;
        std::array<int64_t, 9> settings;
    };
    // The settings are three triples, one for each halftone number. In the second case 423 gives
    // the numbers 3, 2, 4, and their triples start with 0x20000, 0x10000 and 0x80000. A single
    // named halftone repeats its triple three times. QL7605 differs: 125 gives 5, 2, 1, for which
    // only the first value of a triple is ever filled, as 0, 0x10000 and 0x80000, and the flag and
    // both resolutions are 0 although the job asks for 1200.
    const Case cases[] = {
        {"QL1205",
         {{"ZVColorMode", "Color"}, {"ZVColorHalftone", "errdiffusion"}},
         1,
         600,
         600,
         {0x100000, 3, 2, 0x100000, 3, 2, 0x100000, 3, 2}},
        {"QL1305",
         {{"ZVHalftone", "pattern2"}, {"ZVHTPattern2", "423"}, {"Resolution", "1200x600dpi"}},
         1,
         1200,
         600,
         {0x20000, 3, 3, 0x10000, 3, 3, 0x80000, 3, 1}},
        {"QL1705",
         {{"ZVHalftone", "resolution"}},
         0,
         600,
         600,
         {0x10000, 3, 2, 0x10000, 3, 2, 0x10000, 3, 2}},
        {"QL5105",
         {{"ZVHalftone", "gradation"}, {"Resolution", "1200"}},
         1,
         1200,
         1200,
         {0x40000, 3, 1, 0x40000, 3, 1, 0x40000, 3, 1}},
        {"QL7605",
         {{"ZVHalftone", "pattern4"}, {"ZVHTPattern4", "125"}, {"Resolution", "1200"}},
         0,
         0,
         0,
         {0, 0, 0, 0x10000, 0, 0, 0x80000, 0, 0}},
    };
    for (const Case &c : cases) {
        const auto ctx = Context(c.driver);
        OptionListPtr options = Options(c.options);
        int32_t flag = -1;
        // Starts at -1, so the zeros expected for QL7605 must really have been written.
        int64_t h = -1, v = -1;
        std::array<int64_t, 9> settings{};
        ASSERT_EQ(
            analyze_GetCalib4Settings(ctx.get(), options.get(), &flag, &h, &v, settings.data()), 0)
            << c.driver;
        EXPECT_EQ(flag, c.flag) << c.driver;
        EXPECT_EQ(h, c.horizontal) << c.driver;
        EXPECT_EQ(v, c.vertical) << c.driver;
        EXPECT_EQ(settings, c.settings) << c.driver;
    }
    const auto unknown = Context("QL9999");
    OptionListPtr options = Options({});
    int32_t flag = 0;
    int64_t h = 0, v = 0, settings[9] = {};
    // An unknown family is an error here, unlike in analyze_GetCalib3Settings, which returns 0 for
    // it.
    EXPECT_EQ(analyze_GetCalib4Settings(unknown.get(), options.get(), &flag, &h, &v, settings), -1);
    EXPECT_EQ(analyze_GetCalib4Settings(unknown.get(), options.get(), nullptr, &h, &v, settings),
              -1);
}

TEST(CalibDefaults, DefaultCalib4RecordsCarryTheFamilyDepthAndDensityTypes) {
    struct Case {
        const char *driver;
        Pairs options;
        uint32_t inputDepth;
        std::array<uint32_t, 3> density;
    };
    const Pairs pattern = {{"ZVHalftone", "pattern5"}, {"ZVHTPattern5", "432"}};  // 2, 3, 4
    // The halftone numbers are the same in all cases, so every difference comes from the driver
    // name. An unknown or absent driver is accepted and gets depth 8 with the types 1, 0, 2.
    // QL8105 has the same types with depth 12, and QL2405 and QL5405 also differ in depth alone,
    // so one cannot be derived from the other.
    const Case cases[] = {
        {"QL9999", pattern, 8, {1, 0, 2}},  {nullptr, pattern, 8, {1, 0, 2}},
        {"QL8105", pattern, 12, {1, 0, 2}}, {"QL6105", pattern, 12, {1, 0, 2}},
        {"QL1405", pattern, 8, {1, 1, 2}},  {"QL2205", pattern, 12, {1, 1, 2}},
        {"QL2305", pattern, 12, {0, 0, 0}}, {"QL2405", pattern, 8, {2, 2, 2}},
        {"QL5405", pattern, 12, {2, 2, 2}},
    };
    for (const Case &c : cases) {
        const auto ctx = Context(c.driver);
        OptionListPtr options = Options(c.options);
        std::array<USERCALIBTBL, 3> tables{};
        int marker = 0;
        // The rows belong to the caller and are filled in place. The 9 and the marker show that
        // medium and table are reset and not just left at zero.
        for (USERCALIBTBL &t : tables) {
            t.dwMediaType = 9;
            t.lpCalibrationTable = &marker;
        }
        // The count and both depths start at 0 and are outputs; the row pointer is an input.
        USERCALIBINFO info{0, 0, 0, tables.data()};
        ZRCalib4 record{};
        // The next two fields hold values that a default record must not keep. pUserCalibInfo, by
        // contrast, has to be set before the call.
        record.pCalibTable_SoftCalib_0 = &marker;
        record.chFvalue_M = 5;
        record.pUserCalibInfo = &info;
        const std::string label = c.driver ? c.driver : "none";
        ASSERT_EQ(analyze_CreateDefault_Calib4Info(ctx.get(), options.get(), &record), 0) << label;
        EXPECT_EQ(record.dwCoverage_Y, 100u);
        EXPECT_EQ(record.dwCoverage_K, 100u);
        EXPECT_EQ(record.chFvalue_M, 0);
        EXPECT_EQ(record.pCalibTable_SoftCalib_0, nullptr);
        EXPECT_EQ(info.dwCalibrationTableNum, 3u);
        EXPECT_EQ(info.dwInputCalibrationDepth, c.inputDepth) << label;
        EXPECT_EQ(info.dwOutputCalibrationDepth, 8u);
        // Rows are numbered by object, so a row's index and its dwObjectID agree.
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(tables[k].dwTargetDensityType, c.density[k]) << label << " object " << k;
            EXPECT_EQ(tables[k].dwObjectID, k);
            EXPECT_EQ(tables[k].dwMediaType, 0u);
            EXPECT_EQ(tables[k].lpCalibrationTable, nullptr);
        }
    }
}

// The service's records laid out by hand as 64-bit words: the record's coverages from byte
// 112, its block pointer at 152; the block's count, depths and row pointer at 0, 8, 16, 24; each
// 32-byte row's density type, object, medium and table at 0, 8, 16, 24.
TEST(CalibDefaults, TheDefaultsLandAtTheOffsetsOfTheSixtyFourBitLayout) {
    const auto ctx = Context("QL8105");  // input depth 12, density types 1, 0, 2 (table above)
    OptionListPtr options = Options({{"ZVHalftone", "pattern5"}, {"ZVHTPattern5", "432"}});
    // Plain bytes in place of the declared structs, so a changed field order or width in the
    // declarations shows up as a wrong offset. The record's 160 bytes end right after the pointer
    // at 152.
    alignas(8) unsigned char record[160];
    alignas(8) unsigned char block[32];
    alignas(8) unsigned char rows[3 * 32];
    std::memset(record, 0, sizeof record);
    std::memset(block, 0, sizeof block);
    // A non-zero fill proves that the expected zeros are written, and at full width: on a
    // little-endian machine a 32-bit write of object 1 would read back as 0xA5A5A5A500000001.
    std::memset(rows, 0xA5, sizeof rows);
    // memcpy moves the eight bytes without reading the byte arrays through a pointer of another
    // type.
    const auto put = [](unsigned char *at, const void *value) { std::memcpy(at, value, 8); };
    const auto word = [](const unsigned char *at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    const void *blockAddress = block, *rowsAddress = rows;
    // Both links must be in place before the call, because a record without a block and a block
    // without rows are refused, as the next test shows.
    put(record + 152, &blockAddress);
    put(block + 24, &rowsAddress);
    ASSERT_EQ(analyze_CreateDefault_Calib4Info(ctx.get(), options.get(),
                                               reinterpret_cast<ZRCalib4 *>(record)),
              0);
    // The four coverages lie at bytes 112, 120, 128 and 136.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(word(record + 112 + 8 * k), 100u) << "coverage " << k;
    EXPECT_EQ(word(block), 3u);
    EXPECT_EQ(word(block + 8), 12u);
    EXPECT_EQ(word(block + 16), 8u);
    // The row pointer is the caller's and must come back unchanged.
    EXPECT_EQ(word(block + 24), reinterpret_cast<uint64_t>(rowsAddress));
    const uint64_t density[3] = {1, 0, 2};
    for (uint64_t k = 0; k < 3; ++k) {
        // Row 2 starts at byte 64, so its object number is read at byte 72.
        const unsigned char *row = rows + 32 * k;
        EXPECT_EQ(word(row), density[k]) << "row " << k;
        EXPECT_EQ(word(row + 8), k) << "row " << k;
        EXPECT_EQ(word(row + 16), 0u) << "row " << k;
        EXPECT_EQ(word(row + 24), 0u) << "row " << k;
    }
}

TEST(CalibDefaults, RecordsWithoutAUserCalibrationBlockOrArgumentsAreRefused) {
    const auto ctx = Context("QL1405");
    OptionListPtr options = Options({});
    // Zeroed, so its pUserCalibInfo is null and the call has no block to fill.
    ZRCalib4 record{};
    EXPECT_EQ(analyze_CreateDefault_Calib4Info(ctx.get(), options.get(), &record), -1);
    // Now there is a block, but its row pointer is null, so the three rows would have nowhere to
    // go.
    USERCALIBINFO info{};
    record.pUserCalibInfo = &info;
    EXPECT_EQ(analyze_CreateDefault_Calib4Info(ctx.get(), options.get(), &record), -1);
    EXPECT_EQ(analyze_CreateDefault_Calib4Info(nullptr, options.get(), &record), -1);
    EXPECT_EQ(analyze_CreateDefault_Calib3Info(ctx.get(), nullptr, nullptr), -1);
    // One variable can serve as two outputs, because the call is refused over the null pointer
    // between them.
    int64_t a = 0;
    EXPECT_EQ(analyze_GetCalib3Settings(ctx.get(), options.get(), &a, nullptr, &a), -1);
}

}  // namespace
}  // namespace zv::digest
