// Error diffusion against a plain transcription of its per-pixel steps.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"
#include "tests/support/heap_probe.h"

namespace zv::ht::test {
namespace {

// One plane's diffusion written out step by step with plain arrays.
struct EdReference {
    // Two spare cells at either end keep the i - 2 and i + 2 reads inside the array, so a line
    // needs h + n + 4 cells.
    static constexpr int kPad = 2;
    // Errors of the current line and the two before it. The lines swap roles instead of being
    // copied, and they start at zero as if blank lines came before.
    std::vector<int> lines[3];
    explicit EdReference(size_t len) {
        for (auto &l : lines) l.assign(len, 0);
    }

    // Screens one line and leaves its errors in `lines` for the next two calls, so successive
    // calls need successive vpos values. Even lines run left to right and odd ones right to left.
    std::vector<uint8_t> Line(const uint8_t *src, int step, int h, int lw, int n, int color,
                              int vpos) {
        static const int roles[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
        const int *role = roles[vpos % 3];
        std::vector<int> &C = lines[role[0]];
        const std::vector<int> &P = lines[role[1]];
        const std::vector<int> &Q = lines[role[2]];
        const int8_t *rnd = ED_rndptn[vpos % 32];
        std::vector<unsigned> bits(size_t(n), 0);
        bool forward = vpos % 2 == 0;
        for (int step_i = 0; step_i < n; ++step_i) {
            int j = forward ? step_i : n - 1 - step_i;  // index from the left
            int i = h + j + kPad;
            // These two neighbours must already hold this line's errors, so they lie behind the
            // direction of travel: left on even lines, right on odd ones. Cells ahead still hold
            // errors from three lines ago.
            int near = forward ? 7 * C[i - 1] + 5 * C[i - 2] : 7 * C[i + 1] + 5 * C[i + 2];
            // The twelve weights add up to 48, the divisor below, so a uniform error passes on at
            // its full size.
            int sum = near + 3 * P[i - 2] + 5 * P[i - 1] + 7 * P[i] + 5 * P[i + 1] + 3 * P[i + 2] +
                      Q[i - 2] + 3 * Q[i - 1] + 5 * Q[i] + 3 * Q[i + 1] + Q[i + 2];
            // Keeps only the low 16 bits, so a sum of 40000 would continue as -25536.
            sum = int16_t(sum);
            // Nearest integer, halves away from zero.
            int mag = sum < 0 ? -sum : sum;
            // Working on the magnitude makes both signs round alike: 23 gives 0, 24 gives 1 and
            // -24 gives -1.
            int q = (mag + 24) / 48;
            int rounded = sum < 0 ? -q : q;
            // The table holds 256 entries per plane, so color picks the curve and the source byte
            // the entry in it.
            int value = rounded + ED_Convert_Data_P320[color * 256 + src[size_t(j) * step]];
            // On odd lines the pattern index still rises along the direction of travel but starts
            // at 1: with n = 9 it goes from 1 at the right end to 9 at the left.
            int k = forward ? j : n - j;
            // The signed pattern value shifts a threshold of 127. For -16 the byte is 240, and
            // (240 + 127) % 256 = 111; for 16 the result is 143.
            int threshold = (uint8_t(rnd[k % 32]) + 127) % 256;
            // The comparison is strict, so a value equal to its threshold gives no dot. A dot uses
            // up 255 and may leave a negative error; without one the whole value is carried on.
            if (threshold < value) {
                bits[size_t(j)] = 1;
                value -= 255;
            }
            C[i] = int16_t(value);
        }
        // Only whole bytes of left white are put in front: lw = 29 gives three zero bytes, and the
        // remaining 5 play no part. The dots' bit offset comes from h alone.
        std::vector<uint8_t> out(size_t(lw / 8), 0);
        if (n > 0) {
            auto packed = Pack(bits, 1, h % 8);
            out.insert(out.end(), packed.begin(), packed.end());
        }
        return out;
    }
};

// The fixed seed makes failures repeatable. Positions stay below 3000 and widths below 400, so
// 12000 cells hold any line with its padding.
TEST(ErrorDiffusion, EqualsTheStepByStepReference) {
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        bool colour = rng() % 2;
        EdRecord rec(colour ? HT_MODE_COLOUR : 0);
        int color = int(rng() % 4);
        // Colour sources hold four bytes per pixel. The pointer is passed without adding color, so
        // here color selects only the curve and the error lines, not the byte read.
        int step = colour ? 4 : 1;
        EdReference ref(12000);
        int h = int(rng() % 3000);
        int n = int(rng() % 400);
        int lw = int(rng() % 30);
        rec.r.info.hposition = h;
        rec.r.info.srcpixels = n;
        rec.r.info.leftwhite = lw;
        int vpos = int(rng() % 100);
        // vpos advances with the line because it selects the error line, the pattern row and the
        // direction. Twelve lines take the three error lines through four full turns.
        for (int line = 0; line < 12; ++line, ++vpos) {
            // Flat areas and random ones: both round the error differently.
            std::vector<uint8_t> src(size_t(n) * step + 1, uint8_t(rng()));
            if (line % 2) src = RandomBytes(rng, src.size());
            std::vector<uint8_t> dst(1000, 0xEE);
            ht1R_1bit_ED(&rec.r, src.data(), dst.data(), color, vpos);
            auto expect = ref.Line(src.data(), step, h, lw, n, color, vpos);
            ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect)
                << "round " << round << " line " << line;
            // The byte just past the expected output must keep its fill value, which catches a
            // write one byte too far.
            ASSERT_EQ(dst[expect.size()], 0xEE);
        }
    }
}

TEST(ErrorDiffusion, EdgeLines) {
    EdRecord rec(0);
    rec.r.info.srcpixels = 9;
    // Zero in, zero out, no error left behind.
    std::vector<uint8_t> zeros(9, 0), dst(4, 0xEE);
    ht1R_1bit_ED(&rec.r, zeros.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0xEE, 0xEE}));
    // A plane's three error lines lie end to end in one block, dwErrLineLen cells apart.
    for (uint32_t i = 0; i < 3 * rec.r.dwErrLineLen[0]; ++i) ASSERT_EQ(rec.r.lpErrBuf[0][i], 0);
    // Diffusing a line drops the plane's cleared mark even when the errors stored are all zero;
    // plane 1 was not touched and keeps its mark.
    EXPECT_FALSE(rec.r.bED_ErrBufAlreadyClear[0]);
    EXPECT_TRUE(rec.r.bED_ErrBufAlreadyClear[1]);

    // One pixel of 255 on a cleared even line: a dot, and an error of 0 stored.
    HT_ClrErrBuf(&rec.r);
    EXPECT_TRUE(rec.r.bED_ErrBufAlreadyClear[0]);
    rec.r.info.srcpixels = 1;
    rec.r.info.hposition = 5;
    uint8_t full = 255;
    ht1R_1bit_ED(&rec.r, &full, dst.data(), 0, 0);
    // Position 5 counts from the top bit, so the dot is 0x80 >> 5 = 0x04.
    EXPECT_EQ(dst[0], 0x04);
    EXPECT_EQ(rec.r.lpErrBuf[0][2 * rec.r.dwErrLineLen[0] + 5 + 2], 0);  // line 0 uses line 2

    // Odd line 1 of 9 pixels at position 0: both bytes written, the second with only its top bit.
    HT_ClrErrBuf(&rec.r);
    rec.r.info.hposition = 0;
    rec.r.info.srcpixels = 9;
    std::vector<uint8_t> all(9, 255);
    dst.assign(4, 0xEE);
    ht1R_1bit_ED(&rec.r, all.data(), dst.data(), 0, 1);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0xFF, 0x80, 0xEE, 0xEE}));
}

