// Parameters from a colour data file found by its checksum name: blocks override the defaults one
// by one, a kind-6 level of 0 or a broken block leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "colour/ZvXPKE/ke_naming.h"
#include "colour/ZvXPKE/ke_object.h"
#include "tests/support/cmdf_builder.h"

namespace {

using namespace zv::test;

// Writes a colour data file under the name derived from this printer's checksum, prepares a work
// object for a user level and looks at the parameters it ends up with. Preparing starts from
// built-in defaults, and each acceptable block in the file replaces its own part of them. The edge
// filter's level range then decides whether the user level is served at all; outside it, preparing
// returns null. The tests cover a full file, a file that must be ignored, and blocks broken one at
// a time. The fixture's folder is shared by Write and Prepare within one test, so Write must come
// first.
constexpr const char *kPrinter = "Test Printer KE";

struct WorkDeleter {
    // The work object is released through KE_Finish and not through delete. A unique_ptr skips its
    // deleter when it holds null, so a refused Prepare needs no special care.
    void operator()(tagKEWork *w) const { KE_Finish(w); }
};
using WorkPtr = std::unique_ptr<tagKEWork, WorkDeleter>;

class KeLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ke_loaders_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the file under the printer's checksum name for PDL 0x0100.
    void Write(const Bytes &file) {
        char sum[8];
        // The name must match what the loader derives: "ZvM5", four upper-case hex digits padded
        // with zeros, then ".DAT". A checksum of 0x5A would become "005A". Writing again replaces
        // the earlier file.
        std::snprintf(sum, sizeof sum, "%04X", ke_NameChecksum(kPrinter));
        std::ofstream(dir_ + "/ZvM5" + sum + ".DAT", std::ios::binary)
            .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    // Returns null when the level is refused. Version 1 is the default because the low suppression
    // and noise reduction blocks are taken over just for that version.
    WorkPtr Prepare(int level, uint32_t version = 1) {
        KEParam param{};
        param.chUILevel = static_cast<int8_t>(level);
        param.dwFuncVersion = version;
        // The folder is everything before the last '/'.
        const std::string dataDir = dir_ + "/any";
        return WorkPtr(KE_Prepare(&param, kPrinter, 0x0100, dataDir.c_str()));
    }
    std::string dir_;
};

std::vector<int32_t> Row(std::size_t n, int32_t v) {
    return std::vector<int32_t>(n, v);
}

// The edge filter has 2 rows of 6 coefficients starting at level 3, so the file serves levels 3
// and 4. The curves also have 2 rows each: 2 times 129 brightness values make 258, and 2 times 128
// white values make 256.
TEST_F(KeLoaders, BlocksOverrideTheDefaultsOneByOne) {
    Write(
        KeFile(kPrinter, 1,
               {KeEdgeFilter(6, 2, 3, 150, 40, {0, 10, 2, -5, -3, -1, 0, 20, 4, -6, -4, -2}),
                KeBlurFilter(6, 250, 100, 500, 80, 2, {0, 9, 8, 7, 6, 5, 0, 4, 3, 2, 1, 0}),
                KeBrightness(true, 129, 2, Row(258, 77)), KeBrightness(false, 129, 2, Row(258, 66)),
                KeWhiteLut(128, 2, Row(256, -7)), KeDpiPower({700, 300, 100}, {200, 100, 10}),
                KeGrayPower(3, 4), KeThroughUI(1, 3), KeDefaultLimit(800), KeLowSuppression({9, 8}),
                KeNoiseReduction(128, 2, 400, 100, Row(256, 12))}));
    WorkPtr w = Prepare(4);
    ASSERT_TRUE(w);
    // This refers into the object that w owns, so it may be used just as long as w lives.
    const tagDatKEData &set = *w->lpDatData;
    EXPECT_EQ(set.iEdgeUI[0], 3);
    EXPECT_EQ(set.iEdgeUI[1], 4);
    EXPECT_EQ(set.lpEdgeFilter->dwGainBeseNum, 150u);
    // Index 7 is the second coefficient of the second row, as each row has 6 values. The DPI block
    // is checked the same way: its two lists of three lie one after the other, so index 5 is the
    // last value of the second list.
    EXPECT_EQ(set.lpEdgeFilter->lpData[7], 20);
    EXPECT_EQ(set.lpBlurFilter->dwResoNum, 250u);
    EXPECT_EQ(set.lpBlurFilter->lpData[1], 9);
    EXPECT_EQ(set.lpDpiPower->lpData[0], 700);
    EXPECT_EQ(set.lpDpiPower->lpData[5], 10);
    EXPECT_EQ(set.dwGrayPowerDivideByNum, 4u);
    EXPECT_EQ(set.iDefaultUI, 3);
    EXPECT_EQ(set.dwDefaultLimit, 800u);
    EXPECT_EQ(set.lpNoiseReductionRate->dwResoMinNum, 100u);
    // Level 4 is row 1 of every curve.
    EXPECT_EQ(w->lccFparam->lut_hi[0], 77);
    EXPECT_EQ(w->lccFparam->lut_low[128], 66);
    EXPECT_EQ(w->lccFparam->lut_white[5], -7);
    // Suppression has one value per level, so level 4 minus the first level 3 picks index 1 of {9,
    // 8}, which is 8.
    EXPECT_EQ(w->lccFparam->dwSuppressionValue, 8u);
    // The file's edge range ends at 4: level 5 is outside every range now.
    EXPECT_EQ(Prepare(5), nullptr);
    // Without version 1 the suppression and rates stay built in.
    WorkPtr v0 = Prepare(4, 0);
    EXPECT_EQ(v0->lccFparam->dwSuppressionValue, 2048u);
    EXPECT_EQ(v0->lpDatData->lpNoiseReductionRate->bIsFromDat, 0);
}

// The file is found and its blocks are well formed, but its level of 0 switches them off, so the
// limit stays 450 and not 800. A data path without a slash or with a missing folder is no error
// either: preparing still succeeds on the defaults.
TEST_F(KeLoaders, LevelZeroAndMissingFilesKeepTheDefaults) {
    Write(KeFile(kPrinter, 0, {KeDefaultLimit(800), KeThroughUI(2, 3)}));
    WorkPtr w = Prepare(3);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->lpDatData->dwDefaultLimit, 450u);
    EXPECT_EQ(w->lpDatData->iThroughUI, 1);
    KEParam param{};
    param.chUILevel = 3;
    for (const char *dataDir : {"no-slash-here", "/nonexistent/dir/x"}) {
        WorkPtr other(KE_Prepare(&param, kPrinter, 0x0100, dataDir));
        ASSERT_TRUE(other);
        EXPECT_EQ(other->lpDatData->dwDefaultLimit, 450u);
    }
}

