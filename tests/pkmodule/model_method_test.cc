// Every bit of "ZVModelMethod" and "ZVModelMethod2" keeps its value, and no two names of one flag
// word share a bit.
#include "pkmodule/model_method.h"

#include <gtest/gtest.h>

#include "tests/support/pinned_bits.h"

namespace {

TEST(ModelMethodBits, EachNameKeepsItsOwnSingleBit) {
    const zvtest::PinnedBit modelMethod[] = {
        ZV_PIN_BIT(kMMMediaTypeInPageInfo, 0x1),
        ZV_PIN_BIT(kMMTonerSavingInPageInfo, 0x2),
        ZV_PIN_BIT(kMMJobStart2, 0x4),
        ZV_PIN_BIT(kMMContainerForms, 0x8),
        ZV_PIN_BIT(kMMTabSheet, 0x10),
        ZV_PIN_BIT(kMMCopySetByte20, 0x20),
        ZV_PIN_BIT(kMMNewProfiles, 0x40),
        ZV_PIN_BIT(kMMCovers, 0x80),
        ZV_PIN_BIT(kMMForceMono, 0x100),
        ZV_PIN_BIT(kMMBooklet, 0x200),
        ZV_PIN_BIT(kMMInterleafManual, 0x400),
        ZV_PIN_BIT(kMMDraftSpecial, 0x800),
        ZV_PIN_BIT(kMMRequestOne, 0x1000),
        ZV_PIN_BIT(kMMThreeEdges, 0x2000),
        ZV_PIN_BIT(kMMHalftone, 0x4000),
        ZV_PIN_BIT(kMMDotThinning, 0x8000),
        ZV_PIN_BIT(kMMTwoColors, 0x10000),
        ZV_PIN_BIT(kMMSpecialSmoothing, 0x20000),
        ZV_PIN_BIT(kMMBookletEdge, 0x40000),
        ZV_PIN_BIT(kMMAutoTray, 0x80000),
        ZV_PIN_BIT(kMMMediumCriterion, 0x100000),
        ZV_PIN_BIT(kMMNoTonerDensity, 0x200000),
        ZV_PIN_BIT(kMMCalibration, 0x1000000),
        ZV_PIN_BIT(kMMRegistration, 0x2000000),
        ZV_PIN_BIT(kMMDeviceClock, 0x4000000),
        ZV_PIN_BIT(kMMClientJob, 0x8000000),
        ZV_PIN_BIT(kMMNoCopy, 0x10000000),
        ZV_PIN_BIT(kMMNo2380, 0x20000000),
        ZV_PIN_BIT(kMMNoColorInFooter, 0x40000000),
    };
    const zvtest::PinnedBit modelMethod2[] = {ZV_PIN_BIT(kMM2BindShift, 0x1),
                                              ZV_PIN_BIT(kMM2No305, 0x2)};
    {
        SCOPED_TRACE("ZVModelMethod");
        zvtest::ExpectDistinctPinnedBits(modelMethod);
    }
    {
        SCOPED_TRACE("ZVModelMethod2");
        zvtest::ExpectDistinctPinnedBits(modelMethod2);
    }
}

}  // namespace
