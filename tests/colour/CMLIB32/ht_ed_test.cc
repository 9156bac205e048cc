// Error diffusion against a plain transcription of its per-pixel steps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"

namespace zv::ht::test {
namespace {

// One plane's diffusion written out step by step with plain arrays.
struct EdReference {
    static constexpr int kPad = 2;
    std::vector<int> lines[3];
    explicit EdReference(size_t len) {
        for (auto &l : lines) l.assign(len, 0);
    }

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
            int near = forward ? 7 * C[i - 1] + 5 * C[i - 2] : 7 * C[i + 1] + 5 * C[i + 2];
            int sum = near + 3 * P[i - 2] + 5 * P[i - 1] + 7 * P[i] + 5 * P[i + 1] + 3 * P[i + 2] +
                      Q[i - 2] + 3 * Q[i - 1] + 5 * Q[i] + 3 * Q[i + 1] + Q[i + 2];
            sum = int16_t(sum);
            // Nearest integer, halves away from zero.
            int mag = sum < 0 ? -sum : sum;
            int q = (mag + 24) / 48;
            int rounded = sum < 0 ? -q : q;
            int value = rounded + ED_Convert_Data_P320[color * 256 + src[size_t(j) * step]];
            int k = forward ? j : n - j;
            int threshold = (uint8_t(rnd[k % 32]) + 127) % 256;
            if (threshold < value) {
                bits[size_t(j)] = 1;
                value -= 255;
            }
            C[i] = int16_t(value);
        }
        std::vector<uint8_t> out(size_t(lw / 8), 0);
        if (n > 0) {
            auto packed = Pack(bits, 1, h % 8);
            out.insert(out.end(), packed.begin(), packed.end());
        }
        return out;
    }
};

TEST(ErrorDiffusion, EqualsTheStepByStepReference) {
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        bool colour = rng() % 2;
        EdRecord rec(colour ? HT_MODE_COLOUR : 0);
        int color = int(rng() % 4);
        int step = colour ? 4 : 1;
        EdReference ref(12000);
        int h = int(rng() % 3000);
        int n = int(rng() % 400);
        int lw = int(rng() % 30);
        rec.r.info.hposition = h;
        rec.r.info.srcpixels = n;
        rec.r.info.leftwhite = lw;
        int vpos = int(rng() % 100);
        for (int line = 0; line < 12; ++line, ++vpos) {
            // Flat areas and random ones: both round the error differently.
            std::vector<uint8_t> src(size_t(n) * step + 1, uint8_t(rng()));
            if (line % 2) src = RandomBytes(rng, src.size());
            std::vector<uint8_t> dst(1000, 0xEE);
            ht1R_1bit_ED(&rec.r, src.data(), dst.data(), color, vpos);
            auto expect = ref.Line(src.data(), step, h, lw, n, color, vpos);
            ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect)
                << "round " << round << " line " << line;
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
    for (uint32_t i = 0; i < 3 * rec.r.dwErrLineLen[0]; ++i) ASSERT_EQ(rec.r.lpErrBuf[0][i], 0);
    EXPECT_FALSE(rec.r.bED_ErrBufAlreadyClear[0]);
    EXPECT_TRUE(rec.r.bED_ErrBufAlreadyClear[1]);

    // One pixel of 255 on a cleared even line: a dot, and an error of 0 stored.
    HT_ClrErrBuf(&rec.r);
    EXPECT_TRUE(rec.r.bED_ErrBufAlreadyClear[0]);
    rec.r.info.srcpixels = 1;
    rec.r.info.hposition = 5;
    uint8_t full = 255;
    ht1R_1bit_ED(&rec.r, &full, dst.data(), 0, 0);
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

TEST(ErrorDiffusion, StartAndEndIgnoreNull) {
    ED_start(nullptr);
    ED_end(nullptr);
    HT_ClrErrBuf(nullptr);
}

}  // namespace
}  // namespace zv::ht::test
