// Every bit of "ZVVKR2ModelMethod" keeps its value, and no two names share a bit.
#include "pagedata/model_method.h"

#include <gtest/gtest.h>

#include "tests/support/pinned_bits.h"

namespace {

TEST(ModelMethodBits, EachNameKeepsItsOwnSingleBit) {
    const zvtest::PinnedBit bits[] = {
        ZV_PIN_BIT(kMethodRetouchTable, 0x1),    ZV_PIN_BIT(kMethodSplitBandData, 0x2),
        ZV_PIN_BIT(kMethodPluvFromOptions, 0x4), ZV_PIN_BIT(kMethodBlankPlanes, 0x8),
        ZV_PIN_BIT(kMethodPluvFourPlanes, 0x20), ZV_PIN_BIT(kMethodPlaneAttributes, 0x40),
        ZV_PIN_BIT(kMethodLedgerCode29, 0x80),   ZV_PIN_BIT(kMethodDraftModeOption, 0x100),
        ZV_PIN_BIT(kMethodBand64, 0x200),        ZV_PIN_BIT(kMethodCalibType4, 0x400),
        ZV_PIN_BIT(kMethodPaperSource, 0x1000),  ZV_PIN_BIT(kMethodHostCopies, 0x2000),
        ZV_PIN_BIT(kMethodRetouchMode2, 0x4000), ZV_PIN_BIT(kMethodCalibType5, 0x10000),
        ZV_PIN_BIT(kMethodBandStore, 0x20000),   ZV_PIN_BIT(kMethodBlankBackPage, 0x40000),
    };
    zvtest::ExpectDistinctPinnedBits(bits);
}

}  // namespace
