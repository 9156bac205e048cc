#include "pagedata/model_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ModelTable, FindsModelsByNameOrNameBeginning) {
    struct Case {
        const char *given;
        int expected;
    };
    const Case cases[] = {
        {"Zorvan LBP-M100 VKR II", 0},
        {"Zorvan LBP-M100", 0},  // the host may give the name without its PDL word
        {"", 0},                 // an empty name is the beginning of every row
        {"Zorvan LBP-M1", 0},    // first of several rows sharing the beginning
        {"Zorvan LBP-C520 TEMSLX", 5},
        {"Zorvan LBP-C5", 4},
        {"zorvan LBP-M100 VKR II", -1},  // letter case counts
        {"ZORVAN LBP-M100", -1},
        {"Zorvan LBP-M100 VKR II extra", -1},  // longer than every row
        {"Zorvan LBP-M999", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getPrinterID(std::string_view(c.given)), c.expected) << c.given;
        EXPECT_EQ(getPrinterID(c.given), c.expected) << c.given;
    }
    EXPECT_EQ(getPrinterID(static_cast<const char *>(nullptr)), -1);
}

TEST(ModelTable, RowsAreReachableOnlyInsideTheTable) {
    const auto table = modelTable();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(modelRowAt(0), &table[0]);
    EXPECT_EQ(modelRowAt(static_cast<int>(table.size()) - 1), &table.back());
    EXPECT_EQ(modelRowAt(-1), nullptr);
    EXPECT_EQ(modelRowAt(static_cast<int>(table.size())), nullptr);
}

// Every name must be reachable by its full text; a row shadowed by an earlier one never is.
TEST(ModelTable, EveryRowIsFoundByItsOwnNameAndHasSaneValues) {
    const auto table = modelTable();
    std::set<std::int32_t> kinds;
    std::set<std::uint32_t> deviceVersions;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ModelRow &row = table[i];
        EXPECT_EQ(getPrinterID(row.name), static_cast<int>(i)) << row.name;
        EXPECT_TRUE(row.name.starts_with("Zorvan ")) << row.name;
        EXPECT_LE(row.deviceFlag, 1) << row.name;
        EXPECT_LE(row.pdlVersion, 0xFFFFu) << row.name;
        EXPECT_LE(row.deviceVersion, 0xFFFFu) << row.name;
        const bool pluv = row.compressKind == kCompressPluv;
        // Only PLUV models carry reference parameters; theirs need a first left distance.
        EXPECT_EQ(pluv, row.pluvGrad != PluvParamBytes{}) << row.name;
        EXPECT_EQ(pluv, row.pluvTone != PluvParamBytes{}) << row.name;
        if (pluv) {
            EXPECT_GE(row.pluvGrad[0], 1) << row.name;
            EXPECT_GE(row.pluvTone[0], 1) << row.name;
        }
        kinds.insert(row.compressKind);
        deviceVersions.insert(row.deviceVersion);
    }
    EXPECT_EQ(kinds, (std::set<std::int32_t>{kCompressPackBits, kCompressPluv, kCompressMmr,
                                             kCompressJbig}));
    for (std::uint32_t version : {4176u, 4182u, 4193u, 4227u}) {
        EXPECT_TRUE(deviceVersions.count(version)) << version;
    }
}

TEST(ModelTable, SampleQueueModelIsAPlainPackBitsModel) {
    const ModelRow *row = modelRowAt(getPrinterID("Zorvan LBP-M100"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->compressKind, kCompressPackBits);
    EXPECT_EQ(row->deviceFlag, 0);
}

}  // namespace
