// The LCC filter arithmetic: coefficients from the built-in tables, the per-pixel filters on
// known windows, and the line drivers against the pixel filters on explicitly mirrored windows.
#include "colour/ZvXPKE/lccf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <vector>

#include "colour/ZvXPKE/ke_defaults.h"
#include "tests/colour/ZvXPKE/lccf_fixture.h"

namespace {

using zv::test::Curves;
using zv::test::FilterSetup;

// Tests the arithmetic from the bottom up, so that each layer can serve as the yardstick for the
// next. FilterSetup ties tables, image and parameters into one work object; the coefficient
// generators fill its fp, which the filters then read, so generation has to come before filtering.
// The pixel filters work on a single 5 x 5 window. The line drivers read five row pointers from
// the work object and write the middle row to its destination pointer, and their result must equal
// the pixel filter applied at each column.
TEST(LccfConvert, RgbToLcc) {
    const uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255};
    uint16_t lcc[12];
    KEImage image{};
    // The width alone tells the converter how much to do: 4 pixels, so 12 bytes in and 12 values
    // out.
    image.wWidth = 4;
    LCCFcnvRGBtoLCC(rgb, lcc, &image);
    // The values fit R + 2G + B, 512 + 2(R - G) and 512 + R + G - 2B. Red gives 255, 512 + 510 =
    // 1022 and 512 + 255 = 767; greys give 512 for both colour values.
    const uint16_t want[] = {1020, 512, 512, 0, 512, 512, 255, 1022, 767, 255, 512, 2};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(lcc[i], want[i]) << i;
}

// Each coefficient is a base value times the strength over 100, cut toward zero, and the centre
// takes what is left to 128. At 300 dpi the strength is 106: 106 x 45 / 100 gives 47 and 106 x -23
// / 100 gives -24. The centre is 128 - 4 x (47 + 6 - 24 - 2 x 15 - 4) = 148. The gain is 168 - 106
// = 62, with 54 as its floor.
TEST(LccfCoefficients, EdgeFilterByResolutionAndImageKind) {
    struct Case {
        int level, reso;
        uint8_t order;
        std::array<int32_t, 6> filter;
        int gain;
    } cases[] = {
        {3, 300, 0, {148, 47, 6, -24, -15, -4}, 62},
        // 600 dpi: strength 170 brings the gain below its minimum.
        {3, 600, 0, {128 - 4 * (76 + 10 - 39 - 2 * 25 - 6), 76, 10, -39, -25, -6}, 54},
        // Above the highest point the strength stays that of the highest point.
        {3, 1200, 0, {128 - 4 * (76 + 10 - 39 - 2 * 25 - 6), 76, 10, -39, -25, -6}, 54},
        // Grey at 300 dpi: power 106 x 102 / 128 = 84, gain from the unscaled strength.
        {3, 300, 2, {128 - 4 * (37 + 5 - 19 - 2 * 12 - 3), 37, 5, -19, -12, -3}, 62},
        // Level row 2 at 450 dpi: strength 145.
        {5, 450, 0, {128 - 4 * (89 + 4 - 66 - 2 * 44 - 5), 89, 4, -66, -44, -5}, 54},
    };
    for (const auto &c : cases) {
        FilterSetup s(c.level, c.reso, c.order);
        ASSERT_EQ(LCCFparamGen(&s.work, &s.image, &s.edge), 0);
        EXPECT_EQ(s.Filter(), c.filter) << c.reso << " dpi, order " << int(c.order);
        EXPECT_EQ(s.fp.gain, c.gain) << c.reso;
        // Six coefficients cover the 25 window positions: the centre once, filter[4] eight times
        // and the other four four times each. A sum of 128 leaves a flat area unchanged after
        // division by 128.
        int sum = s.fp.filter[0] + 4 * (s.fp.filter[1] + s.fp.filter[2] + s.fp.filter[3] +
                                        2 * s.fp.filter[4] + s.fp.filter[5]);
        EXPECT_EQ(sum, 128);
    }
    // A grey factor from a file far beyond the usual: the strength saturates, nothing wraps.
    FilterSetup big(3, 300, 2);
    // 106 x 4000000000 is far above the 32-bit range, so the strength has to stop at INT32_MAX.
    // Order 2 is needed, because the grey factor applies to grey images.
    big.set.dwGrayPowerDivideNum = 4000000000u;
    big.set.dwGrayPowerDivideByNum = 1;
    ASSERT_EQ(LCCFparamGen(&big.work, &big.image, &big.edge), 0);
    // The expected product is taken in 64 bits, since INT32_MAX x 45 does not fit in 32.
    EXPECT_EQ(big.fp.filter[1], int64_t{INT32_MAX} * 45 / 100);
    EXPECT_EQ(big.fp.filter[3], int64_t{INT32_MAX} * -23 / 100);

    FilterSetup s(3, 300);
    EXPECT_EQ(LCCFparamGen(&s.work, &s.image, nullptr), 17);
    // The edge filter passed next is valid, so this 17 can come only from the missing resolution
    // table.
    s.set.lpDpiPower = nullptr;
    EXPECT_EQ(LCCFparamGen(&s.work, &s.image, &s.edge), 17);
}

