// The job's paper: code and "MAX" flag by name, size and margins in dots, the orientation swap,
// and sizes looked up in the queue's PPD file.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/common_api.h"
#include "tests/frontend/option_chain.h"
#include "tests/support/test_util.h"

using zv::test::OptionChain;

namespace {

using Rect = std::array<double, 4>;

// Sets PPD for one test and removes it after.
class ScopedPpd {
public:
    // Passing nullopt clears the variable instead of leaving it, so a PPD inherited from the
    // caller's environment can't decide the result. setenv copies the string, so the path need not
    // outlive this call.
    explicit ScopedPpd(const std::optional<std::string> &path) {
        if (path) {
            ::setenv("PPD", path->c_str(), 1);
        } else {
            ::unsetenv("PPD");
        }
    }
    // The variable is removed, not restored to an earlier value, so two of these must not overlap:
    // the first to end clears PPD for the other.
    ~ScopedPpd() { ::unsetenv("PPD"); }
};

// Every field starts at -1, a value no case here expects from a written output, so an output the
// call skipped can be told from one it set to zero.
struct Paper {
    int code = -1;
    int isMax = -1;
    long orientation = -1;
    Rect size{-1, -1, -1, -1};
    // The order is left, bottom, right, top before any turn by orientation, while size holds two
    // zeros, then width and length.
    Rect margins{-1, -1, -1, -1};
};

Paper PaperOf(OptionChain &list, int dpi) {
    Paper p;
    Common_Optionlist_GetPaperSize(list.head(), dpi, &p.code, &p.isMax, &p.orientation,
                                   p.size.data(), p.margins.data());
    return p;
}

// The tolerance lets expected values be written with four decimals: 595.28 points at 600 dpi are
// 4960.66666... dots, given as 4960.6667.
void ExpectRect(const Rect &actual, const Rect &expected) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 0.005) << "value " << i;
}

// The name must match exactly: "a4" and "A4 " fall back to 19, the code also given when there is
// no option. A ".Fullbleed" ending does not change the code, and media wins over PageSize. The
// flag is found apart from the code, so "Custom_MAXI" has an unknown name, code 19, and still
// isMax 1.
TEST(CommonPaper, ThePaperCodeComesFromTheExactName) {
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        int code;
        int isMax;
    } cases[] = {
        {{{"media", "A4"}}, 2, 0},
        {{{"media", "A4_MAX"}}, 2, 1},
        {{{"media", "a4"}}, 19, 0},
        {{{"media", "A4.Fullbleed"}}, 2, 0},
        {{{"PageSize", "Letter"}}, 13, 0},
        {{}, 19, 0},
        {{{"media", "A3"}, {"PageSize", "Letter"}}, 1, 0},
        {{{"media", "EnvChou3.Fullbleed"}}, 193, 0},
        {{{"media", "Ledger_MAX"}}, 11, 1},
        {{{"media", "5x7"}}, 136, 0},
        {{{"media", "Custom_MAXI"}}, 19, 1},
        {{{"media", "A4 "}}, 19, 0},
    };
    for (const auto &c : cases) {
        OptionChain list;
        // The unrelated entry keeps the list from being empty, so the case without options tests
        // the defaults and not the early return for a null list, which writes nothing.
        list.add("Other", "x");
        for (const auto &[key, value] : c.options) list.add(key, value);
        const Paper p = PaperOf(list, 600);
        const std::string label = c.options.empty() ? "<none>" : c.options.front().second;
        EXPECT_EQ(p.code, c.code) << label;
        EXPECT_EQ(p.isMax, c.isMax) << label;
        EXPECT_EQ(p.orientation, 3) << label;
    }
}

// Dots are points * dpi / 72: the left margin of 12 gives 100 at 600 dpi and 50 at 300.
// Orientations 4 and 5 swap the values within each pair, so margins 100, 150, 50, 75 become 150,
// 100, 75, 50 and width changes place with length. Orientations 3 and 6 keep the order, and 3 is
// the default.
TEST(CommonPaper, SizeAndMarginsArePointsTurnedIntoDotsAndTurnedWithTheOrientation) {
    const struct {
        const char *orientation;  // null: no option
        int dpi;
        long expectedOrientation;
        Rect size;
        Rect margins;
    } cases[] = {
        {nullptr, 600, 3, {0, 0, 4960.6667, 7015.75}, {100, 150, 50, 75}},
        {"4", 600, 4, {0, 0, 7015.75, 4960.6667}, {150, 100, 75, 50}},
        {"5", 600, 5, {0, 0, 7015.75, 4960.6667}, {150, 100, 75, 50}},
        {"6", 600, 6, {0, 0, 4960.6667, 7015.75}, {100, 150, 50, 75}},
        {nullptr, 300, 3, {0, 0, 2480.3333, 3507.875}, {50, 75, 25, 37.5}},
    };
    for (const auto &c : cases) {
        OptionChain list{
            {"media", "A4"},      {"ZVPageWidth", "595.28"}, {"ZVPageLength", "841.89"},
            {"ZVPageLeft", "12"}, {"ZVPageBottom", "18"},    {"ZVPageRight", "6"},
            {"ZVPageTop", "9"}};
        if (c.orientation != nullptr) list.add("orientation-requested", c.orientation);
        const Paper p = PaperOf(list, c.dpi);
        SCOPED_TRACE(c.orientation != nullptr ? c.orientation : "<none>");
        EXPECT_EQ(p.orientation, c.expectedOrientation);
        ExpectRect(p.size, c.size);
        ExpectRect(p.margins, c.margins);
    }
}

