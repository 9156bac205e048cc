// Tone adjustment against a plain reference of the pixel rule written from the object's own
// tables, and the layouts, caches and refusals of the converters.
#include "colour/TNL/tnl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Ends the object through TNL_endExt on each way out, including the early return of a failed
// ASSERT.
struct TnlDeleter {
    void operator()(TNL_Global *t) const { TNL_endExt(t); }
};
using TnlPtr = std::unique_ptr<TNL_Global, TnlDeleter>;

// The defaults must come first, since TNL_SetColor and TNL_SetLC refuse an object without them.
// The checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
TnlPtr Make(bool printer, int x, int y, int l, int c) {
    TnlPtr t(TNL_start(nullptr));
    EXPECT_EQ(printer ? TNL_SetDefaultForPrinter(t.get(), nullptr)
                      : TNL_SetDefaultForDisplay(t.get(), nullptr),
              1);
    EXPECT_EQ(TNL_SetColor(t.get(), x, y), 1);
    EXPECT_EQ(TNL_SetLC(t.get(), l, c), 1);
    return t;
}

// The rule as written, in 64-bit floor arithmetic, from the tables the object holds.
std::array<uint8_t, 3> Reference(const TNL_Global &t, int r, int g, int b) {
    const auto &at = t.at;
    // Plain division rounds towards zero, but the rule needs rounding down, and the differences
    // can be negative: -1 over 1024 gives -1 here instead of 0.
    auto floordiv = [](long long a, long long d) { return a >= 0 ? a / d : -((-a + d - 1) / d); };
    const long long s = r + g + b;
    // The strength in 65536ths. The sum is at most 765, so the index ends at 382. For grey 128 at
    // point (10, 10), s is 384, la_table[192] is 255 and ivm is 179, which gives 45645, about
    // 0.70.
    const long long k = static_cast<long long>(at.ivm) * at.la_table[s / 2];
    // Moves red from its own value towards its share of the sum. In the same example the target is
    // 384 * 512 / 1024 = 192, and 128 + 64 * 45645 / 65536 rounds down to 172.
    long long r1 = floordiv(r * 65536LL + (floordiv(s * at.irm, 1024) - r) * k, 65536);
    long long g1 = floordiv(g * 65536LL + (floordiv(s * at.igm, 1024) - g) * k, 65536);
    // Blue takes the remainder, so the sum of the channels is kept up to this point: 384 - 172 -
    // 172 = 40.
    long long b1 = s - r1 - g1;
    // A channel can pass 255 because the whole sum may move into it, so it is capped before it
    // indexes the curve. The lower end is not capped but checked below.
    auto cap = [](long long v) { return static_cast<int>(v > 255 ? 255 : v); };
    EXPECT_GE(std::min({r1, g1, b1}), 0);
    return {at.lc_table[cap(r1)], at.lc_table[cap(g1)], at.lc_table[cap(b1)]};
}

TEST(TnlTables, SampledValuesAndCurvesOfTheBuiltInSets) {
    for (bool printer : {true, false}) {
        TnlPtr t = Make(printer, 0, 0, 0, 0);
        const auto &at = t->at;
        // The grid has 21 by 21 points, and 10 * 21 + 10 = 220 is its centre, where there must be
        // no shift.
        EXPECT_EQ(at.rmap[220], 0.0f);
        EXPECT_EQ(at.vmap[220], 0.0f);
        // Red and green together may not take more than the whole sum, or blue would turn
        // negative. The small margin allows for float rounding.
        for (int i = 0; i < 441; ++i) EXPECT_LE(at.rmap[i] + at.gmap[i], 1.0f + 1e-6f) << i;
        // Every 16th entry of the strength table, rising to 255 at index 192 and falling again.
        const int la[] = {0,   71,  103, 127, 147, 165, 181, 195, 209, 222, 234, 245,
                          255, 244, 232, 220, 207, 194, 179, 163, 145, 125, 101, 69};
        for (int i = 0; i < 24; ++i) EXPECT_EQ(at.la_table[i * 16], la[i]) << i;
        // Index 382 belongs to white, 765 / 2. With zero strength there, and at index 0 for black,
        // both ends stay fixed at every point of the grid.
        EXPECT_EQ(at.la_table[382], 0u);
        const std::array<uint8_t, 9> hil{0, 111, 146, 172, 193, 211, 227, 242, 255};
        const std::array<uint8_t, 9> loc{0, 73, 96, 113, 128, 142, 160, 183, 255};
        for (int i = 0; i < 9; ++i) {
            // The ninth sample would be at 256, one past the table, so it is taken at 255.
            const int level = i == 8 ? 255 : i * 32;
            EXPECT_EQ(at.HiL_table[level], hil[i]);
            EXPECT_EQ(at.LoC_table[level], loc[i]);
        }
    }
    TnlPtr p = Make(true, 0, 0, 0, 0), d = Make(false, 0, 0, 0, 0);
    EXPECT_NEAR(p->at.vmap[10 * 21 + 2], 0.501f, 1e-6);
    EXPECT_NEAR(d->at.vmap[0], 0.4f, 1e-6);
    EXPECT_NEAR(d->at.vmap[10 * 21 + 20], 0.3f, 1e-6);
}

