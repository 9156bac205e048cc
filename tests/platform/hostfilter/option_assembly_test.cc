// What the host filter gives the front end: PPD-only keys, option order and page headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/hostfilter/job_options.h"
#include "platform/hostfilter/raster_page.h"

using testing::ElementsAre;
using testing::Pair;
using zv::hostfilter::KeyValue;

namespace {

// The rows pin three tolerances of the key check: letter case is ignored, a tail starting with
// ".." is ignored, and a leading "updf:" or "ps:" is ignored, also in combination as in
// "updf:ZVJobUser..x". The last three rows mark the other limit: the name has to match as a whole,
// so "ZVJobUserName" is not caught by "ZVJobUser", nor "ZVPathway" by containing "Path".
TEST(HostFilterOptions, KeysNamingCodeOrTheUserAreRecognisedHoweverTheyAreWritten) {
    struct Case {
        const char *key;
        bool ppdOnly;
    } cases[] = {{"ZVDriverRootPath", true},
                 {"ZV_PdlWrapper_PdlPath", true},
                 {"ZVInfo_CUPSCommLibPath", true},
                 {"zvdriverrootpath", true},
                 {"ZVDriverRootPath..x", true},
                 {"ZV_PdlWrapper_PdlPath..", true},
                 {"ZVJobUser", true},
                 {"zvjobuser..evil", true},
                 {"updf:ZVJobUser", true},
                 {"ps:zvjobuser", true},
                 {"updf:ZVJobUser..x", true},
                 {"ZV_PdlWrapper_DebugMode", true},
                 {"ps:ZV_Zvpkmodule_DebugMode..1", true},
                 {"ZVDR_THNP", true},
                 {"updf:zvdr_thnp..2", true},
                 {"ZVPathway", false},
                 {"PageSize", false},
                 {"ZVJobUserName", false}};
    // A failed row does not stop the loop, so the key is streamed to tell which one it was.
    for (const Case &c : cases) EXPECT_EQ(zv::hostfilter::isPpdOnlyKey(c.key), c.ppdOnly) << c.key;
}

// ElementsAre fixes both the order and the number of pairs: user, marked choices, surviving job
// options, then PPD keywords. Names may repeat across sources, as ZVModelMethod comes out with the
// job's 4 ahead of the PPD's 0.
TEST(HostFilterOptions, ListPutsTheUserFirstAndDropsJobOptionsThatOnlyThePpdMaySet) {
    zv::hostfilter::OptionSources sources;
    sources.user = "alice";
    sources.ppdKeywords = {{"ZVDriverRootPath", "/usr/lib/Zorvan/CUPS_QLMR/Libs/"},
                           {"ZVModelMethod", "0"}};
    sources.markedChoices = {{"PageSize", "A4"}, {"Resolution", "600dpi"}};
    // PageSize meets a different fate from the PPD-only keys: the marked choice A4 already covers
    // it, so "Bogus" is missing from the list and is not reported as dropped either.
    sources.jobOptions = {{"ZVDriverRootPath", "/tmp/evil/"}, {"ZV_PdlWrapper_PdlPath..x", "evil"},
                          {"ZVJobUser", "mallory"},           {"PageSize", "Bogus"},
                          {"ZV_PdlWrapper_DebugMode", "1"},   {"ZVModelMethod", "4"},
                          {"updf:ZVJobUser", "victim"}};
    std::vector<std::string> dropped;
    EXPECT_THAT(zv::hostfilter::assembleOptions(sources, &dropped),
                ElementsAre(Pair("ZVJobUser", "alice"), Pair("PageSize", "A4"),
                            Pair("Resolution", "600dpi"), Pair("ZVModelMethod", "4"),
                            Pair("ZVDriverRootPath", "/usr/lib/Zorvan/CUPS_QLMR/Libs/"),
                            Pair("ZVModelMethod", "0")));
    // Dropped keys are reported in job order and exactly as the job spelled them, with prefix and
    // tail kept. Five of the seven job options land here; PageSize and ZVModelMethod do not.
    EXPECT_THAT(dropped, ElementsAre("ZVDriverRootPath", "ZV_PdlWrapper_PdlPath..x", "ZVJobUser",
                                     "ZV_PdlWrapper_DebugMode", "updf:ZVJobUser"));
}

TEST(HostFilterOptions, ChainLinksWritableCopiesInOrder) {
    zv::hostfilter::OptionChain chain({{"a", "1"}, {"b", "2"}});
    OptionlistEntry *head = chain.head();
    // Fatal, unlike the EXPECT checks, because the following lines dereference the pointer.
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->key, "a");
    head->key[0] = 'z';  // the readers may cut keys in place
    ASSERT_NE(head->next, nullptr);
    EXPECT_STREQ(head->next->value, "2");
    EXPECT_EQ(head->next->next, nullptr);
    // An empty list has no sentinel entry: its head is null, the same value that ends a filled
    // chain.
    EXPECT_EQ(zv::hostfilter::OptionChain({}).head(), nullptr);
}

