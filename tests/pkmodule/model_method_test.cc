// Every bit of "ZVModelMethod" and "ZVModelMethod2" keeps its value, and no two names of one flag
// word share a bit.
#include "pkmodule/model_method.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>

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

void ExpectDistinctPinnedBits(std::span<const PinnedBit> bits) {
    uint32_t seen = 0;
    for (const PinnedBit &bit : bits) {
        SCOPED_TRACE(bit.name);
        EXPECT_EQ(bit.value, bit.expected);
        EXPECT_EQ(std::popcount(bit.value), 1);
        EXPECT_EQ(seen & bit.value, 0u) << "bit named twice";
        seen |= bit.value;
    }
}

TEST(ModelMethodBits, EachNameKeepsItsOwnSingleBit) {
    const PinnedBit modelMethod[] = {
        PIN(kMMMediaTypeInPageInfo, 0x1),
        PIN(kMMTonerSavingInPageInfo, 0x2),
        PIN(kMMJobStart2, 0x4),
        PIN(kMMContainerForms, 0x8),
        PIN(kMMTabSheet, 0x10),
        PIN(kMMCopySetByte20, 0x20),
        PIN(kMMNewProfiles, 0x40),
        PIN(kMMCovers, 0x80),
        PIN(kMMForceMono, 0x100),
        PIN(kMMBooklet, 0x200),
        PIN(kMMInterleafManual, 0x400),
        PIN(kMMDraftSpecial, 0x800),
        PIN(kMMRequestOne, 0x1000),
        PIN(kMMThreeEdges, 0x2000),
        PIN(kMMHalftone, 0x4000),
        PIN(kMMDotThinning, 0x8000),
        PIN(kMMTwoColors, 0x10000),
        PIN(kMMSpecialSmoothing, 0x20000),
        PIN(kMMBookletEdge, 0x40000),
        PIN(kMMAutoTray, 0x80000),
        PIN(kMMMediumCriterion, 0x100000),
        PIN(kMMNoTonerDensity, 0x200000),
        PIN(kMMCalibration, 0x1000000),
        PIN(kMMRegistration, 0x2000000),
        PIN(kMMDeviceClock, 0x4000000),
        PIN(kMMClientJob, 0x8000000),
        PIN(kMMNoCopy, 0x10000000),
        PIN(kMMNo2380, 0x20000000),
        PIN(kMMNoColorInFooter, 0x40000000),
    };
    const PinnedBit modelMethod2[] = {PIN(kMM2BindShift, 0x1), PIN(kMM2No305, 0x2)};
    {
        SCOPED_TRACE("ZVModelMethod");
        ExpectDistinctPinnedBits(modelMethod);
    }
    {
        SCOPED_TRACE("ZVModelMethod2");
        ExpectDistinctPinnedBits(modelMethod2);
    }
}

}  // namespace