// The first case is the worked grey. The others must come back unchanged: the centre has no shift,
// and black and white have zero strength and sit at the fixed ends of the curves.
TEST(TnlPixel, KnownResultsAndFixedEnds) {
    struct Case {
        bool printer;
        int x, y, l, c;
        std::array<uint8_t, 3> in, out;
    } cases[] = {
        {true, 10, 10, 0, 0, {128, 128, 128}, {172, 172, 40}},
        {true, 0, 0, 0, 0, {12, 200, 77}, {12, 200, 77}},
        {false, 0, 0, 0, 0, {255, 0, 9}, {255, 0, 9}},
        {true, -10, -10, 10, -10, {0, 0, 0}, {0, 0, 0}},
        {true, 7, -3, -10, 10, {255, 255, 255}, {255, 255, 255}},
        {false, -10, 10, 4, 4, {255, 255, 255}, {255, 255, 255}},
    };
    for (const auto &c : cases) {
        TnlPtr t = Make(c.printer, c.x, c.y, c.l, c.c);
        auto px = c.in;
        EXPECT_EQ(TNL_1Pixel_RGB_S2S(t.get(), px.data()), 1);
        EXPECT_EQ(px, c.out) << c.x << "," << c.y << " L" << c.l << " C" << c.c;
    }
    TnlPtr t = Make(true, 10, 10, 0, 0);
    // 512 of 1024 means that half of the sum is the target for red.
    EXPECT_EQ(t->at.irm, 512u);
    EXPECT_EQ(t->at.ivm, 179u);
}

// Every channel passes through all 256 levels, so an entry that is off by one anywhere in the
// curve shows up.
TEST(TnlPixel, IdentityAtTheCentreForEveryLevel) {
    for (bool printer : {true, false}) {
        TnlPtr t = Make(printer, 0, 0, 0, 0);
        std::vector<uint8_t> line(256 * 3), grey(256);
        for (int i = 0; i < 256; ++i) {
            line[i * 3] = static_cast<uint8_t>(i);
            line[i * 3 + 1] = static_cast<uint8_t>(255 - i);
            // Multiplying by 7 and keeping the low byte still visits each level once, because 7 is
            // odd.
            line[i * 3 + 2] = static_cast<uint8_t>(i * 7);
            grey[i] = static_cast<uint8_t>(i);
        }
        const auto before = line;
        TNL_1Line_RGB_S2S(t.get(), line.data(), 256);
        EXPECT_EQ(line, before);
        TNL_1Line_GRAY_S2S(t.get(), grey.data(), 256);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(grey[i], i);
    }
}

// At 10 and -10 with no contrast the grey result must equal the stored end curve itself, without
// any blending left over.
TEST(TnlCurves, BrightnessEndsReachTheirCurves) {
    for (int l : {10, -10}) {
        TnlPtr t = Make(true, 0, 0, l, 0);
        for (int i = 0; i < 256; ++i) {
            uint8_t v = static_cast<uint8_t>(i);
            TNL_1Pixel_GRAY_S2S(t.get(), &v);
            EXPECT_EQ(v, l > 0 ? t->at.HiL_table[i] : t->at.DaL_table[i]) << i;
        }
    }
    TnlPtr t = Make(true, 0, 0, 10, 0);
    // The same value as the sample for level 4 * 32 in the table test.
    EXPECT_EQ(t->at.lc_table[128], 193);
}