// Builds a consistent single-plane K header that the tests then alter one aspect at a time. A
// caller that changes colour space, order or depth afterwards must also adjust cupsBytesPerLine if
// the line length is still meant to agree.
cups_page_header2_t blackHeader(unsigned width, unsigned height, unsigned bits) {
    cups_page_header2_t header;
    // Fields not set below stay zero, which for Orientation means no rotation.
    std::memset(&header, 0, sizeof header);
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsBitsPerColor = bits;
    header.cupsBitsPerPixel = bits;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    // Rounds up to whole bytes: 100 pixels at 1 bit give (100 + 7) / 8 = 13 bytes, the last one
    // only half used.
    header.cupsBytesPerLine = (width * bits + 7) / 8;
    return header;
}

TEST(HostFilterPages, BlackPagesBecomePageDescriptionsWithTheirImageType) {
    struct Case {
        unsigned bits;
        int imageType;
    } cases[] = {{1, 6}, {2, 7}, {4, 8}};
    for (const Case &c : cases) {
        cups_page_header2_t header = blackHeader(4958, 7017, c.bits);
        // A nonzero orientation shows that the header's value reaches the fourth entry of the
        // description: CUPS_ORIENT_270 has the value 3, while unrotated pages have 0 there.
        header.Orientation = CUPS_ORIENT_270;
        zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header);
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_THAT(page.description, ElementsAre(4958, 7017, c.imageType, 3, 0));
        EXPECT_EQ(page.bytesPerLine, static_cast<int>((4958 * c.bits + 7) / 8));
        EXPECT_GE(page.bandLines, 1);
    }
}

TEST(HostFilterPages, BandedCmykPagesBecomeColourImageTypesOfFourPlanes) {
    struct Case {
        unsigned bits;
        int imageType;
    } cases[] = {{1, 131}, {2, 132}, {4, 133}};
    for (const Case &c : cases) {
        cups_page_header2_t header = blackHeader(4958, 7017, c.bits);
        header.cupsColorSpace = CUPS_CSPACE_CMYK;
        header.cupsColorOrder = CUPS_ORDER_BANDED;
        // Each plane is padded to whole bytes on its own before the four are added. At 1 bit that
        // is 4 * 620 = 2480, whereas rounding the 4958 * 4 bits once would give 2479.
        header.cupsBytesPerLine = 4 * ((4958 * c.bits + 7) / 8);
        zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header);
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_THAT(page.description, ElementsAre(4958, 7017, c.imageType, 0, 0));
        EXPECT_EQ(page.planes, 4);
        // Depth is reported per plane, not summed over the four colours, while bytesPerLine below
        // spans all four planes.
        EXPECT_EQ(page.bitsPerPixel, static_cast<int>(c.bits));
        EXPECT_EQ(page.bytesPerLine, static_cast<int>(header.cupsBytesPerLine));
    }
}