// Growth has to keep old errors in place. Lines start at multiples of dwErrLineLen, so a new
// length moves the starts of the second and third lines.
TEST(ErrorDiffusion, LongLinesGrowTheErrorLinesAndHugeOnesAreRefused) {
    EdRecord rec(0);
    EdReference ref(14200 + 8);
    rec.r.info.hposition = 200;
    rec.r.info.srcpixels = 14000;
    std::mt19937 rng(5);
    // A first short line leaves errors that must survive the growth.
    rec.r.info.srcpixels = 50;
    auto first = RandomBytes(rng, 50);
    std::vector<uint8_t> dst(2000);
    ht1R_1bit_ED(&rec.r, first.data(), dst.data(), 0, 0);
    ref.Line(first.data(), 1, 200, 0, 50, 0, 0);
    rec.r.info.srcpixels = 14000;
    for (int v = 1; v < 4; ++v) {
        auto src = RandomBytes(rng, 14000);
        ht1R_1bit_ED(&rec.r, src.data(), dst.data(), 0, v);
        auto expect = ref.Line(src.data(), 1, 200, 0, 14000, 0, v);
        ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect) << v;
    }
    EXPECT_GE(rec.r.dwErrLineLen[0], 14204u);
    EXPECT_EQ(rec.r.dwErrLineLen[1], 10004u);  // other planes keep their size

    // Position plus width is 2^20 + 1 here. The refusal shows only in the output staying as
    // filled, since no result is checked.
    rec.r.info.hposition = (1 << 20) - 10;
    rec.r.info.srcpixels = 11;
    std::vector<uint8_t> src(11, 255);
    dst.assign(8, 0xEE);
    ht1R_1bit_ED(&rec.r, src.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0xEE));
    rec.r.info.hposition = -1;
    ht1R_1bit_ED(&rec.r, src.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0xEE));
}