// Every layout against the reference, on random pixels and random settings.
TEST(TnlLayouts, EveryConverterFollowsTheReference) {
    // The fixed seed repeats the same pixels and settings in each run, so a failure can be
    // reproduced.
    std::mt19937 rng(34);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 20; ++round) {
        TnlPtr t = Make(round % 2 == 0, rnd(-10, 10), rnd(-10, 10), rnd(-10, 10), rnd(-10, 10));
        const int n = 64;
        std::vector<uint8_t> rgb(n * 3), bgrx(n * 4), argb(n * 4);
        for (int i = 0; i < n; ++i) {
            // Runs of equal pixels exercise the cache, permutations its misses.
            const int r = rnd(0, 255), g = i % 5 == 1 ? rgb[(i - 1) * 3] : rnd(0, 255),
                      b = rnd(0, 255);
            rgb[i * 3] = r, rgb[i * 3 + 1] = g, rgb[i * 3 + 2] = b;
            // Neither this remainder nor the one for green is met at i = 0, so the look back at
            // the previous pixel stays inside the line.
            if (i % 7 == 3) std::memcpy(&rgb[i * 3], &rgb[(i - 1) * 3], 3);
        }
        for (int i = 0; i < n; ++i) {
            bgrx[i * 4] = rgb[i * 3 + 2], bgrx[i * 4 + 1] = rgb[i * 3 + 1];
            // The fill byte 0xAA must not reach the output, where the fourth byte is expected to
            // be 0.
            bgrx[i * 4 + 2] = rgb[i * 3], bgrx[i * 4 + 3] = 0xAA;
            argb[i * 4] = static_cast<uint8_t>(i), argb[i * 4 + 1] = rgb[i * 3];
            argb[i * 4 + 2] = rgb[i * 3 + 1], argb[i * 4 + 3] = rgb[i * 3 + 2];
        }
        // The ARGB output is filled beforehand, so a written alpha byte would be noticed.
        std::vector<uint8_t> o_rgb(n * 3), o_bgr(n * 3), o_bgrx(n * 4), o_argb(n * 4, 0x5C);
        std::vector<uint8_t> bgr(n * 3);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 3; ++ch) bgr[i * 3 + ch] = rgb[i * 3 + 2 - ch];
        ASSERT_EQ(TNL_1Line_RGB_S2D(t.get(), rgb.data(), o_rgb.data(), n), 1);
        ASSERT_EQ(TNL_1Line_BGR_S2D(t.get(), bgr.data(), o_bgr.data(), n), 1);
        // This converter reports success with 0, unlike its neighbours, which return 1.
        ASSERT_EQ(TNL_1Line_S2D(t.get(), bgrx.data(), o_bgrx.data(), n, TNL_ORDER_BGRX), 0);
        ASSERT_EQ(TNL_1Line_ARGB_S2D(t.get(), argb.data(), o_argb.data(), n, 1), 1);
        for (int i = 0; i < n; ++i) {
            // All outputs are put back into red, green, blue order below, so one expected triple
            // serves for every layout.
            const auto want = Reference(*t, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
            const std::array<uint8_t, 3> got_rgb{o_rgb[i * 3], o_rgb[i * 3 + 1], o_rgb[i * 3 + 2]};
            const std::array<uint8_t, 3> got_bgr{o_bgr[i * 3 + 2], o_bgr[i * 3 + 1], o_bgr[i * 3]};
            const std::array<uint8_t, 3> got_bgrx{o_bgrx[i * 4 + 2], o_bgrx[i * 4 + 1],
                                                  o_bgrx[i * 4]};
            const std::array<uint8_t, 3> got_argb{o_argb[i * 4 + 1], o_argb[i * 4 + 2],
                                                  o_argb[i * 4 + 3]};
            ASSERT_EQ(got_rgb, want) << "pixel " << i;
            ASSERT_EQ(got_bgr, want) << "pixel " << i;
            ASSERT_EQ(got_bgrx, want) << "pixel " << i;
            ASSERT_EQ(o_bgrx[i * 4 + 3], 0);
            ASSERT_EQ(got_argb, want) << "pixel " << i;
            ASSERT_EQ(o_argb[i * 4], 0x5C) << "alpha byte written";

            std::array<uint8_t, 3> p{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}, q{};
            TNL_1Pixel_RGB_S2D(t.get(), p.data(), q.data());
            ASSERT_EQ(q, want);
            std::array<uint8_t, 3> pb{p[2], p[1], p[0]};
            TNL_1Pixel_BGR_S2S(t.get(), pb.data());
            ASSERT_EQ((std::array<uint8_t, 3>{pb[2], pb[1], pb[0]}), want);
            // Red lies in the low byte. The 0xEE on top is noise that must be dropped, as the
            // expected result has zero there.
            const uint32_t packed = p[0] | (p[1] << 8) | (p[2] << 16) | 0xEE000000u;
            const uint32_t res = TNL_1color(t.get(), packed, TNL_ORDER_RGB);
            ASSERT_EQ(res, want[0] | (want[1] << 8) | (want[2] << 16));
            // Blue is in the low byte on the way in and also on the way out.
            const uint32_t packed_bgr = p[2] | (p[1] << 8) | (p[0] << 16);
            ASSERT_EQ(TNL_1color(t.get(), packed_bgr, TNL_ORDER_BGR),
                      want[2] | (want[1] << 8) | (want[0] << 16));
        }
    }
}

