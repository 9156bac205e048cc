// TBIC screening against a plain transcription of its per-pixel steps, and its noise tables
// against a bit-by-bit shift register.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"

namespace zv::ht::test {
namespace {

// The 26-cell register stepped cell by cell: the new bit is written to cell 0, then cells 24
// down to 0 are each copied one cell up (so cell 0's old bit drops out).
std::vector<int16_t> SimulatedNoise(int plane, int table) {
    // The cell that holds the single 1 at the start, by plane. A register of all zeros would feed
    // back only zeros and stay there.
    static const int seeds[4] = {16, 8, 4, 2};
    int s[26] = {};
    s[seeds[plane]] = 1;
    std::vector<int16_t> out;
    for (int n = 0; n < 32768; ++n) {
        s[0] = s[22] ^ s[23] ^ s[24] ^ s[25];
        // Copying from the top down moves each bit by one cell; upwards, the new bit would spread
        // through the whole register. Cell 0 is overwritten before it is read again, so the last
        // 25 bits are the real state.
        for (int k = 24; k >= 0; --k) s[k + 1] = s[k];
        // Table 0 reads cells 12 to 21 and table 1 cells 2 to 11, the lowest cell as the most
        // significant bit.
        const int first = table == 0 ? 12 : 2;
        int value = 0;
        for (int k = first; k < first + 10; ++k) value = value * 2 + s[k];
        // Table 0 takes its sign from the cell just after its window, table 1 from the top bit of
        // the value itself. Table 1's negative entries thus come from values of 512 or more and
        // lie between -4 and -8.
        const int sign = table == 0 ? s[22] : s[2];
        // Scales 0 to 1023 down to 0 to 8: (1023 x 9) >> 10 = 8. The sign bit then negates it.
        out.push_back(int16_t(((value * 9) >> 10) * (1 - 2 * sign)));
    }
    return out;
}

TEST(TbicNoise, TablesEqualTheShiftRegister) {
    TbicRecord rec(HT_MODE_COLOUR, 0);
    for (int c = 0; c < 4; ++c)
        for (int t = 0; t < 2; ++t) {
            auto expect = SimulatedNoise(c, t);
            std::vector<int16_t> got(rec.r.lpTBIC_RandTbl[c][t],
                                     rec.r.lpTBIC_RandTbl[c][t] + 32768);
            ASSERT_EQ(got, expect) << "plane " << c << " table " << t;
            for (int16_t v : got) ASSERT_TRUE(v >= -8 && v <= 8);
        }
    // By hand: plane 3's seed in cell 2 moves to cells 3, 4, 5 in the first steps, weighing 256,
    // 128, 64 in table 1: (256 x 9) >> 10 = 2, (128 x 9) >> 10 = 1, then 0.
    EXPECT_EQ(rec.r.lpTBIC_RandTbl[3][1][0], 2);
    EXPECT_EQ(rec.r.lpTBIC_RandTbl[3][1][1], 1);
    EXPECT_EQ(rec.r.lpTBIC_RandTbl[3][1][2], 0);
}

// One plane's TBIC written out with plain arrays: positions index x + 3 everywhere.
struct TbicReference {
    // The dot patterns look up to three pixels to either side, so x = 0 still reads index 0.
    static constexpr int kPad = 3;
    // err[0] holds what each pixel passes to the right, err[1] and err[2] what lines pass down.
    // dots keeps three lines in rotation, and noise keeps the last draw from each table by
    // position. None of it is cleared between lines.
    std::vector<int> err[3], dots[3], noise[2];
    std::vector<int16_t> table[2];
    // Borrowed from the record's gamma table, so the record must outlive the reference.
    const uint8_t *conv;
    // rc is the noise index carried from line to line, old the last line number given with a
    // source, and counter the running line number that rotates the dot rows.
    int rc = 0, old = 0, counter = 0;

    TbicReference(size_t len, int plane, const uint8_t *conversion) : conv(conversion) {
        for (int k = 0; k < 3; ++k) {
            err[k].assign(len, 0);
            dots[k].assign(len, 0);
        }
        for (int k = 0; k < 2; ++k) {
            noise[k].assign(len, 0);
            table[k] = SimulatedNoise(plane, k);
        }
    }

