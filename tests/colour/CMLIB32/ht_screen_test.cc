// Matrix screeners against a plain per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"

namespace zv::ht::test {
namespace {

// The value one pixel gets: the number of thresholds below the source for ascending cells.
template <typename V>
unsigned CountBelow(V s, const V *t, int levels) {
    unsigned n = 0;
    // The comparison is strict, so a source equal to a threshold does not pass it: 20 against {10,
    // 20, 30} gives 1.
    for (int j = 0; j < levels; ++j) n += s > t[j];
    return n;
}

// Screens a line cell by cell from the matrix layout, straight from its definition.
template <typename V>
std::vector<uint8_t> Reference(const HTparmEx &r, const V *src, int color, int vpos, int bits) {
    // One threshold for each step between output values: 1, 3 or 15 per cell for 1, 2 or 4 bits.
    int levels = (1 << bits) - 1;
    const V *m = static_cast<const V *>(r.lpMatrix);
    int side = r.info.nMatrixSize;
    size_t base;
    // A matrix size of -1 means each colour has its own pattern: side and start come from its
    // patinfo entry, and the offset is used as an index in elements of V, not in bytes.
    if (side == -1) {
        side = int(r.info.patinfo[color].dwSizeW);
        base = r.info.patinfo[color].dwOffset;
    } else {
        // Without HT_MODE_COLOUR there is a single plane, so the colour argument must not move the
        // base.
        int plane = (r.ucp.mode & HT_MODE_COLOUR) ? color : 0;
        base = size_t(plane) * side * side * levels;
    }
    // Colour samples are interleaved by four. The walk starts at src[0] whatever the colour, so
    // the caller's pointer already selects the plane.
    int step = (r.ucp.mode & HT_MODE_COLOUR) ? 4 : 1;
    // C++ remainders keep the sign of the dividend, hence the second step: line -3 with side 16
    // gives -3, then 13, a valid row.
    int y = ((vpos % side) + side) % side;
    std::vector<unsigned> values;
    for (int k = 0; k < r.info.srcpixels; ++k) {
        int x = (r.info.hposition + k) % side;
        // Cells are stored row by row with their thresholds together: with side 8 and 3 levels,
        // row 1 column 2 starts at (8 + 2) x 3 = 30.
        const V *t = m + base + (size_t(y) * side + x) * levels;
        values.push_back(CountBelow(src[size_t(k) * step], t, levels));
    }
    int perByte = 8 / bits;
    // Only whole white bytes go here; the rest becomes Pack's skip. A leftwhite of 11 at 1 bit
    // gives one zero byte and 3 skipped slots.
    std::vector<uint8_t> out(r.info.leftwhite / perByte, 0);
    // With no pixels, a partly white byte is not expected either. Pack would still return a byte
    // for a nonzero skip, so it must not be called.
    if (!values.empty()) {
        auto tail = Pack(values, bits, r.info.leftwhite % perByte);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

// Ascending random cells, so the reference's count is the screeners' rule.
template <typename V>
std::vector<V> RandomMatrix(std::mt19937 &rng, int planes, int side, int levels, unsigned top) {
    std::vector<V> m(size_t(planes) * side * side * levels);
    for (size_t c = 0; c < m.size(); c += levels) {
        // Thresholds share the source's range, 0 to top - 1, so equal values and repeated
        // thresholds within a cell both turn up.
        for (int j = 0; j < levels; ++j) m[c + j] = V(rng() % top);
        std::sort(m.begin() + c, m.begin() + c + levels);
    }
    return m;
}

using Screener = void (*)(void *, void *, uint8_t *, int, int);

// A text-like line: zero (no black) but for a few runs of ink, some of one pixel of the least
// black, which a zero threshold still turns on, placed at random and on both sides of the
// 8-, 16- and 32-pixel boundaries the screeners step by.
template <typename V>
std::vector<V> SparseLine(std::mt19937 &rng, size_t n, unsigned top) {
    std::vector<V> line(n, V(0));
    // Both ways of choosing a start below take a remainder by n, which must not be zero.
    if (n == 0) return line;
    const int runs = int(rng() % 6);
    for (int i = 0; i < runs; ++i) {
        // Half the starts are anywhere, the others on the first or last position of a group of 8:
        // 3 x 8 + 7 = 31 is the last one before a 32 boundary.
        size_t at = rng() % 2 ? rng() % n : (size_t(rng() % 10) * 8 + (rng() % 2 ? 0 : 7)) % n;
        size_t length = rng() % 3 == 0 ? 1 : 1 + rng() % 40;
        // Runs are cut at the end of the line and may overlap. A drawn value can itself be 0,
        // which leaves a hole in the run.
        for (size_t x = at; x < n && x < at + length; ++x)
            line[x] = rng() % 2 ? V(1) : V(rng() % top);
    }
    return line;
}

// The 4-bit search as its rule is written, comparison by comparison.
template <typename V>
unsigned Search4(V s, const V *t) {
    // At most five comparisons decide the result, and on an ascending cell it equals CountBelow.
    // With thresholds 10, 20 up to 150, source 85 is above t0 and t7 but not above t11, t9 or t8,
    // so the answer is 8.
    if (!(s > t[0])) return 0;
    if (s > t[7]) {
        if (s > t[11]) {
            if (s > t[13]) return s > t[14] ? 15 : 14;
            return s > t[12] ? 13 : 12;
        }
        if (s > t[9]) return s > t[10] ? 11 : 10;
        return s > t[8] ? 9 : 8;
    }
    if (s > t[3]) {
        if (s > t[5]) return s > t[6] ? 7 : 6;
        return s > t[4] ? 5 : 4;
    }
    if (!(s > t[1])) return 1;
    return s > t[2] ? 3 : 2;
}

// Cells in any order (a module's matrix need not ascend): every source value against one cell.
template <typename V>
void CheckUnorderedCells(Screener fn, int16_t mode, unsigned top) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        MatrixRecord rec(mode, HT_DITHER_4BIT);
        auto *cell = static_cast<V *>(zrwclGlobalAlloc(0x40, 15 * sizeof(V)));
        for (int j = 0; j < 15; ++j) cell[j] = V(rng() % top);
        // The record takes the cell over and calls HT_FreeMatrix on it at the end of the round, so
        // each round allocates a new one.
        rec.r.lpMatrix = cell;
        // With side 1 every pixel falls on the same cell. The line is top pixels wide and pixel v
        // carries value v, so one call covers the whole source range.
        rec.r.info.nMatrixSize = 1;
        rec.Geometry(0, 0, int(top), 0);
        std::vector<V> src(top);
        for (unsigned v = 0; v < top; ++v) src[v] = V(v);
        std::vector<uint8_t> dst(top / 2);
        fn(&rec.r, src.data(), dst.data(), 0, 0);
        for (unsigned v = 0; v < top; ++v) {
            // Two pixels share a byte, the even one in the high nibble.
            const unsigned got = (dst[v / 2] >> (v % 2 ? 0 : 4)) & 15;
            ASSERT_EQ(got, Search4(V(v), cell)) << "round " << round << " source " << v;
        }
    }
}

TEST(FourBitScreening, FollowsTheSearchOnCellsInAnyOrder) {
    CheckUnorderedCells<uint8_t>(ht1R_4bitEx, 0, 256);
    CheckUnorderedCells<uint16_t>(ht1R_4bitExHQ, int16_t(HT_MODE_HQ), 1024);
}

// One screener and the layout it expects: bits sets the thresholds per cell and the dither flag,
// and hq selects 16-bit elements with values below 1024 instead of bytes.
struct Case {
    const char *name;
    Screener fn;
    int bits;
    int side;  // 0: any side
    bool hq;
};

class ScreenerProperty : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenerProperty, EqualsTheCellByCellReference) {
    const Case &c = GetParam();
    // The seed is fixed by the case, so a failing round number can be reproduced.
    std::mt19937 rng(1234 + c.bits * 7 + c.side);
    int levels = (1 << c.bits) - 1;
    for (int round = 0; round < 300; ++round) {
        bool colour = rng() % 2;
        // Sides from 1 to 20 include ones that are not powers of two or multiples of 8, so the
        // pattern can wrap in the middle of an output byte.
        int side = c.side != 0 ? c.side : 1 + int(rng() % 20);
        MatrixRecord rec(int16_t((colour ? HT_MODE_COLOUR : 0) | (c.hq ? HT_MODE_HQ : 0)),
                         int16_t(c.bits == 4   ? HT_DITHER_4BIT
                                 : c.bits == 2 ? HT_DITHER_2BIT
                                               : 0));
        int planes = colour ? 4 : 1;
        size_t values = size_t(planes) * side * side * levels;
        // The matrix is built in a vector and copied into this block because the record's
        // destructor passes lpMatrix to HT_FreeMatrix; a vector's own storage could not be handed
        // over.
        void *m = zrwclGlobalAlloc(0x40, values * (c.hq ? 2 : 1));
        if (c.hq) {
            auto mm = RandomMatrix<uint16_t>(rng, planes, side, levels, 1024);
            std::memcpy(m, mm.data(), values * 2);
        } else {
            auto mm = RandomMatrix<uint8_t>(rng, planes, side, levels, 256);
            std::memcpy(m, mm.data(), values);
        }
        // Half the rounds screen mostly white lines, through cells whose lowest threshold is
        // zero (the cells stay ascending).
        const bool sparse = round % 2 == 1;
        if (sparse) {
            // The stride is drawn again at each step but stays a multiple of levels, so v is the
            // first threshold of a cell each time. Zeroing any other one would break the ascending
            // order Reference relies on.
            for (size_t v = 0; v < values; v += size_t(levels) * (1 + rng() % 3)) {
                if (c.hq)
                    static_cast<uint16_t *>(m)[v] = 0;
                else
                    static_cast<uint8_t *>(m)[v] = 0;
            }
        }
        rec.r.lpMatrix = m;
        rec.r.info.nMatrixSize = side;
        // The width can be 0, and leftwhite up to 39 covers both whole white bytes and a start
        // inside a byte.
        rec.Geometry(int(rng() % 5000), int(rng() % 40), int(rng() % 300), 0);
        // Mono rounds also get colours 1 to 3, to show that the argument does not select a plane
        // there.
        int color = colour ? int(rng() % 4) : int(rng() % 4);
        // Lines run from -100 to 19899, so negative line numbers must wrap into the matrix too.
        int vpos = int(rng() % 20000) - 100;
        int step = colour ? 4 : 1;
        // The longest line is 39 + 299 slots of 4 bits, 169 bytes, so the fill value is still
        // there after it to be checked.
        std::vector<uint8_t> dst(400, 0xA5);
        std::vector<uint8_t> expect;
        if (c.hq) {
            // The extra element keeps the buffer from being empty when the width is 0.
            std::vector<uint16_t> src(size_t(rec.r.info.srcpixels) * step + 1);
            if (sparse)
                src = SparseLine<uint16_t>(rng, src.size(), 1024);
            else
                for (auto &v : src) v = uint16_t(rng() % 1024);
            c.fn(&rec.r, src.data(), dst.data(), color, vpos);
            expect = Reference(rec.r, src.data(), color, vpos, c.bits);
        } else {
            const size_t n = size_t(rec.r.info.srcpixels) * step + 1;
            auto src = sparse ? SparseLine<uint8_t>(rng, n, 256) : RandomBytes(rng, n);
            c.fn(&rec.r, src.data(), dst.data(), color, vpos);
            expect = Reference(rec.r, src.data(), color, vpos, c.bits);
        }
        ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + expect.size()), expect)
            << c.name << " round " << round;
        // Nothing beyond the line is written.
        ASSERT_EQ(dst[expect.size()], 0xA5) << c.name << " round " << round;
    }
}