// These rows keep the weighted sum of 128 too: at 300 dpi, 36 + 4 x (17 + 7 - 1) = 128. Above 450
// dpi the coefficients of 450 are used.
TEST(LccfCoefficients, BlurFilterByResolution) {
    struct Case {
        int reso, used;
        std::array<int32_t, 6> filter;
    } cases[] = {
        {450, 450, {20, 14, 8, 2, 1, 1}},
        {600, 450, {20, 14, 8, 2, 1, 1}},
        {300, 300, {36, 17, 7, -1, 0, 0}},
        {100, 100, {104, 5, 2, -1, 0, 0}},
    };
    for (const auto &c : cases) {
        FilterSetup s(2, c.reso);
        // Success returns the resolution actually used, not 0 as LCCFparamGen does: an image of
        // 600 dpi gives 450. A caller has to tell that number from the error code 17.
        EXPECT_EQ(LCCFblurparamGen(&s.work, &s.image, &s.blur), c.used);
        EXPECT_EQ(s.Filter(), c.filter) << c.reso;
    }
    FilterSetup s(2, 100);
    s.blur.dwDivideByNum = 0;
    EXPECT_EQ(LCCFblurparamGen(&s.work, &s.image, &s.blur), 17) << "a zero divisor is refused";
}

TEST(LccfCoefficients, NoiseReductionRatesBetweenResolutions) {
    std::vector<int16_t> rows(3 * 128, 0);
    // Only the middle row gets values, and index 1 selects it below; reading another row would
    // give 0 at 450 dpi.
    for (int i = 0; i < 128; ++i) rows[128 + i] = static_cast<int16_t>(i % 17);
    tagDatKENoiseReductionRate nr{128, 3, 450, 60, 0, rows.data()};
    struct Case {
        // At 60 dpi and below the rate is 16, at 450 and above it is the row's value, and between
        // them it is interpolated. 255 dpi is halfway, so entry 0 gives (16 + 0) / 2 = 8 and entry
        // 4 gives (16 + 4) / 2 = 10.
        int reso, i, want;
    } cases[] = {{60, 5, 16}, {30, 9, 16}, {450, 5, 5}, {900, 16, 16}, {255, 0, 8}, {255, 4, 10}};
    for (const auto &c : cases) {
        _LCCFparam fp{};
        KEImage image{};
        image.wXreso = image.wYreso = static_cast<uint16_t>(c.reso);
        createNoiseReductionRateLUT(&nr, &image, 1, &fp);
        EXPECT_EQ(fp.aiNoiseReductionRate[c.i], c.want) << c.reso << " " << c.i;
    }
    KEImage image{};
    // With a null target there is no result to read; the call just has to return.
    createNoiseReductionRateLUT(&nr, &image, 1, nullptr);
}

// A 5 x 5 window of one value with a different centre.
struct Window {
    std::array<std::array<uint8_t, 5>, 5> v;
    Window(uint8_t around, uint8_t centre) {
        for (auto &row : v) row.fill(around);
        v[2][2] = centre;
    }
    // The pointers lead into this object, so the window must outlive their use. The array holding
    // them may be a temporary, as it lasts until the filter call has ended.
    std::array<const uint8_t *, 5> Lines() const {
        return {v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data()};
    }
};