// A pixel made of the previous pixel's channels in another order is converted anew.
TEST(TnlCache, PermutedChannelsMiss) {
    TnlPtr t = Make(true, 10, 10, 3, -2);
    const std::array<uint8_t, 3> a{200, 30, 90}, b{90, 30, 200};
    const auto want_a = Reference(*t, 200, 30, 90), want_b = Reference(*t, 90, 30, 200);
    // Guards the test itself: if both colours gave the same result, a stale cache would go
    // unnoticed.
    ASSERT_NE(want_a, want_b);
    std::array<uint8_t, 6> line{a[0], a[1], a[2], b[0], b[1], b[2]};
    TNL_1Line_RGB_S2S(t.get(), line.data(), 2);
    EXPECT_EQ((std::array<uint8_t, 3>{line[3], line[4], line[5]}), want_b);
    // Object cache shared by the pixel, BGR and packed-colour calls: each keeps R, G, B first.
    auto p = a;
    TNL_1Pixel_RGB_S2S(t.get(), p.data());
    // The bytes are the same as in the call before, but their meaning is not. A cache that
    // compared raw bytes would return the result for a.
    auto q = a;  // B=200, G=30, R=90 read blue-first: the colour b.
    TNL_1Pixel_BGR_S2S(t.get(), q.data());
    EXPECT_EQ((std::array<uint8_t, 3>{q[2], q[1], q[0]}), want_b);
    const uint32_t blue_first = 200 | (30 << 8) | (90 << 16);  // the colour b, B first
    // Leaves colour b as the last one converted, so the next call has to notice the change back to
    // a.
    TNL_1color(t.get(), blue_first, TNL_ORDER_BGR);
    auto r = a;
    TNL_1Pixel_RGB_S2S(t.get(), r.data());
    EXPECT_EQ(r, want_a);
}