// The paper name alone gives no size: "Legal_MAX" sets code 12 and the flag, but without the
// ZVPage options both rectangles are written as zeros.
TEST(CommonPaper, MissingPageOptionsGiveZerosAndNullOutputsAreSkipped) {
    OptionChain list{{"PageSize", "Legal_MAX"}};
    Paper p = PaperOf(list, 600);
    EXPECT_EQ(p.code, 12);
    EXPECT_EQ(p.isMax, 1);
    ExpectRect(p.size, {0, 0, 0, 0});
    ExpectRect(p.margins, {0, 0, 0, 0});

    int code = 0;
    Common_Optionlist_GetPaperSize(list.head(), 600, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 12);

    Paper untouched;
    Common_Optionlist_GetPaperSize(nullptr, 600, &untouched.code, &untouched.isMax,
                                   &untouched.orientation, untouched.size.data(),
                                   untouched.margins.data());
    EXPECT_EQ(untouched.code, -1);
    EXPECT_EQ(untouched.orientation, -1);
    ExpectRect(untouched.size, {-1, -1, -1, -1});
}

// The fixture's *PaperDimension lines as an independent reader sees them.
std::vector<std::pair<std::string, Rect>> PaperDimensions(const std::string &ppd) {
    // The script prints one name, width and length per entry. Reading stops at the first line that
    // does not fit this form, so a bad line shows up as a short list.
    const auto r =
        zv::test::runProgram({"python3", ZV_SOURCE_DIR "/tests/common/paper_dimensions.py", ppd});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<std::string, Rect>> sizes;
    std::istringstream lines(r.out);
    std::string name;
    double width = 0, length = 0;
    while (lines >> name >> width >> length) sizes.push_back({name, {0, 0, width, length}});
    return sizes;
}

TEST(CommonPaper, PpdSizesAreThePaperDimensionsInDots) {
    const std::string ppd = ZV_SOURCE_DIR "/tests/common/data/paper.ppd";
    const auto sizes = PaperDimensions(ppd);
    // Without this check an empty list would skip the loops below and the test would pass having
    // compared nothing.
    ASSERT_EQ(sizes.size(), 5u);
    ScopedPpd env(ppd);
    OptionChain list{{"Other", "x"}};
    for (int dpi : {300, 600, 1200}) {
        for (const auto &[name, points] : sizes) {
            SCOPED_TRACE(name + " at " + std::to_string(dpi));
            Rect size{-1, -1, -1, -1};
            ASSERT_EQ(Common_Optionlist_GetPaperSize2(list.head(), name.c_str(), dpi, size.data()),
                      0);
            ExpectRect(size, {0, 0, points[2] * dpi / 72, points[3] * dpi / 72});
        }
    }
    // A name the PPD does not list leaves the size zero, and the call still succeeds.
    Rect size{-1, -1, -1, -1};
    // The size starts at -1, so the zeros show that the call writes its output before it finds no
    // match.
    EXPECT_EQ(Common_Optionlist_GetPaperSize2(list.head(), "Tabloid", 600, size.data()), 0);
    ExpectRect(size, {0, 0, 0, 0});
}

TEST(CommonPaper, WithoutAReadablePpdTheSizeIsZeroAndTheResultMinusOne) {
    OptionChain list{{"Other", "x"}};
    zv::test::TempDir dir("zvpaper");
    const std::optional<std::string> paths[] = {std::nullopt, dir.file("missing.ppd")};
    for (const auto &path : paths) {
        ScopedPpd env(path);
        Rect size{-1, -1, -1, -1};
        EXPECT_EQ(Common_Optionlist_GetPaperSize2(list.head(), "A4", 600, size.data()), -1);
        ExpectRect(size, {0, 0, 0, 0});
    }
    // A null list or size returns at once.
    ScopedPpd env(std::nullopt);
    Rect size{-1, -1, -1, -1};
    EXPECT_EQ(Common_Optionlist_GetPaperSize2(nullptr, "A4", 600, size.data()), 0);
    ExpectRect(size, {-1, -1, -1, -1});
    EXPECT_EQ(Common_Optionlist_GetPaperSize2(list.head(), "A4", 600, nullptr), 0);
}

}  // namespace