TEST(LccfBlur, KeepsEdgesAndSmoothsSmallDifferences) {
    FilterSetup s(2, 300);
    ASSERT_EQ(LCCFblurparamGen(&s.work, &s.image, &s.blur), 300);
    struct Case {
        // 30 among 20 is smoothed: (36 x 30 + 92 x 20) / 128 = 22 after truncation. 200 among 20
        // would come to 70 by the same sum, so the expected 200 shows that a large difference
        // bypasses the blur.
        uint8_t around, centre, want;
    } cases[] = {{20, 200, 200}, {20, 30, 22}, {77, 77, 77}, {0, 0, 0}, {255, 255, 255}};
    for (const auto &c : cases) {
        Window w(c.around, c.centre);
        uint8_t out = 0;
        edgeBlurFromRect<1>(w.Lines().data(), &out, &s.fp);
        EXPECT_EQ(out, c.want) << int(c.centre) << " among " << int(c.around);
    }
}

TEST(LccfEdge, FlatAreasAreCopiedAndEdgesSharpened) {
    FilterSetup s(3, 300);
    Curves curves;
    // Use stores pointers to the arrays in curves, which therefore has to live as long as the
    // filters use s.fp.
    curves.Use(s.fp);
    ASSERT_EQ(LCCFparamGen(&s.work, &s.image, &s.edge), 0);
    for (int grey : {0, 90, 255}) {
        Window w(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey));
        // Starts at a value that is not among the greys tested, so a filter that wrote nothing
        // would fail.
        uint8_t out = 1;
        edgeEnhanceFromLRect(&out, w.Lines().data(), &s.fp);
        EXPECT_EQ(out, grey);
        std::array<std::array<uint16_t, 15>, 5> lcc{};
        for (auto &row : lcc)
            for (int c = 0; c < 5; ++c)
                row[c * 3] = static_cast<uint16_t>(4 * grey), row[c * 3 + 1] = 600,
                        row[c * 3 + 2] = 480;
        const uint16_t *lines[5] = {lcc[0].data(), lcc[1].data(), lcc[2].data(), lcc[3].data(),
                                    lcc[4].data()};
        // This colour does not correspond to the window's LCC values. Getting it back unchanged
        // proves that a flat area takes the source pixel and is not converted back from LCC.
        const uint8_t src[3] = {11, 22, 33};
        uint8_t dst[3] = {};
        edgeEnhanceFromLCCRect(src, dst, lines, &s.fp);
        EXPECT_EQ((std::array<uint8_t, 3>{dst[0], dst[1], dst[2]}),
                  (std::array<uint8_t, 3>{11, 22, 33}))
            << "flat area copies the source pixel";
    }
    // A light dot on grey is lightened further, a dark dot darkened.
    Window light(50, 250), dark(200, 10);
    uint8_t up = 0, down = 0;
    edgeEnhanceFromLRect(&up, light.Lines().data(), &s.fp);
    edgeEnhanceFromLRect(&down, dark.Lines().data(), &s.fp);
    EXPECT_GT(up, 250);
    EXPECT_LT(down, 10);
    // The same light dot in colour: a grey pixel stays grey and is lightened too.
    std::array<std::array<uint16_t, 15>, 5> lcc{};
    // 200 is 4 x 50 on the scale of the first LCC value, and 512 is neutral colour.
    for (auto &row : lcc)
        for (int c = 0; c < 5; ++c) row[c * 3] = 200, row[c * 3 + 1] = 512, row[c * 3 + 2] = 512;
    // Index 6 is the first value of pixel 2, the window's centre; 1000 is 4 x 250 and matches the
    // source pixel below.
    lcc[2][6] = 1000;
    const uint16_t *lines[5] = {lcc[0].data(), lcc[1].data(), lcc[2].data(), lcc[3].data(),
                                lcc[4].data()};
    const uint8_t src[3] = {250, 250, 250};
    uint8_t dst[3] = {};
    edgeEnhanceFromLCCRect(src, dst, lines, &s.fp);
    EXPECT_GT(dst[0], 250);
    EXPECT_EQ(dst[0], dst[1]);
    EXPECT_EQ(dst[1], dst[2]);
}

// Reflects about the edge pixel: with width 5, -1 becomes 1, 5 becomes 3 and 6 becomes 2. A single
// reflection is enough because the window reaches two columns out and the widths here are at least
// 5.
int Mirror(int p, int w) {
    return p < 0 ? -p : (p >= w ? 2 * (w - 1) - p : p);
}