// The last argument names each instance after its case. Names must be unique and made of letters,
// digits and underscores, or gtest rejects them.
INSTANTIATE_TEST_SUITE_P(Screeners, ScreenerProperty,
                         ::testing::Values(Case{"1bitEx", ht1R_1bitEx, 1, 0, false},
                                           Case{"1bit_8x8", ht1R_1bit_8x8, 1, 8, false},
                                           Case{"1bit_16x16", ht1R_1bit_16x16, 1, 16, false},
                                           Case{"2bitEx", ht1R_2bitEx, 2, 0, false},
                                           Case{"2bit_16x16", ht1R_2bit_16x16, 2, 16, false},
                                           Case{"4bitEx", ht1R_4bitEx, 4, 0, false},
                                           Case{"1bitExHQ", ht1R_1bitExHQ, 1, 0, true},
                                           Case{"2bitExHQ", ht1R_2bitExHQ, 2, 0, true},
                                           Case{"4bitExHQ", ht1R_4bitExHQ, 4, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The 4-bit search and the 2-bit rule answer by their comparisons, not by a count, when a
// module's cell is out of order.
TEST(Screeners, OutOfOrderCellsFollowTheComparisons) {
    struct Row {
        int bits;
        std::vector<uint8_t> cell;
        uint8_t source;
        unsigned expect;
    };
    // A count would give 2 for the first and third rows, where the comparisons give 3 and 0. In
    // the last row 100 is not above t7 = 200 but is above t3, t5 and t6, which ends at 7.
    const std::vector<Row> rows = {
        {2, {10, 200, 20}, 30, 3},  // above t2 wins although not above t1
        {2, {10, 200, 20}, 15, 1},  // above t0 only
        {2, {50, 10, 20}, 40, 0},   // not above t0: 0 whatever follows
        {4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 255, 15},
        {4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 10, 0},
        {4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 85, 8},
        // t7 above the source sends the search left even though 8 thresholds are below.
        {4, {1, 2, 3, 4, 5, 6, 7, 200, 8, 9, 10, 11, 12, 13, 14}, 100, 7},
    };
    for (const Row &row : rows) {
        MatrixRecord rec(0, int16_t(row.bits == 4 ? HT_DITHER_4BIT : HT_DITHER_2BIT));
        auto *m = static_cast<uint8_t *>(zrwclGlobalAlloc(0x40, row.cell.size()));
        std::memcpy(m, row.cell.data(), row.cell.size());
        rec.r.lpMatrix = m;
        rec.r.info.nMatrixSize = 1;
        rec.Geometry(0, 0, 1, 0);
        uint8_t dst = 0;
        uint8_t src = row.source;
        (row.bits == 4 ? ht1R_4bitEx : ht1R_2bitEx)(&rec.r, &src, &dst, 0, 0);
        // The single pixel lies in the top bits of the byte, so 4-bit results are shifted down by
        // 4 and 2-bit ones by 6.
        EXPECT_EQ(unsigned(dst) >> (8 - row.bits), row.expect)
            << row.bits << "-bit source " << int(row.source);
    }
}

TEST(Screeners, DefaultMonoMatrixSetsAllOrNothingAtTheEnds) {
    MatrixRecord rec(0, 0);
    ASSERT_TRUE(ht_SetDefaultDither(&rec.r));
    EXPECT_EQ(rec.r.info.nMatrixSize, 16);
    rec.Geometry(3, 0, 64, 0);
    std::vector<uint8_t> full(64, 255), empty(64, 0), dst(8);
    // Sixteen lines of 64 pixels reach every cell of the 16 x 16 matrix, so each of its thresholds
    // must be below 255, and 0 must pass none of them.
    for (int v = 0; v < 16; ++v) {
        ht1R_1bit_16x16(&rec.r, full.data(), dst.data(), 0, v);
        EXPECT_EQ(dst, std::vector<uint8_t>(8, 0xFF));
        ht1R_1bit_16x16(&rec.r, empty.data(), dst.data(), 0, v);
        EXPECT_EQ(dst, std::vector<uint8_t>(8, 0));
    }
}

TEST(Screeners, LeftWhiteAndPartialBytes) {
    MatrixRecord rec(0, 0);
    ASSERT_TRUE(ht_SetDefaultDither(&rec.r));
    std::vector<uint8_t> full(16, 255);
    // leftwhite 11: one zero byte, then the line starts at bit 3 of the next.
    rec.Geometry(0, 11, 5, 0);
    // The 0xEE fill shows which bytes were written: the expected vectors below keep it after the
    // end of the line.
    std::vector<uint8_t> dst(4, 0xEE);
    ht1R_1bit_16x16(&rec.r, full.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0x00, 0x1F, 0xEE, 0xEE}));

    // 3 pixels of 4 bits: two bytes, the last with only its high nibble.
    MatrixRecord four(0, HT_DITHER_4BIT);
    ASSERT_TRUE(ht_SetDefaultDither(&four.r));
    EXPECT_EQ(four.r.info.nMatrixSize, 8);
    four.Geometry(0, 0, 3, 0);
    dst.assign(4, 0xEE);
    ht1R_4bitEx(&four.r, full.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0xFF, 0xF0, 0xEE, 0xEE}));
    // An odd leftwhite starts in the low nibble.
    four.Geometry(0, 3, 2, 0);
    dst.assign(4, 0xEE);
    ht1R_4bitEx(&four.r, full.data(), dst.data(), 0, 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0x00, 0x0F, 0xF0, 0xEE}));
}