// Each broken block is refused alone; the defaults it would have replaced stay.
TEST_F(KeLoaders, BrokenBlocksKeepTheirDefaults) {
    struct Case {
        const char *what;
        KeBlock block;
        std::function<bool(const tagDatKEData &)> isDefault;
    };
    auto edgeDefault = [](const tagDatKEData &s) { return s.lpEdgeFilter->bIsFromDat == 0; };
    auto blurDefault = [](const tagDatKEData &s) { return s.lpBlurFilter->bIsFromDat == 0; };
    // Both changes touch just the size word after the block was built. A size of 2 is too small
    // for the points the block claims to have, and 100000 reaches beyond the end of the file.
    KeBlock shortPayload = KeDpiPower({600, 300}, {100, 50});
    shortPayload.block.sizeWord = 2;
    KeBlock pastTheFile = KeWhiteLut(128, 3, Row(384, 1));
    pastTheFile.block.sizeWord = 100000;
    // Apart from the field named in each case the numbers agree with each other, so just one rule
    // is broken. Seven coefficients come with 3 times 7 values, for example, and the 127-entry
    // white table with 3 times 127. The blur span is 0 because 450 minus 450 is a divisor of 0,
    // and the rate span because of 60 minus 60. DPI points must fall strictly, so equal points
    // fail as well.
    std::vector<Case> cases = {
        {"seven coefficients", KeEdgeFilter(7, 3, 3, 1, 1, Row(21, 1)), edgeDefault},
        {"no coefficients", KeEdgeFilter(0, 3, 3, 1, 1, {}), edgeDefault},
        {"blur divisor 0", KeBlurFilter(6, 200, 0, 450, 60, 2, Row(12, 1)), blurDefault},
        {"blur span 0", KeBlurFilter(6, 450, 140, 450, 60, 2, Row(12, 1)), blurDefault},
        {"short brightness rows", KeBrightness(true, 128, 3, Row(384, 1)),
         [](const tagDatKEData &s) { return s.lpBrightnessHi->bIsFromDat == 0; }},
        {"short white rows", KeWhiteLut(127, 3, Row(381, 1)),
         [](const tagDatKEData &s) { return s.lpWhiteLut->bIsFromDat == 0; }},
        {"white size past the file", pastTheFile,
         [](const tagDatKEData &s) { return s.lpWhiteLut->bIsFromDat == 0; }},
        {"DPI points rising", KeDpiPower({300, 600}, {100, 50}),
         [](const tagDatKEData &s) { return s.lpDpiPower->bIsFromDat == 0; }},
        {"DPI points equal", KeDpiPower({300, 300}, {100, 50}),
         [](const tagDatKEData &s) { return s.lpDpiPower->bIsFromDat == 0; }},
        {"payload beyond its size", shortPayload,
         [](const tagDatKEData &s) { return s.lpDpiPower->bIsFromDat == 0; }},
        {"grey divisor 0", KeGrayPower(3, 0),
         [](const tagDatKEData &s) { return s.dwGrayPowerDivideByNum == 128; }},
        {"129 rates", KeNoiseReduction(129, 3, 450, 60, Row(387, 1)),
         [](const tagDatKEData &s) { return s.lpNoiseReductionRate->bIsFromDat == 0; }},
        {"rate span 0", KeNoiseReduction(128, 3, 60, 60, Row(384, 1)),
         [](const tagDatKEData &s) { return s.lpNoiseReductionRate->bIsFromDat == 0; }},
    };
    // Each file holds a single block, so a refusal cannot be caused by a neighbour. Preparing must
    // still succeed, since a bad block costs its own values and not the whole set.
    for (const auto &c : cases) {
        Write(KeFile(kPrinter, 1, {c.block}));
        WorkPtr w = Prepare(3);
        ASSERT_TRUE(w) << c.what;
        EXPECT_TRUE(c.isDefault(*w->lpDatData)) << c.what;
    }
    // Blocks that pass alone but leave the user level's row outside a table: the built-in set.
    Write(KeFile(kPrinter, 1,
                 {KeEdgeFilter(6, 5, 3, 150, 40, Row(30, 1)), KeLowSuppression({1, 2, 3, 4, 5})}));
    // The file's five edge rows start at level 3 and so cover levels 3 to 7. Level 5 uses row 2,
    // which the built-in curves also have, so the file's filter stays in use.
    WorkPtr fits = Prepare(5);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->lpDatData->lpEdgeFilter->bIsFromDat, 1) << "row 2 lies in every table";
    // Row 3 lies past the built-in curves: the file's edge range goes, and level 6 with it.
    EXPECT_EQ(Prepare(6), nullptr);
}

}  // namespace