// Line drivers against the pixel filters fed with windows mirrored by hand; width 5 mirrors all
// columns but the middle one. Kind 3 is the blur with coefficients too large for 32-bit sums.
TEST(LccfLines, EdgeColumnsAreMirroredWithoutRepeatingTheEdge) {
    std::mt19937 rng(5);
    for (int width : {5, 6, 9}) {
        for (int kind = 0; kind < 4; ++kind) {  // 0 edge RGB, 1 edge grey, 2 and 3 blur RGB
            const int step = kind == 1 ? 1 : 3;
            FilterSetup s(kind >= 2 ? 2 : 3, 300, kind == 1 ? 2 : 0);
            s.image.wWidth = static_cast<uint16_t>(width);
            Curves curves;
            curves.Use(s.fp);
            if (kind >= 2)
                LCCFblurparamGen(&s.work, &s.image, &s.blur);
            else
                LCCFparamGen(&s.work, &s.image, &s.edge);
            if (kind == 3) {
                // -9000000 x 255 is about -2.3 billion, below the 32-bit minimum, so one product
                // alone needs a wider sum.
                const int32_t large[6] = {-9000000, 3000000, -2000000, 900000, 70000, -1};
                std::copy(large, large + 6, s.fp.filter);
            }
            std::vector<std::vector<uint8_t>> src(5, std::vector<uint8_t>(width * step));
            std::vector<std::vector<uint16_t>> lcc(5, std::vector<uint16_t>(width * 3));
            for (int r = 0; r < 5; ++r) {
                for (auto &b : src[r]) b = static_cast<uint8_t>(rng() % 256);
                // The colour edge driver reads LCC lines as well as the source, so they have to be
                // converted before it runs.
                if (step == 3) LCCFcnvRGBtoLCC(src[r].data(), lcc[r].data(), &s.image);
                // The work object holds bare pointers to these rows. Row 2 is the line being
                // filtered, and the others are its neighbours above and below.
                s.work.lpSrcPtr[r] = src[r].data();
                s.work.lpLCCPtr[r] = lcc[r].data();
            }
            std::vector<uint8_t> out(width * step, 0xEE);
            s.work.lpDstPtr = out.data();
            if (kind == 0) LCCFedgeEnhance(&s.work, &s.image);
            if (kind == 1) LCCFedgeEnhanceND(&s.work, &s.image);
            if (kind >= 2) LCCFedgeBlur<3, 3>(&s.work, &s.image);
            for (int x = 0; x < width; ++x) {
                std::array<std::array<uint8_t, 15>, 5> ws{};
                std::array<std::array<uint16_t, 15>, 5> wl{};
                for (int r = 0; r < 5; ++r)
                    for (int c = 0; c < 5; ++c)
                        for (int ch = 0; ch < step; ++ch) {
                            // Window column c comes from image column x - 2 + c after mirroring;
                            // at x = 0 the five columns are 2, 1, 0, 1, 2.
                            ws[r][c * step + ch] = src[r][Mirror(x - 2 + c, width) * step + ch];
                            if (step == 3)
                                wl[r][c * 3 + ch] = lcc[r][Mirror(x - 2 + c, width) * 3 + ch];
                        }
                const uint8_t *sl[5] = {ws[0].data(), ws[1].data(), ws[2].data(), ws[3].data(),
                                        ws[4].data()};
                const uint16_t *ll[5] = {wl[0].data(), wl[1].data(), wl[2].data(), wl[3].data(),
                                         wl[4].data()};
                uint8_t want[3] = {};
                // The source pixel is passed beside the window because flat areas copy it
                // directly.
                if (kind == 0) edgeEnhanceFromLCCRect(&src[2][x * 3], want, ll, &s.fp);
                if (kind == 1) edgeEnhanceFromLRect(want, sl, &s.fp);
                if (kind >= 2)
                    for (int ch = 0; ch < 3; ++ch) {
                        // Each channel is filtered alone: the pointers start at its byte and the
                        // template argument 3 steps from pixel to pixel. The last byte read is at
                        // most 12 + 2 = 14, within the 15 of a window row.
                        const uint8_t *chl[5] = {sl[0] + ch, sl[1] + ch, sl[2] + ch, sl[3] + ch,
                                                 sl[4] + ch};
                        edgeBlurFromRect<3>(chl, want + ch, &s.fp);
                    }
                for (int ch = 0; ch < step; ++ch)
                    ASSERT_EQ(out[x * step + ch], want[ch])
                        << "width " << width << " kind " << kind << " x " << x;
            }
        }
    }
}

