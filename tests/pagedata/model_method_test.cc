// Every bit of "ZVVKR2ModelMethod" keeps its value, and no two names share a bit.
#include "pagedata/model_method.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

struct PinnedBit {
    uint32_t value;
    uint32_t expected;
    const char *name;
};

#define PIN(name, expected)   \
    PinnedBit {               \
        name, expected, #name \
    }

TEST(ModelMethodBits, EachNameKeepsItsOwnSingleBit) {
    const PinnedBit bits[] = {
        PIN(kMethodRetouchTable, 0x1),    PIN(kMethodSplitBandData, 0x2),
        PIN(kMethodPluvFromOptions, 0x4), PIN(kMethodBlankPlanes, 0x8),
        PIN(kMethodPluvFourPlanes, 0x20), PIN(kMethodPlaneAttributes, 0x40),
        PIN(kMethodLedgerCode29, 0x80),   PIN(kMethodDraftModeOption, 0x100),
        PIN(kMethodBand64, 0x200),        PIN(kMethodCalibType4, 0x400),
        PIN(kMethodPaperSource, 0x1000),  PIN(kMethodHostCopies, 0x2000),
        PIN(kMethodRetouchMode2, 0x4000), PIN(kMethodCalibType5, 0x10000),
        PIN(kMethodBandStore, 0x20000),   PIN(kMethodBlankBackPage, 0x40000),
    };
    uint32_t seen = 0;
    for (const PinnedBit &bit : bits) {
        SCOPED_TRACE(bit.name);
        EXPECT_EQ(bit.value, bit.expected);
        EXPECT_EQ(std::popcount(bit.value), 1);
        EXPECT_EQ(seen & bit.value, 0u) << "bit named twice";
        seen |= bit.value;
    }
}

}  // namespace