    std::vector<uint8_t> Line(const uint8_t *src, int step, int h, int lw, int n, int vpos) {
        int lineNo = vpos;
        // A null source is screened as a blank line under its own vpos and leaves old and counter
        // alone.
        if (src != nullptr) {
            int skip = vpos - old;
            if (skip < 0) counter = 0;
            int blanks = skip == 2 ? 1 : skip > 2 ? 2 : 0;
            for (int b = 0; b < blanks; ++b) {
                // Blanks take their parity from counter, while the real line below takes it from
                // vpos. They also use up noise, so leaving one out would shift every later draw.
                Run(nullptr, 1, h, n, counter, counter);
                ++counter;
            }
            lineNo = counter;
            old = vpos;
            ++counter;
        }
        auto bits = Run(src, step, h, n, lineNo, vpos);
        std::vector<uint8_t> out(size_t(lw / 8), 0);
        if (n > 0) {
            // The bit position inside the first byte comes from the horizontal position, not from
            // leftwhite, which only adds whole bytes.
            auto packed = Pack(bits, 1, h % 8);
            out.insert(out.end(), packed.begin(), packed.end());
        }
        return out;
    }

    std::vector<unsigned> Run(const uint8_t *src, int step, int h, int n, int lineNo, int vpos) {
        // Roles are current line, one up and two up. Row 0 writes buffer 2, which row 1 reads as
        // one up and row 2 as two up, so consecutive lines must have consecutive lineNo.
        static const int roles[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
        const int *role = roles[lineNo % 3];
        std::vector<int> &cur = dots[role[0]];
        const std::vector<int> &up1 = dots[role[1]];
        const std::vector<int> &up2 = dots[role[2]];
        bool odd = vpos % 2 != 0;
        // Odd lines read err[1] and write err[2], even lines the reverse, so each line finds what
        // the line of the other parity passed down.
        std::vector<int> &downIn = err[odd ? 1 : 2];
        std::vector<int> &downOut = err[odd ? 2 : 1];
        // The position is added to the carried index on every line, so rc changes by h even when n
        // is 0.
        int i = (rc + h) % 32768;
        std::vector<unsigned> bits(size_t(n), 0);
        for (int k = 0; k < n; ++k) {
            int x = h + k;
            int X = x + kPad;
            int G = src != nullptr ? conv[src[size_t(k) * step]] : 0;
            int slot = x % 4;
            int Z;
            // Which draw each slot makes on even and on odd lines.
            bool draw0 = odd ? slot == 1 : slot == 0;
            bool draw1 = odd ? slot == 2 : slot == 1;
            bool mirror0 = odd ? slot == 3 : slot == 2;
            if (draw0) {
                Z = table[0][i];
                noise[0][X] = Z;
            } else if (draw1) {
                Z = table[1][i];
                noise[1][X] = Z;
            } else {
                int which = mirror0 ? 0 : 1;
                // A stored 5 is mirrored as -5. A stored 0 has nothing to cancel, so the index
                // takes an extra step and a fresh value is drawn.
                if (noise[which][X - 2] != 0) {
                    Z = -noise[which][X - 2];
                } else {
                    i = (i + 1) % 32768;
                    Z = table[which][i];
                }
            }
            // G + Z + 8 lies between 0 and 271, so f / 17 is 0 to 15 and adds at most 30 to e.
            // Level 170 without noise gives 178 / 17 = 10, that is 20.
            int f = G + Z + 8;
            int e = int16_t(err[0][X - 1] + 2 * (f / 17) + downIn[X]);
            // The weights of the ten neighbours add up to 30, the same as the greatest value a
            // pixel can contribute, so S measures the ink already placed nearby on the same scale.
            int S = 6 * cur[X - 1] + 4 * cur[X - 2] + up1[X - 2] + 3 * up1[X - 1] + 6 * up1[X] +
                    3 * up1[X + 1] + up1[X + 2] + up2[X - 1] + 4 * up2[X] + up2[X + 1];
            // A lone dot two lines up at X - 2, followed by one at X - 1 on the line above, is a
            // thin diagonal heading for this pixel; rightSide is its mirror image. Such a pixel
            // needs e above 30 to get a dot.
            bool left = up2[X - 3] == 0 && up2[X - 2] == 1 && up2[X - 1] == 0 && up1[X - 2] == 0 &&
                        up1[X - 1] == 1;
            bool rightSide = up2[X + 1] == 0 && up2[X + 2] == 1 && up2[X + 3] == 0 &&
                             up1[X + 1] == 1 && up1[X + 2] == 0;
            int T = (up1[X] == 0 && (left || rightSide)) ? 30 : S;
            bool dot = G != 0 && (G == 255 || e > 32 || e > T);
            cur[X] = dot;
            bits[size_t(k)] = dot;
            // The residual is taken against S even where the threshold was raised to 30, and does
            // not depend on whether a dot was set.
            int r = e - S;
            int toRight, down;
            if (r > 11) {
                toRight = down = 6;
            } else if (r < -11) {
                toRight = down = -6;
            } else {
                // The shift rounds down, so 7 splits into 3 and 4 and -7 into -4 and -3; the two
                // parts add up to r. Which one goes right alternates with lineNo + x.
                int half = r >> 1;
                int other = r - half;
                bool oddSum = (lineNo + x) % 2 != 0;
                toRight = oddSum ? half : other;
                down = oddSum ? other : half;
            }
            err[0][X] = toRight;
            downOut[X] = down;
            i = (i + 1) % 32768;
        }
        rc = i;
        return bits;
    }
};

TEST(Tbic, EqualsTheStepByStepReference) {
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        bool colour = rng() % 2;
        int16_t dither = int16_t(rng() % 2 ? HT_DITHER_RES600 : 0);
        TbicRecord rec(colour ? HT_MODE_COLOUR : 0, dither);
        int color = int(rng() % 4);
        int step = colour ? 4 : 1;
        TbicReference ref(35000, color, rec.r.lpTBIC_gamma + color * 256);
        int h = int(rng() % 3000);
        int n = int(rng() % 300);
        int lw = int(rng() % 30);
        rec.r.info.hposition = h;
        rec.r.info.srcpixels = n;
        rec.r.info.leftwhite = lw;
        int vpos = int(rng() % 50);
        for (int line = 0; line < 16; ++line) {
            // Even lines are one flat random level, odd lines random bytes.
            std::vector<uint8_t> src(size_t(n) * step + 1, uint8_t(rng()));
            if (line % 2) src = RandomBytes(rng, src.size());
            std::vector<uint8_t> dst(1000, 0xEE);
            bool blank = rng() % 8 == 0;
            ht1R_1bit_TBIC(&rec.r, blank ? nullptr : src.data(), dst.data(), color, vpos);
            auto expect = ref.Line(blank ? nullptr : src.data(), step, h, lw, n, vpos);
            ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect)
                << "round " << round << " line " << line;
            ASSERT_EQ(dst[expect.size()], 0xEE);
            // Comparing the line counter and the noise index as well catches a drift in state
            // before it shows in the dots.
            ASSERT_EQ(rec.r.iTBIC_Vposition[color], ref.counter);
            ASSERT_EQ(rec.r.rc[color], ref.rc);
            // Lines go on, skip one or several, or start a new page.
            int move = int(rng() % 10);
            // Moves 1 to 5 go to the next line, 6 to 9 jump by 2 to 5 lines, and 0 restarts within
            // the first five.
            vpos = move == 0 ? int(rng() % 5) : vpos + (move < 6 ? 1 : move - 4);
        }
    }
}

TEST(Tbic, LineBookkeeping) {
    TbicRecord rec(0, 0);
    rec.r.info.srcpixels = 8;
    std::vector<uint8_t> src(8, 100), dst(2);
    ht1R_1bit_TBIC(&rec.r, src.data(), dst.data(), 2, 10);
    int afterTen = rec.r.iTBIC_Vposition[2];
    ht1R_1bit_TBIC(&rec.r, src.data(), dst.data(), 2, 14);  // two blank lines in between
    EXPECT_EQ(rec.r.iTBIC_Vposition[2], afterTen + 3);
    EXPECT_EQ(rec.r.iOldVposition[2], 14);
    ht1R_1bit_TBIC(&rec.r, src.data(), dst.data(), 2, 500);
    ht1R_1bit_TBIC(&rec.r, src.data(), dst.data(), 2, 0);  // a new page restarts the count
    EXPECT_EQ(rec.r.iTBIC_Vposition[2], 1);
    EXPECT_EQ(rec.r.iTBIC_Vposition[0], 0);  // other planes untouched
    EXPECT_FALSE(rec.r.bTBIC_ErrBufAlreadyClear[2]);
    EXPECT_TRUE(rec.r.bTBIC_ErrBufAlreadyClear[0]);
}

TEST(Tbic, ConversionTableByModeAndResolution) {
    struct Row {
        int16_t mode, dither;
        const uint8_t *table;
    };
    const std::vector<Row> rows = {
        {0, 0, TBIC_Convert_Data_Mono300},
        {0, HT_DITHER_RES600, TBIC_Convert_Data_Mono600},
        {0, HT_DITHER_RES1200, TBIC_Convert_Data_Mono1200},
        {0, HT_DITHER_RES600 | HT_DITHER_RES1200, TBIC_Convert_Data_Mono1200},
        {HT_MODE_COLOUR, HT_DITHER_RES1200, TBIC_Convert_Data_Default},
    };
    for (const Row &row : rows) {
        TbicRecord rec(row.mode, row.dither);
        // The same 256 entries are expected in each plane. With both resolution flags set, 1200
        // wins, and colour mode ignores the resolution.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(std::memcmp(rec.r.lpTBIC_gamma + c * 256, row.table, 256), 0)
                << row.mode << " " << row.dither << " plane " << c;
    }
    EXPECT_EQ(TBIC_Convert_Data_Default[3 * 256 + 77], 77);
}

TEST(Tbic, ExtremesAndCarries) {
    struct Row {
        uint8_t level;
        int16_t carryFromLeft;
        int x;
        int16_t right, down;
    };
    // Nothing placed around, no noise: e = carry + 2 x ((G + 8) / 17) and the residual is e.
    const std::vector<Row> rows = {
        {170, 0, 0, 6, 6},  // residual 20: the carries are capped at 6
        {50, 1, 4, 4, 3},   // residual 7 at an even n + x: the larger half goes right
        {50, 1, 5, 3, 4},   // residual 7 at an odd n + x: the larger half goes down
    };
    for (const Row &row : rows) {
        TbicRecord rec(HT_MODE_COLOUR, 0);
        // Zeroed tables make Z zero in drawn and mirrored slots alike, so the expected carries can
        // be worked out by hand: 50 gives 58 / 17 = 3, doubled to 6, plus the carry of 1.
        for (int t = 0; t < 2; ++t) std::memset(rec.r.lpTBIC_RandTbl[0][t], 0, 32768 * 2);
        size_t len = rec.r.dwLineLen[0];
        rec.r.info.hposition = row.x;
        rec.r.info.srcpixels = 1;
        rec.r.lpTBIC_ErrBuf[0][row.x - 1 + 3] = row.carryFromLeft;
        uint8_t src[4] = {row.level, 0, 0, 0};
        uint8_t dst = 0;
        ht1R_1bit_TBIC(&rec.r, src, &dst, 0, 0);
        EXPECT_EQ(dst, 0x80 >> (row.x % 8)) << int(row.level);
        EXPECT_EQ(rec.r.lpTBIC_ErrBuf[0][row.x + 3], row.right) << int(row.level);
        EXPECT_EQ(rec.r.lpTBIC_ErrBuf[0][len + row.x + 3], row.down) << int(row.level);
    }

    // Levels that convert to 0 never dot; 255 always does.
    TbicRecord mono(0, 0);
    mono.r.info.srcpixels = 64;
    std::vector<uint8_t> zeros(64, 0), full(64, 255), out(8);
    for (int v = 0; v < 6; ++v) {
        ht1R_1bit_TBIC(&mono.r, zeros.data(), out.data(), 0, v);
        EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    }
    // The line numbers continue from the blank lines, so no skip is inserted and the errors those
    // left behind must not hold back a dot.
    for (int v = 6; v < 12; ++v) {
        ht1R_1bit_TBIC(&mono.r, full.data(), out.data(), 0, v);
        EXPECT_EQ(out, std::vector<uint8_t>(8, 0xFF));
    }
}

TEST(Tbic, LongLinesGrowAndHugeOnesAreRefused) {
    TbicRecord rec(0, HT_DITHER_RES600);
    TbicReference ref(35000, 1, rec.r.lpTBIC_gamma + 256);
    std::mt19937 rng(3);
    // A 14000-pixel line at 200 fits the first length; its state must survive the growth.
    rec.r.info.hposition = 200;
    rec.r.info.srcpixels = 14000;
    std::vector<uint8_t> dst(2000);
    auto first = RandomBytes(rng, 14000);
    ht1R_1bit_TBIC(&rec.r, first.data(), dst.data(), 1, 0);
    auto expectFirst = ref.Line(first.data(), 1, 200, 0, 14000, 0);
    ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expectFirst.size()), expectFirst);
    EXPECT_EQ(rec.r.dwLineLen[1], 30006u);
    // The line now ends at 34000, which with 3 entries of padding on each side needs 34006. Only
    // plane 1 may grow.
    rec.r.info.hposition = 20000;
    rec.r.info.srcpixels = 14000;
    for (int v = 1; v < 4; ++v) {
        auto src = RandomBytes(rng, 14000);
        ht1R_1bit_TBIC(&rec.r, src.data(), dst.data(), 1, v);
        auto expect = ref.Line(src.data(), 1, 20000, 0, 14000, v);
        ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect) << v;
    }
    EXPECT_GE(rec.r.dwLineLen[1], 34006u);
    EXPECT_EQ(rec.r.dwLineLen[0], 30006u);

    rec.r.info.hposition = 1 << 20;
    rec.r.info.srcpixels = 1;
    uint8_t src = 255, out = 0xEE;
    // A refused line must leave the destination as it was.
    ht1R_1bit_TBIC(&rec.r, &src, &out, 1, 5);
    EXPECT_EQ(out, 0xEE);
}

}  // namespace
}  // namespace zv::ht::test