// The grey line driver against the plain pixel filter on mirrored windows, over random lines of
// many widths and random parameters: curves, gain, suppression and noise-reduction rates, with
// rates far outside the built-in range; pages from flat with noise to random.
TEST(LccfLines, GreyLinesEqualThePixelFilterOnRandomLinesAndParameters) {
    std::mt19937 rng(41);
    std::vector<uint16_t> hi(129), low(129);
    std::vector<int16_t> white(128);
    for (int round = 0; round < 300; ++round) {
        // Every tenth round takes a long line of 4960 pixels; the others range from 5, the least
        // width that one reflection can serve here, to 304.
        const int width = round % 10 == 0 ? 4960 : 5 + int(rng() % 300);
        FilterSetup s(3 + round % 2, 300, 2);
        s.image.wWidth = static_cast<uint16_t>(width);
        Curves curves;
        curves.Use(s.fp);
        LCCFparamGen(&s.work, &s.image, &s.edge);
        // Every third round keeps the regular curves and generated gain, so ordinary settings are
        // compared as well as random ones.
        if (round % 3 != 0) {
            for (auto &v : hi) v = static_cast<uint16_t>(rng() % (round % 2 ? 200 : 65536));
            for (auto &v : low) v = static_cast<uint16_t>(rng() % (round % 2 ? 200 : 65536));
            for (auto &v : white) v = static_cast<int16_t>(int(rng() % 200) - 40);
            // The fresh parameters of this round still point to the regular curves, so they must
            // be redirected to the random arrays.
            s.fp.lut_hi = hi.data(), s.fp.lut_low = low.data(), s.fp.lut_white = white.data();
            s.fp.gain = static_cast<uint8_t>(rng());
            s.fp.dwSuppressionValue = round % 5 == 0 ? uint32_t(rng()) : uint32_t(rng() % 4096);
            // Every fourth round draws rates from the full 32-bit range when it is randomised;
            // otherwise they run from -8 to 31, so negative rates occur too.
            for (auto &r : s.fp.aiNoiseReductionRate)
                r = round % 4 == 0 ? int32_t(rng()) : int32_t(rng() % 40) - 8;
        }
        if (round % 7 == 0) {
            // Replaces the generated coefficients with ones whose sums exceed 32 bits, and so has
            // to follow LCCFparamGen.
            const int32_t large[6] = {-9000000, 3000000, -2000000, 900000, 70000, -1};
            std::copy(large, large + 6, s.fp.filter);
        }
        // A noise of 1 adds nothing and gives a flat page; 256 spreads values from 128 below the
        // base to 127 above it, clamped to a byte.
        const int noise = 1 + int(rng() % 256);
        const int base = int(rng() % 256);
        std::vector<std::vector<uint8_t>> src(5, std::vector<uint8_t>(width));
        for (int r = 0; r < 5; ++r) {
            for (auto &b : src[r])
                b = static_cast<uint8_t>(std::clamp(base + int(rng() % noise) - noise / 2, 0, 255));
            s.work.lpSrcPtr[r] = src[r].data();
        }
        std::vector<uint8_t> out(width, 0xEE);
        s.work.lpDstPtr = out.data();
        // Filters the whole line at once; the loop below repeats the work pixel by pixel on
        // windows built without the driver.
        LCCFedgeEnhanceND(&s.work, &s.image);
        for (int x = 0; x < width; ++x) {
            std::array<std::array<uint8_t, 5>, 5> ws{};
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 5; ++c) ws[r][c] = src[r][Mirror(x - 2 + c, width)];
            const uint8_t *sl[5] = {ws[0].data(), ws[1].data(), ws[2].data(), ws[3].data(),
                                    ws[4].data()};
            uint8_t want = 0;
            edgeEnhanceFromLRect(&want, sl, &s.fp);
            ASSERT_EQ(out[x], want) << "round " << round << " width " << width << " x " << x;
        }
    }
}

}  // namespace
