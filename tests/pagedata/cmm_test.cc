// The grey-to-black path's colour arguments as the job options set them.
#include "pagedata/cmm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Owns the option strings and the linked entries that point into them, so it must outlive every
// use of head(). A copy's entries would still point into the source object.
struct Chain {
    explicit Chain(std::vector<std::pair<std::string, std::string>> texts)
        : texts_(std::move(texts)), nodes_(texts_.size()) {
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            // The vector already has its full size, so the address of the next entry stays valid;
            // the last entry gets null and ends the list.
            nodes_[i] = {texts_[i].first.data(), texts_[i].second.data(),
                         i + 1 < texts_.size() ? &nodes_[i + 1] : nullptr};
        }
    }
    const OptionlistEntry *head() const { return nodes_.empty() ? nullptr : &nodes_[0]; }
    // Must stay declared before nodes_: members initialise in declaration order, and nodes_ takes
    // its size from texts_.
    std::vector<std::pair<std::string, std::string>> texts_;
    std::vector<OptionlistEntry> nodes_;
};

TEST(CmmArgs, OptionsSetTheirFieldsAndUnknownValuesKeepTheDefaults) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        short mode, paper, dither, calibVer;
    };
    // With no matching option the expected values are 0, 9, 0x20 and 2, as the unknown Tabloid
    // shows. ColorTone adds 0x200 to 0x20, giving 0x220; Off adds 0x4000, giving 0x4020.
    const Case cases[] = {
        {{{"ZVDraftMode", "False"}}, 0, 9, 0x20, 2},
        {{{"zvdraftmode", "true"}}, 0x20, 9, 0x20, 2},
        {{{"ZVOptCalibType", "4"}}, 0, 9, 0x20, 3},
        {{{"PageSize", "Tabloid"}}, 0, 9, 0x20, 2},
        {{{"PageSize", "letter"}, {"ZVHalftone", "ColorTone"}}, 0, 1, 0x220, 2},
        {{{"PageSize", "jenv_you_chou3"}, {"ZVHalftone", "Off"}}, 0, 73, 0x4020, 2},
    };
    for (const Case &c : cases) {
        Chain chain(c.options);
        CmmCmsArgs cms;
        CmmCtArgs ct;
        CmmHtArgs ht;
        ct.nMode = 77;  // reset by the call
        ASSERT_EQ(SetCmmArgParams(nullptr, chain.head(), &cms, &ct, &ht), 0);
        EXPECT_EQ(ct.nMode, c.mode);
        EXPECT_EQ(ct.nPaperSize, c.paper);
        EXPECT_EQ(ht.nPaperSize, c.paper);
        EXPECT_EQ(ct.nDitherImage, c.dither);
        EXPECT_EQ(ht.nDither, c.dither);
        EXPECT_EQ(ct.nCalibVer, c.calibVer);
    }
}

TEST(CmmArgs, PrinterNameAndCalibrationSlotReachTheRecords) {
    Chain chain({{"ZVPrinterName", "Zorvan LBP-M100"}, {"ZVOptCalibType", "3"}});
    int calib = 0;
    ZROEFDev device{nullptr, &calib};
    CmmCmsArgs cms;
    CmmCtArgs ct;
    CmmHtArgs ht;
    ASSERT_EQ(SetCmmArgParams(&device, chain.head(), &cms, &ct, &ht), 0);
    EXPECT_EQ(cms.pPrtName, "Zorvan LBP-M100");
    EXPECT_EQ(ht.pPrtName, "Zorvan LBP-M100");
    // Compares addresses: the record must hold the device's own pointer, not one to a copy.
    EXPECT_EQ(ct.pCalib, &calib);
    // Only the option list is null here, so the -1 comes from that alone.
    EXPECT_EQ(SetCmmArgParams(&device, nullptr, &cms, &ct, &ht), -1);
    ClearCmmArgParams(&cms, &ct, &ht);
    EXPECT_FALSE(ct.hasName);
}

}  // namespace