// The second argument of describePage switches this path on. The same header is described twice,
// so the flag alone decides between acceptance and refusal.
TEST(HostFilterPages, EightBitGreyIsTakenOnlyOnTheGreyToBlackPath) {
    for (cups_cspace_t space : {CUPS_CSPACE_W, CUPS_CSPACE_SW}) {
        cups_page_header2_t header = blackHeader(4958, 7017, 8);
        header.cupsColorSpace = space;
        zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header, true);
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_TRUE(page.grey);
        EXPECT_THAT(page.description, ElementsAre(4958, 7017, 134, 0, 0));
        EXPECT_EQ(page.bytesPerLine, 4958);
        page = zv::hostfilter::describePage(header, false);
        EXPECT_FALSE(page.ok);
        EXPECT_EQ(page.error,
                  "grey raster (W or SW) is printed only with ZVOutputAdjustment=False");
    }
    // Black raster of 8 bits and grey of fewer bits stay refused on that path too.
    cups_page_header2_t black = blackHeader(100, 4, 8);
    EXPECT_FALSE(zv::hostfilter::describePage(black, true).ok);
    // The 13 bytes per line that blackHeader computes still fit one bit per pixel, so the line
    // length cannot be what causes the refusal.
    cups_page_header2_t grey1 = blackHeader(100, 4, 1);
    grey1.cupsColorSpace = CUPS_CSPACE_W;
    EXPECT_FALSE(zv::hostfilter::describePage(grey1, true).ok);
}

// Every case spoils a valid header of 100 x 4 pixels at 1 bit with 13 bytes per line. Whole
// messages are compared, so where a change breaks several fields the case also pins which check
// reports first: at 8 bits the 13 bytes no longer fit, yet the depth is named.
TEST(HostFilterPages, HeadersWhoseFieldsDisagreeOrAreUnsupportedAreRejected) {
    struct Case {
        const char *what;
        void (*spoil)(cups_page_header2_t &);
        const char *error;
    } cases[] = {
        {"bytes per line too large", [](cups_page_header2_t &h) { h.cupsBytesPerLine = 20; },
         "bytes per line 20 do not match width 100 at 1 bits per pixel (expected 13)"},
        {"bytes per line too small", [](cups_page_header2_t &h) { h.cupsBytesPerLine = 12; },
         "bytes per line 12 do not match width 100 at 1 bits per pixel (expected 13)"},
        {"RGB", [](cups_page_header2_t &h) { h.cupsColorSpace = CUPS_CSPACE_RGB; },
         "unsupported colour space 1 (black, 3, and CMYK, 6, are printed)"},
        {"chunked CMYK",
         [](cups_page_header2_t &h) {
             h.cupsColorSpace = CUPS_CSPACE_CMYK;
             // Four planes of 13 bytes, so the line length would suit CMYK and only the chunked
             // order, 0, is left to object to.
             h.cupsBytesPerLine = 52;
         },
         "unsupported colour order 0"},
        {"banded CMYK with one plane's bytes",
         [](cups_page_header2_t &h) {
             // The 13 bytes of the black header are kept on purpose; four planes need 4 * 13 = 52.
             h.cupsColorSpace = CUPS_CSPACE_CMYK;
             h.cupsColorOrder = CUPS_ORDER_BANDED;
         },
         "bytes per line 13 do not match width 100 at 1 bits per pixel (expected 52)"},
        {"8 bits", [](cups_page_header2_t &h) { h.cupsBitsPerColor = h.cupsBitsPerPixel = 8; },
         "unsupported depth: 8 bits per colour, 8 bits per pixel"},
        {"bits per pixel disagree", [](cups_page_header2_t &h) { h.cupsBitsPerPixel = 2; },
         "unsupported depth: 1 bits per colour, 2 bits per pixel"},
        {"banded", [](cups_page_header2_t &h) { h.cupsColorOrder = CUPS_ORDER_BANDED; },
         "unsupported colour order 1"},
        {"no lines", [](cups_page_header2_t &h) { h.cupsHeight = 0; },
         "page size 100 x 0 is out of range"},
        {"orientation",
         [](cups_page_header2_t &h) {
             // The orientation enum ends at 3, and converting 4 to it would be undefined in C++,
             // so the raw bytes are copied into the field instead.
             unsigned four = 4;
             std::memcpy(&h.Orientation, &four, 4);
         },
         "orientation 4 is out of range"},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so that one case's damage does not carry over into the next.
        cups_page_header2_t header = blackHeader(100, 4, 1);
        c.spoil(header);
        zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header);
        EXPECT_FALSE(page.ok) << c.what;
        EXPECT_EQ(page.error, c.error) << c.what;
    }
}

}  // namespace