// The tone curve of every plane, written out here apart from the engine's table.
constexpr uint8_t kToneCurve[256] = {
    0,   5,   8,   11,  13,  16,  18,  20,  22,  24,  26,  28,  30,  31,  33,  35,  36,  38,  39,
    41,  42,  44,  45,  47,  48,  50,  51,  53,  54,  55,  57,  58,  59,  61,  62,  63,  64,  66,
    67,  68,  69,  71,  72,  73,  74,  75,  76,  78,  79,  80,  81,  82,  83,  85,  86,  87,  88,
    89,  90,  91,  92,  93,  94,  95,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108,
    109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 126,
    127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 139, 140, 141, 142, 143, 144,
    145, 146, 147, 147, 148, 149, 150, 151, 152, 153, 154, 154, 155, 156, 157, 158, 159, 160, 161,
    161, 162, 163, 164, 165, 166, 166, 167, 168, 169, 170, 171, 171, 172, 173, 174, 175, 176, 176,
    177, 178, 179, 180, 180, 181, 182, 183, 184, 185, 185, 186, 187, 188, 189, 189, 190, 191, 192,
    193, 193, 194, 195, 196, 196, 197, 198, 199, 200, 200, 201, 202, 203, 203, 204, 205, 206, 207,
    207, 208, 209, 210, 210, 211, 212, 213, 213, 214, 215, 216, 216, 217, 218, 219, 219, 220, 221,
    222, 222, 223, 224, 225, 225, 226, 227, 228, 228, 229, 230, 230, 231, 232, 233, 233, 234, 235,
    236, 236, 237, 238, 238, 239, 240, 241, 241, 242, 243, 243, 244, 245, 246, 246, 247, 248, 248,
    249, 250, 251, 251, 252, 253, 253, 254, 255,
};

// Row 0 of the random pattern; the other rows only have to stay within -16 to 16 and balance.
constexpr int8_t kPatternRow0[32] = {15,  -15, 0,  0,   -9,  9,  -3, 3,  -6, 6, -14,
                                     14,  -16, 16, 1,   -1,  5,  -5, -7, 7,  2, -2,
                                     -13, 13,  16, -16, -14, 14, 1,  -1, 8,  -8};

TEST(ErrorDiffusion, StartCopiesPatternAndCurvesAndEndFreesItsSixBlocks) {
    HTparmED r{};
    r.ucp.dither = HT_DITHER_ED;
    ED_start(&r);
    for (int c = 0; c < 4; ++c) {
        ASSERT_NE(r.lpErrBuf[c], nullptr);
        EXPECT_EQ(r.dwErrLineLen[c], 10004u) << c;
    }
    ASSERT_NE(r.lpED_rndptn, nullptr);
    ASSERT_NE(r.lpED_gamma, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(int8_t(r.lpED_rndptn[i]), kPatternRow0[i]) << i;
    // One slot for each value from -16 to 16, shifted by 16 to index from 0. Row 0 alone lacks
    // some, such as 4, so the marks are gathered over all rows.
    bool seen[33] = {};
    for (int row = 0; row < 32; ++row) {
        int sum = 0;
        for (int i = 0; i < 32; ++i) {
            const int v = int8_t(r.lpED_rndptn[row * 32 + i]);
            ASSERT_GE(v, -16);
            ASSERT_LE(v, 16);
            seen[v + 16] = true;
            sum += v;
        }
        // A zero sum keeps the average threshold at 127 over 32 pixels, so the pattern adds no
        // overall bias to the tone.
        EXPECT_EQ(sum, 0) << "row " << row;
    }
    for (int v = 0; v <= 32; ++v) EXPECT_TRUE(seen[v]) << v - 16;
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(
            std::vector<uint8_t>(r.lpED_gamma + plane * 256, r.lpED_gamma + plane * 256 + 256),
            std::vector<uint8_t>(std::begin(kToneCurve), std::end(kToneCurve)))
            << "plane " << plane;
    }

    // The addresses are saved before ED_end so that the probe can still ask about them afterwards;
    // they are only compared then, not read through.
    const void *blocks[] = {r.lpErrBuf[0], r.lpErrBuf[1], r.lpErrBuf[2],
                            r.lpErrBuf[3], r.lpED_rndptn, r.lpED_gamma};
    if (zv::test::kHeapProbe) {
        for (const void *block : blocks) EXPECT_TRUE(zv::test::HeapHolds(block));
    }
    ED_end(&r);
    if (zv::test::kHeapProbe) {
        for (const void *block : blocks) EXPECT_FALSE(zv::test::HeapHolds(block));
    }
    // A record without blocks no longer diffuses: the line is left as it was.
    r.info.srcpixels = 8;
    // Full-tone pixels would set dots if the line were still diffused, so unchanged fill bytes
    // show that nothing was written.
    std::vector<uint8_t> src(8, 255), dst(2, 0xEE);
    ht1R_1bit_ED(&r, src.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0xEE, 0xEE}));

    // Null records are ignored.
    ED_start(nullptr);
    ED_end(nullptr);
    HT_ClrErrBuf(nullptr);
}

}  // namespace
}  // namespace zv::ht::test