// A null object gives 0 from most calls, -1 from TNL_1Line_S2S, whose 0 means success, and all
// ones from TNL_1color, which no packed colour equals because its top byte is 0.
TEST(TnlRefusals, NullObjectsAndOutOfRangeSettings) {
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(TNL_end(nullptr), 0);
    EXPECT_EQ(TNL_SetDefaultForPrinter(nullptr, nullptr), 0);
    EXPECT_EQ(TNL_SetColor(nullptr, 0, 0), 0);
    EXPECT_EQ(TNL_SetLC(nullptr, 0, 0), 0);
    EXPECT_EQ(TNL_1Pixel_RGB_S2S(nullptr, px), 0);
    EXPECT_EQ(TNL_1Line_GRAY_S2S(nullptr, px, 1), 0);
    EXPECT_EQ(TNL_1Line_forPlane(nullptr, px, px, 1, 0), 0);
    EXPECT_EQ(TNL_1Line_S2S(nullptr, px, 1, 0), -1);
    EXPECT_EQ(TNL_1color(nullptr, 0, 0), 0xFFFFFFFFu);

    TnlPtr t = Make(true, 10, 10, 0, 0);
    // Each pair has a coordinate outside -10 to 10.
    for (auto [x, y] : {std::pair{11, 0}, {0, -11}, {-11, 5}})
        EXPECT_EQ(TNL_SetColor(t.get(), x, y), 0);
    for (auto [l, c] : {std::pair{11, 0}, {0, -11}}) EXPECT_EQ(TNL_SetLC(t.get(), l, c), 0);
    uint8_t grey[3] = {128, 128, 128};
    TNL_1Pixel_RGB_S2S(t.get(), grey);
    // Blue 40 is the result for point (10, 10), so neither refused coordinate was stored halfway.
    EXPECT_EQ(grey[2], 40) << "a refused setting left the previous point";

    // Before the defaults the grid has no centre and the curves no divisor.
    TnlPtr bare(TNL_start(nullptr));
    // These values are within range, so the refusal comes from the missing defaults alone.
    EXPECT_EQ(TNL_SetColor(bare.get(), -10, 0), 0);
    EXPECT_EQ(TNL_SetLC(bare.get(), 5, 5), 0);
}

TEST(TnlLayouts, CountsOfZeroOrLessAndAlphaOfGrey) {
    TnlPtr t = Make(true, 0, 0, 10, 0);
    std::array<uint8_t, 6> line{50, 60, 70, 80, 90, 100};
    const auto before = line;
    TNL_1Line_RGB_S2S(t.get(), line.data(), 0);
    TNL_1Line_S2S(t.get(), line.data(), -3, 2);
    TNL_1Line_GRAY_S2S(t.get(), line.data(), -1);
    EXPECT_EQ(line, before);
    // Alpha comes before grey in each pair. The 0xEE bytes of the output must survive, while 100
    // and 200 go through the bright end curve.
    std::array<uint8_t, 4> agrey{7, 100, 9, 200}, out{0xEE, 0, 0xEE, 0};
    TNL_1Line_AGRAY_S2D(t.get(), agrey.data(), out.data(), 2, 1);
    EXPECT_EQ(out,
              (std::array<uint8_t, 4>{0xEE, t->at.HiL_table[100], 0xEE, t->at.HiL_table[200]}));
}

// A row is padded to a multiple of four bytes: three RGB pixels take 9 bytes and 12 with padding,
// one takes 3 and then 4. Four-byte pixels need none.
TEST(TnlPlanes, RowsStartAtFourByteStrides) {
    struct Case {
        int width, order, stride;
    } cases[] = {{3, TNL_ORDER_BGRX, 12},
                 {3, TNL_ORDER_RGB, 12},
                 {2, TNL_ORDER_RGB, 8},
                 {1, TNL_ORDER_BGR, 4}};
    TnlPtr t = Make(true, 0, 0, 10, 0);
    for (const auto &c : cases) {
        const int bpp = c.order == TNL_ORDER_BGRX ? 4 : 3, height = 3;
        // With every channel at 100 and the point at the centre, each colour byte must become
        // HiL_table[100] in any channel order. The 0x77 marks bytes that were not written.
        std::vector<uint8_t> plane(c.stride * height, 100), out(plane.size(), 0x77);
        ASSERT_EQ(TNL_1Plane_S2D_DIB(t.get(), plane.data(), out.data(), c.width, height, c.order),
                  1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.stride; ++x) {
                const uint8_t got = out[y * c.stride + x];
                if (x >= c.width * bpp)
                    EXPECT_EQ(got, 0x77) << "padding written, width " << c.width;
                else if (c.order == TNL_ORDER_BGRX && x % 4 == 3)
                    EXPECT_EQ(got, 0);
                else
                    EXPECT_EQ(got, t->at.HiL_table[100]) << "width " << c.width << " row " << y;
            }
        // The in-place form must agree with the copy. Padding is left out of the comparison, since
        // it still holds the marker in the output.
        ASSERT_EQ(TNL_1Plane_S2S_DIB(t.get(), plane.data(), c.width, height, c.order), 1);
        for (size_t i = 0; i < plane.size(); ++i)
            EXPECT_TRUE(out[i] == 0x77 || plane[i] == out[i]) << "in place differs at " << i;
    }
}

}  // namespace