TEST(Screeners, NoDitherSetsWholePixelsAndBlanksBothSides) {
    struct Row {
        int16_t dither;
        std::vector<uint8_t> expect;
    };
    // leftwhite 1, source {7, 0, 200}, rightwhite 6.
    const std::vector<Row> rows = {
        {0, {0x50, 0x00}},
        {HT_DITHER_2BIT, {0x33, 0x00, 0x00}},
        {HT_DITHER_4BIT, {0x0F, 0x0F, 0x00, 0x00, 0x00}},
    };
    for (const Row &row : rows) {
        MatrixRecord rec(0, int16_t(row.dither | HT_DITHER_NONE));
        rec.Geometry(0, 1, 3, 6);
        std::vector<uint8_t> dst(8, 0xEE);
        uint8_t src[] = {7, 0, 200};
        ht1R_NoDither(&rec.r, src, dst.data(), 0, 0);
        std::vector<uint8_t> expect = row.expect;
        // Past the expected bytes the fill must survive, so the comparison also catches writes
        // beyond rightwhite.
        expect.resize(8, 0xEE);
        EXPECT_EQ(dst, expect) << row.dither;
        // The least value, 1, must give a full pixel just as 700 does: any nonzero source counts
        // as ink here.
        uint16_t wide[] = {700, 0, 1};
        dst.assign(8, 0xEE);
        ht1R_NoDitherHQ(&rec.r, wide, dst.data(), 0, 0);
        EXPECT_EQ(dst, expect) << row.dither;
    }
}

TEST(Screeners, NoMatrixOrBadGeometryWritesNothing) {
    MatrixRecord rec(0, 0);
    rec.Geometry(0, 0, 8, 0);
    uint8_t src[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t dst[2] = {0xEE, 0xEE};
    // No matrix has been set on the record yet, and the screener must return before it touches the
    // destination.
    ht1R_1bit_16x16(&rec.r, src, dst, 0, 0);
    EXPECT_EQ(dst[0], 0xEE);
    ASSERT_TRUE(ht_SetDefaultDither(&rec.r));
    // Now the matrix is there and the negative leftwhite alone must stop the call.
    rec.Geometry(0, -8, 8, 0);
    ht1R_1bitEx(&rec.r, src, dst, 0, 0);
    EXPECT_EQ(dst[0], 0xEE);
}

}  // namespace
}  // namespace zv::ht::test
