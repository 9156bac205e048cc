// Complement and masking conversions, and the total-output limit, against plain references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_tor.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace {

namespace generated {
#include "colour/CMLIB32/data/rf_tables.inc"
}

using zv::test::StartedRecord;

// Holds 8-bit, 12-bit and 16-bit amounts alike, so one comparison and one printer serve all the
// tests.
struct Cmyk {
    uint32_t c, m, y, k;
    bool operator==(const Cmyk &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Cmyk &v) {
    return os << "C" << v.c << " M" << v.m << " Y" << v.y << " K" << v.k;
}

// Red sits in the lowest byte: Pack(0, 2, 0) is 0x200. Nothing is masked, so each argument must be
// 0 to 255.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
    return r | g << 8 | b << 16;
}
// The one-colour calls return C in the lowest byte and K in the highest.
Cmyk FromColourPacking(uint32_t v) {
    return {v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24};
}
// The line calls write K first and C last, the reverse of the one-colour packing. Mixing up the
// two readers would swap C with K and M with Y.
Cmyk FromLineBytes(const uint8_t *p) {
    return {p[3], p[2], p[1], p[0]};
}

// The colours of a 64 x 64 x 64 grid from 0 to 255, then a million random ones.
std::vector<uint32_t> ManyColours() {
    std::vector<uint32_t> colours;
    for (int r = 0; r < 64; ++r) {
        for (int g = 0; g < 64; ++g) {
            // Scaling by 255 / 63 makes the last step land exactly on 255; step 1 gives 4.
            for (int b = 0; b < 64; ++b)
                colours.push_back(Pack(r * 255 / 63, g * 255 / 63, b * 255 / 63));
        }
    }
    std::mt19937 random(27);
    for (int i = 0; i < 1000000; ++i) colours.push_back(random() & 0xFFFFFF);
    return colours;
}

// Source bytes of the colours in one line order.
std::vector<uint8_t> LineSource(const std::vector<uint32_t> &colours, int order) {
    std::vector<uint8_t> out;
    out.reserve(colours.size() * 4);
    for (uint32_t v : colours) {
        const uint8_t r = v & 0xFF, g = v >> 8 & 0xFF, b = v >> 16 & 0xFF;
        if (order == 0)
            out.insert(out.end(), {r, g, b});
        else if (order == 1)
            out.insert(out.end(), {b, g, r, 0x5A});
        else
            out.insert(out.end(), {b, g, r});
    }
    return out;
}

// ---- Complement conversion ----

// Calibration rows that differ per colour, so a value read from the wrong row or index shows.
template <class Rec>
void DistinctRows(Rec &rec, int object) {
    for (int x = 0; x < 4; ++x) {
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
            // At index 0 the rows hold 1, 12, 23 and 34, so even an amount of zero shows which row
            // it came from. The slopes 3 to 6 separate neighbouring indexes.
            rec.dt_CalOutputTABLE2[object][x][i] =
                static_cast<uint8_t>((i * (x + 3) + 11 * x + 1) & 0xFF);
        }
    }
}

// Takes the gray part out as black and looks up what is left. Rows are stored Y, M, C, K, and the
// factor 16 spreads 0 to 255 over indexes 0 to 4080. Pure red gives C index 0, M and Y 4080, K 0.
// White has no special case here, so callers must handle it.
template <class Rec>
Cmyk SimpleReference(const Rec &rec, int object, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t c = 255 - r, m = 255 - g, y = 255 - b, k = std::min({c, m, y});
    const auto &rows = rec.dt_CalOutputTABLE2[object];
    return {rows[2][(c - k) * 16], rows[1][(m - k) * 16], rows[0][(y - k) * 16], rows[3][k * 16]};
}

TEST(Complement, KnownColoursAndTheSeededWhiteSlot) {
    auto rec = StartedRecord<CTPARAMEX>();
    DistinctRows(*rec, 1);
    const auto row = [&](int x, int i) { return uint32_t{rec->dt_CalOutputTABLE2[1][x][i]}; };
    // Y, M, C, K rows.
    EXPECT_EQ(FromColourPacking(ct1C_SIMPLE(rec.get(), Pack(0, 0, 0), 0, 1)),
              (Cmyk{row(2, 0), row(1, 0), row(0, 0), row(3, 4080)}));
    EXPECT_EQ(FromColourPacking(ct1C_SIMPLE(rec.get(), Pack(255, 0, 0), 0, 1)),
              (Cmyk{row(2, 0), row(1, 4080), row(0, 4080), row(3, 0)}));
    // White answers from the seed without the tables, whose index 0 is not zero here.
    ASSERT_NE(row(3, 0), 0u);
    // Reading the tables would give C 23, M 12, Y 1 and K 34 instead of 0.
    EXPECT_EQ(ct1C_SIMPLE(rec.get(), Pack(255, 255, 255), 0, 1), 0u);
    EXPECT_EQ(ct1C_SIMPLE(rec.get(), Pack(255, 255, 255), 1, 1), 0u);
    // The white entry must still be in its slot after black and red were converted.
    EXPECT_EQ(rec->lutparam[1].dt_ColorCache[0][892].dwcolor, 0xFFFFFFu);
}

TEST(Complement, ColoursSharingASlotEvictEachOtherAndStayCorrect) {
    auto rec = StartedRecord<CTPARAMEX2>();
    DistinctRows(*rec, 0);
    // Both colours belong in slot 1, as the checks of `dwcolor` below show. Other colours would
    // need the same property for this test to mean anything.
    const uint32_t a = Pack(0, 2, 0), b = Pack(1, 0, 0);
    const Cmyk wantA = SimpleReference(*rec, 0, 0, 2, 0), wantB = SimpleReference(*rec, 0, 1, 0, 0);
    ASSERT_NE(wantA, wantB);
    // From the second round on, each call finds the other colour in the slot, so a hit that
    // skipped comparing the full colour would return the wrong amounts.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(FromColourPacking(ct1C_SIMPLE_2(rec.get(), a, 0, 0)), wantA);
        EXPECT_EQ(rec->lutparam[0].dt_ColorCache[0][1].dwcolor, a);
        EXPECT_EQ(FromColourPacking(ct1C_SIMPLE_2(rec.get(), b, 0, 0)), wantB);
        EXPECT_EQ(rec->lutparam[0].dt_ColorCache[0][1].dwcolor, b);
    }
    // The line has changes of colour as well as a repeated neighbour (a, a), so both reuse and
    // replacement occur within one call.
    std::vector<uint8_t> source = LineSource({a, b, a, a, b}, 0), out(20);
    ct1R_SIMPLE_2(rec.get(), source.data(), out.data(), 5, 0, 1, 0);
    for (int i : {0, 2, 3}) EXPECT_EQ(FromLineBytes(&out[4 * i]), wantA);
    for (int i : {1, 4}) EXPECT_EQ(FromLineBytes(&out[4 * i]), wantB);
}

TEST(Complement, HighPrecisionScalesWithoutTablesAndReadsThemWithTables) {
    auto rec = StartedRecord<CTPARAMEX>();
    std::vector<uint16_t> tables[4];
    for (int x = 0; x < 4; ++x) {
        tables[x].resize(CT_TABLE_ENTRIES);
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i)
            tables[x][i] = static_cast<uint16_t>(i * (x + 2) + x);
    }
    // Every slot starts as white with no ink. A slot of zeros would read as black with no ink and
    // answer the first black wrongly.
    std::vector<COLCACHE_T2> cache(CT_CACHE_SLOTS, COLCACHE_T2{0xFFFFFF, 0, 0, 0, 0});
    // Without tables the amounts are on the 0 to 4080 scale, shifted to the bit count: full black
    // is 4080 >> 2 = 1020 at 10 bits and 4080 << 4 = 65280 at 16. With tables the entry comes out
    // unshifted, so the 10-bit cases expect values far above 1023.
    const struct {
        int32_t bits;
        bool tables, cache;
        uint8_t r, g, b;
        Cmyk want;
    } cases[] = {
        {10, false, false, 0, 0, 0, {0, 0, 0, 1020}},
        {10, false, true, 0, 0, 0, {0, 0, 0, 1020}},
        {16, false, false, 0, 0, 0, {0, 0, 0, 65280}},
        {16, false, true, 255, 0, 128, {0, 4080 << 4, 127 << 8, 0}},
        {12, false, false, 10, 20, 30, {20 * 16, 10 * 16, 0, 225 * 16}},
        {10, true, true, 255, 0, 0, {2, 4080 * 3 + 1, 4080 * 2, 3}},
        {10, true, false, 0, 0, 0, {2, 1, 0, 4080 * 5 + 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, tables " << c.tables << ", cache " << c.cache);
        for (int x = 0; x < 4; ++x)
            rec->lpdt_CalOutputTABLE3[2][x] = c.tables ? tables[x].data() : nullptr;
        rec->lutparamHQ[2].lpdt_ColorCache[1] = c.cache ? cache.data() : nullptr;
        // Refilled for each case, so that the first call has to compute under the case's own bits
        // and tables.
        std::fill(cache.begin(), cache.end(), COLCACHE_T2{0xFFFFFF, 0, 0, 0, 0});
        rec->dwOutBitCount[2] = c.bits;
        Cmyk one{};
        for (int again = 0; again < 2; ++again) {  // the second call may answer from the cache
            // The extra bit 0x100 in red must be ignored: only the low byte counts, so 0x1FF has
            // to act as 255. The outputs are passed in the order K, Y, M, C.
            EXPECT_EQ(ct1C_SIMPLEHQ(rec.get(), c.r | 0x100u, c.g, c.b, &one.k, &one.y, &one.m,
                                    &one.c, 1, 2),
                      1);
            EXPECT_EQ(one, c.want);
        }
        std::vector<uint8_t> source = LineSource({Pack(c.r, c.g, c.b)}, 2);
        // The fifth element is a guard; it changes if the line call writes more than four values
        // for one pixel.
        uint16_t out[5] = {0, 0, 0, 0, 0xBEEF};
        ct1R_SIMPLEHQ(rec.get(), source.data(), out, 1, 2, 1, 2);
        EXPECT_EQ((Cmyk{out[3], out[2], out[1], out[0]}), c.want);
        EXPECT_EQ(out[4], 0xBEEF);
        Cmyk exported{};
        // This call takes no record: tables and bit count are arguments, and its outputs run Y, M,
        // C, K, unlike the one-colour call above.
        ct_SIMPLEHQ(c.r, c.g, c.b, &exported.y, &exported.m, &exported.c, &exported.k,
                    rec->lpdt_CalOutputTABLE3[2][0], rec->lpdt_CalOutputTABLE3[2][1],
                    rec->lpdt_CalOutputTABLE3[2][2], rec->lpdt_CalOutputTABLE3[2][3], c.bits);
        EXPECT_EQ(exported, c.want);
    }
}

TEST(Complement, ASetOfTablesWithOneMissingIsNotRead) {
    auto rec = StartedRecord<CTPARAMEX2>();
    // Black looks up Y at index 0, so reading this lone table would give Y = 7. The expected
    // result is the one without tables: K = 4080 >> 2 = 1020.
    std::vector<uint16_t> y(CT_TABLE_ENTRIES, 7);
    rec->lpdt_CalOutputTABLE3[0][0] = y.data();
    Cmyk one{};
    ct1C_SIMPLEHQ_2(rec.get(), 0, 0, 0, &one.k, &one.y, &one.m, &one.c, 0, 0);
    EXPECT_EQ(one, (Cmyk{0, 0, 0, 1020}));
    ct_SIMPLEHQ(0, 0, 0, &one.y, &one.m, &one.c, &one.k, y.data(), nullptr, nullptr, nullptr, 10);
    EXPECT_EQ(one, (Cmyk{0, 0, 0, 1020}));
}

TEST(Complement, OneColourAndLineAgreeOnManyColoursInBothPrecisions) {
    const std::vector<uint32_t> colours = ManyColours();
    auto rec = StartedRecord<CTPARAMEX>();
    DistinctRows(*rec, 0);
    std::vector<COLCACHE_T2> cache(CT_CACHE_SLOTS, COLCACHE_T2{0xFFFFFF, 0, 0, 0, 0});
    rec->lutparamHQ[0].lpdt_ColorCache[0] = cache.data();
    // At 12 bits the 0 to 4080 scale needs no shift, so `highRef` below is simply the difference
    // times 16.
    rec->dwOutBitCount[0] = 12;
    const int n = static_cast<int>(colours.size());
    std::vector<uint8_t> out(4 * colours.size());
    std::vector<uint16_t> out16(4 * colours.size());
    for (int order : {0, 1, 2}) {
        const std::vector<uint8_t> source = LineSource(colours, order);
        // The conversions take a pointer to non-const bytes, hence the cast; `source` is built
        // again for each order.
        ct1R_SIMPLE(rec.get(), const_cast<uint8_t *>(source.data()), out.data(), n, order, 0, 0);
        ct1R_SIMPLEHQ(rec.get(), const_cast<uint8_t *>(source.data()), out16.data(), n, order, 0,
                      0);
        int failures = 0;
        // Stops after five failures per order, since one fault could otherwise report over a
        // million colours.
        for (int i = 0; i < n && failures < 5; ++i) {
            const uint32_t v = colours[i], r = v & 0xFF, g = v >> 8 & 0xFF, b = v >> 16;
            const Cmyk line = FromLineBytes(&out[4 * i]);
            const Cmyk one = FromColourPacking(ct1C_SIMPLE(rec.get(), v, 0, 0));
            // White is answered as no ink whatever the tables hold, while the reference would read
            // index 0 of each row. The high-precision reference needs no such case: without tables
            // its white is zero anyway.
            const Cmyk ref =
                r == 255 && g == 255 && b == 255 ? Cmyk{} : SimpleReference(*rec, 0, r, g, b);
            Cmyk high{};
            ct1C_SIMPLEHQ(rec.get(), r, g, b, &high.k, &high.y, &high.m, &high.c, 0, 0);
            const Cmyk line16{out16[4 * i + 3], out16[4 * i + 2], out16[4 * i + 1], out16[4 * i]};
            const uint32_t c = 255 - r, m = 255 - g, y = 255 - b, k = std::min({c, m, y});
            const Cmyk highRef{(c - k) * 16, (m - k) * 16, (y - k) * 16, k * 16};
            if (line != ref || one != ref || high != highRef || line16 != highRef) {
                ++failures;
                ADD_FAILURE() << "order " << order << " colour " << std::hex << v << std::dec
                              << ": line " << line << ", one " << one << ", reference " << ref
                              << "; high " << high << ", line " << line16 << ", reference "
                              << highRef;
            }
        }
    }
}

// ---- Masking equation ----

// A plain reference: densities from the logarithm, linear terms from their weights, the curve
// terms and the keep-gray curve from the generated tables.
struct MaskingReference {
    MaskingReference() {
        // The logarithm has no value at 0, so the entry is set by hand to the upper limit. Entry 1
        // would be 396 and is cut to 255 as well.
        log[0] = 255;
        for (int v = 1; v < 256; ++v)
            log[v] = std::min(255, int(std::floor(164.5 * std::log10(255.0 / v) + 0.5)));
    }
    // The raw sums M, C, Y, K before the shift by 5.
    std::array<int, 4> Sums(int r, int g, int b) const {
        // Rows are M, C, Y, K and columns weigh the densities of green, red and blue, in that
        // order. The weights are in 1/32 units, which the shift by 5 removes.
        static constexpr double kWeights[4][3] = {{41.25, -18.75, 1.5},
                                                  {-12.375, 45.0, -3.0},
                                                  {-15.5, -2.375, 44.25},
                                                  {-5.375, -1.875, -2.875}};
        const int dr = log[r], dg = log[g], db = log[b], dmin = std::min({dr, dg, db});
        std::array<int, 4> s{};
        for (int x = 0; x < 4; ++x) {
            // Each product is floored on its own, as one floor over the whole sum could give a
            // different result: -5.375 for a density of 1 counts as -6. The final 16 is half of
            // 32, so the later shift rounds to nearest.
            s[x] = int(std::floor(kWeights[x][0] * dg)) + int(std::floor(kWeights[x][1] * dr)) +
                   int(std::floor(kWeights[x][2] * db)) +
                   32 * generated::kMinDensityCurve[x][dmin] + 16;
        }
        return s;
    }
    Cmyk operator()(int r, int g, int b, bool keepGray) const {
        // The shortcut applies to exact grays only; 128, 128, 128 reads entry 127 and leaves C, M
        // and Y at zero.
        if (keepGray && r == g && g == b) return {0, 0, 0, generated::kMode2Table[255 - r]};
        const auto s = Sums(r, g, b);
        // A negative sum stays negative after the shift and is then held at 0.
        const auto clip = [](int v) { return uint32_t(std::clamp(v >> 5, 0, 255)); };
        // The sums start with M, so the first two change places here.
        return {clip(s[1]), clip(s[0]), clip(s[2]), clip(s[3])};
    }
    int log[256];
};

TEST(Masking, GeneratedTablesHoldTheirKnownValues) {
    const MaskingReference ref;
    EXPECT_EQ(ref.log[8], 247);
    EXPECT_EQ(ref.log[128], 49);
    // Ties the generated table to the formula for all 256 values, so the reference does not lean
    // on the table it is used to check.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(generated::kLogTable[v], ref.log[v]) << v;
    EXPECT_EQ(generated::kMode2Table[0], 0);
    EXPECT_EQ(generated::kMode2Table[255], 255);
}

TEST(Masking, WhiteKeepGrayAndClippingAtBothEnds) {
    const MaskingReference ref;
    auto rec = StartedRecord<CTPARAMEX>();
    EXPECT_EQ(ct1C_RF(rec.get(), Pack(255, 255, 255), 0, 0), 0u);
    EXPECT_EQ(ct1C_RF(rec.get(), Pack(255, 255, 255), 1, 0), 0u);
    EXPECT_EQ(FromColourPacking(ct1C_RF(rec.get(), Pack(128, 128, 128), 1, 0)),
              (Cmyk{0, 0, 0, generated::kMode2Table[127]}));
    const Cmyk plain = FromColourPacking(ct1C_RF(rec.get(), Pack(128, 128, 128), 0, 0));
    EXPECT_EQ(plain, ref(128, 128, 128, false));
    // Gray without the flag must carry colour; otherwise the two calls above could not be told
    // apart.
    EXPECT_NE(plain.c, 0u);
    // Pure red: M's sum lies above 255 x 32 and C's below 0.
    const auto sums = ref.Sums(255, 0, 0);
    // Testing against 256 x 32 shows that M is really cut off and does not just land on 255. Green
    // and blue both have density 255, so before the curve term M is 10518 + 382 + 16 = 10916, or
    // 341 after the shift.
    ASSERT_GE(sums[0], 256 * 32);
    ASSERT_LT(sums[1], 0);
    const Cmyk red = FromColourPacking(ct1C_RF(rec.get(), Pack(255, 0, 0), 0, 0));
    EXPECT_EQ(red.m, 255u);
    EXPECT_EQ(red.c, 0u);
    RGB8COLOR colour{255, 0, 0};
    // The returned word is read through its bytes in memory, K first as in a line. The array gives
    // the value an address that lasts until the end of the expression.
    EXPECT_EQ(FromLineBytes(reinterpret_cast<const uint8_t *>(
                  std::array<uint32_t, 1>{ct_RF(&colour)}.data())),
              red);
}

TEST(Masking, AFlatLineLeavesItsColourInTheCacheAndTheFirstBlackIsComputed) {
    const MaskingReference ref;
    auto rec = StartedRecord<CTPARAMEX2>();
    // The record starts zeroed: black must not be answered from that.
    EXPECT_EQ(FromColourPacking(ct1C_RF_2(rec.get(), 0, 0, 1)), ref(0, 0, 0, false));
    // A second record, so the line call also meets a cache that no earlier conversion has filled.
    auto fresh = StartedRecord<CTPARAMEX2>();
    std::vector<uint8_t> black(3 * 4), out(4 * 4);
    ct1R_RF_2(fresh.get(), black.data(), out.data(), 4, 0, 1, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FromLineBytes(&out[4 * i]), ref(0, 0, 0, true));

    const uint32_t colour = Pack(30, 90, 200);
    const std::vector<uint8_t> flat = LineSource(std::vector<uint32_t>(50, colour), 1);
    std::vector<uint8_t> line(4 * 50);
    ct1R_RF_2(rec.get(), const_cast<uint8_t *>(flat.data()), line.data(), 50, 1, 0, 1);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(FromLineBytes(&line[4 * i]), ref(30, 90, 200, false));
    // The index of `rfparam` is the object, and that of `dwCashRGB` the keep-gray flag.
    EXPECT_EQ(rec->rfparam[1].dwCashRGB[0], colour);
    // The next one-colour call of that colour answers from the cache without converting.
    rec->rfparam[1].dwCashCMYK[0] = 0x44332211;
    EXPECT_EQ(ct1C_RF_2(rec.get(), colour, 0, 1), 0x11223344u);
    EXPECT_EQ(rec->rfparam[1].dwCashRGB[1], 0u) << "the other flag's entry is its own";
}

TEST(Masking, OneColourAndLineAgreeWithTheReferenceOnManyColours) {
    const MaskingReference ref;
    const std::vector<uint32_t> colours = ManyColours();
    auto rec = StartedRecord<CTPARAMEX>();
    const int n = static_cast<int>(colours.size());
    std::vector<uint8_t> out(4 * colours.size());
    // Six passes over the same record, so entries left by one flag or order are still there when
    // the next begins and must not leak into it.
    for (int keepGray : {0, 1}) {
        for (int order : {0, 1, 2}) {
            const std::vector<uint8_t> source = LineSource(colours, order);
            ct1R_RF(rec.get(), const_cast<uint8_t *>(source.data()), out.data(), n, order, keepGray,
                    0);
            int failures = 0;
            for (int i = 0; i < n && failures < 5; ++i) {
                const uint32_t v = colours[i];
                const Cmyk want = ref(v & 0xFF, v >> 8 & 0xFF, v >> 16, keepGray != 0);
                const Cmyk line = FromLineBytes(&out[4 * i]);
                const Cmyk one = FromColourPacking(ct1C_RF(rec.get(), v, keepGray, 0));
                if (line != want || one != want) {
                    ++failures;
                    ADD_FAILURE() << "order " << order << " keep-gray " << keepGray << " colour "
                                  << std::hex << v << std::dec << ": line " << line << ", one "
                                  << one << ", reference " << want;
                }
            }
        }
    }
}

// ---- Total-output limit ----

struct TorCurves {
    // Every curve starts as the identity, so a test sees the limit alone unless it changes an
    // entry.
    TorCurves() {
        for (auto *rows : {&pre, &post}) {
            for (auto &row : *rows) {
                row.resize(CT_TABLE_ENTRIES);
                for (int i = 0; i < CT_TABLE_ENTRIES; ++i) row[i] = i;
            }
        }
        for (int x = 0; x < 4; ++x) {
            // These point into the vectors' storage. Changing entries is fine, but resizing a row
            // or copying the object would leave them pointing at the wrong memory.
            prePtr[x] = pre[x].data();
            postPtr[x] = post[x].data();
        }
    }
    Cmyk Run(Cmyk in, uint32_t limit) {
        Cmyk out{};
        ProcessTOR(in.c, in.m, in.y, in.k, &out.c, &out.m, &out.y, &out.k, limit, prePtr, postPtr);
        return out;
    }
    std::vector<uint32_t> pre[4], post[4];
    uint32_t *prePtr[4], *postPtr[4];
};

TEST(TotalOutputLimit, SubstitutesBlackThenScalesColours) {
    // Moving t from each colour to black lowers the sum by 2t, so t is half the excess, at most
    // the smallest colour. Four times 1000 under 2040 has an excess of 1960: t = 980 leaves 20,
    // 20, 20, 1980. With 3000, 2000, 1000 under 4000, t = 1000 uses up yellow. Two inks of 4000
    // offer no gray, so they are scaled: f = 131, g = (4000 x 131) >> 8 = 2046, and 4000 x 2046 >>
    // 12 = 1998.
    const struct {
        Cmyk in;
        uint32_t limit;
        Cmyk out;
    } cases[] = {
        {{100, 100, 100, 100}, 4080, {100, 100, 100, 100}},
        {{1000, 1000, 1000, 1000}, 2040, {20, 20, 20, 1980}},
        {{1000, 1000, 1000, 1001}, 2040, {0, 0, 0, 1981}},
        {{3000, 2000, 1000, 0}, 4000, {2000, 1000, 0, 1000}},
        {{2000, 2000, 2000, 0}, 4080, {1040, 1040, 1040, 960}},
        {{4000, 4000, 0, 0}, 4000, {1998, 1998, 0, 0}},
        {{4080, 4080, 4080, 4080}, 4080, {0, 0, 0, 4080}},
        // q = 2040 interpolates from the zero entry: f = 502, g = (1000 x 502) >> 8 = 1960.
        {{2040, 0, 0, 0}, 1000, {2040 * 1960 >> 12, 0, 0, 0}},
        // q = 1000 from the finer table: f = 1051, g = 2052.
        {{1000, 0, 0, 0}, 500, {500, 0, 0, 0}},
    };
    TorCurves curves;
    for (const auto &c : cases)
        EXPECT_EQ(curves.Run(c.in, c.limit), c.out) << c.in << " limit " << c.limit;
}

TEST(TotalOutputLimit, CurvesAreAppliedBeforeAndAfterTheLimit) {
    TorCurves curves;
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
        curves.pre[0][i] = i / 2;
        curves.post[3][i] = 4080 - i;
    }
    // Under the limit after the C curve halves 3000.
    EXPECT_EQ(curves.Run({3000, 1000, 0, 100}, 2600), (Cmyk{1500, 1000, 0, 3980}));
}

TEST(TotalOutputLimit, CurveValuesBeyondTheRowsAreHeldInside) {
    TorCurves curves;
    curves.pre[0][10] = 9000;
    // As a signed 32-bit number this is -16, so it is held at 0, while 9000 is held at 4080.
    curves.pre[1][10] = 0xFFFFFFF0u;
    // Under a large limit the curve's output indexes the post curve directly.
    EXPECT_EQ(curves.Run({10, 0, 0, 0}, 100000), (Cmyk{4080, 0, 0, 0}));
    EXPECT_EQ(curves.Run({0, 10, 0, 0}, 100000), (Cmyk{0, 0, 0, 0}));
    // Black alone may stay above the limit, since only the colours are scaled down.
    EXPECT_EQ(curves.Run({0, 0, 0, 4081}, 1000).k, 4080u);
    // Inputs beyond the rows as well.
    EXPECT_EQ(curves.Run({5000, 0, 0, 0}, 100000).c, 4080u);
}

TEST(TotalOutputLimit, ExtremeCurveValuesStayDefinedAndInsideTheRows) {
    // Curves from a colour module may hold any 32-bit value; the arithmetic must stay defined
    // (the sanitizer build stops on an overflow) and every result inside the post rows.
    const uint32_t extremes[] = {0, 1, 4080, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
    TorCurves curves;
    for (int x = 0; x < 4; ++x)
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) curves.post[x][i] = i;
    for (uint32_t c : extremes)
        for (uint32_t m : extremes)
            for (uint32_t k : extremes)
                for (uint32_t limit : {0u, 3000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                    // All four inputs are 1, so only entry 1 of each curve needs changing between
                    // runs.
                    curves.pre[0][1] = c;
                    curves.pre[1][1] = m;
                    // Derives yellow from the other two, which brings in more bit patterns without
                    // a fourth loop.
                    curves.pre[2][1] = c ^ m;
                    curves.pre[3][1] = k;
                    const Cmyk out = curves.Run({1, 1, 1, 1}, limit);
                    // With identity post curves the result is the index that was read, so this
                    // bound checks the index itself.
                    ASSERT_LE(std::max({out.c, out.m, out.y, out.k}), 4080u);
                }
}

// The type-10 kernels limit batches of 12-bit amounts without branches; every such colour must
// come out as one colour at a time does, on both sides of the limit and of each reciprocal range,
// with black above 4080 and with limits that the sums never reach.
TEST(TotalOutputLimit, BatchesOfTwelveBitAmountsAgreeWithOneColourAtATime) {
    using zv::ctconv::kLimitBatch;
    std::mt19937 rng(17);
    // Amount ranges: all 12 bits, near the top (black past 4080 moves colour back), small sums
    // around the reciprocal ranges' ends (703 and 2040), and a mixture.
    const std::array<std::pair<int32_t, int32_t>, 4> ranges = {
        {{0, 4095}, {3990, 4095}, {200, 800}, {0, 64}}};
    int32_t amount[4][kLimitBatch];
    uint32_t index[4][kLimitBatch];
    for (int round = 0; round < 400; ++round) {
        const auto [low, high] = ranges[round % ranges.size()];
        std::uniform_int_distribution<int32_t> value(low, high);
        for (int i = 0; i < kLimitBatch; ++i)
            for (auto &row : amount)
                row[i] = round % 8 == 7 && rng() % 2 ? value(rng) / 8 : value(rng);
        const int32_t sum = amount[0][0] + amount[1][0] + amount[2][0] + amount[3][0];
        // The last two limits put the first colour exactly on the limit and one above it. With
        // twelve limits and four ranges, a limit's place in the list decides which range it meets,
        // so adding or moving one changes the pairs.
        const uint32_t limits[] = {0,     1,           702,           2040,
                                   6000,  8000,        16380,         16384,
                                   99999, 0xFFFFFFFFu, uint32_t(sum), uint32_t(sum - 1)};
        const uint32_t limit = limits[round % std::size(limits)];
        // Every fifth round takes a batch of random length, down to a single colour, to cover
        // sizes that do not fill the arrays.
        const int n = round % 5 == 0 ? 1 + int(rng() % kLimitBatch) : kLimitBatch;
        zv::ctconv::LimitBatch12(n, amount, limit, index);
        for (int i = 0; i < n; ++i) {
            uint32_t want[4];
            zv::ctconv::LimitAmounts(amount[0][i], amount[1][i], amount[2][i], amount[3][i], limit,
                                     want);
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(index[x][i], want[x])
                    << "amounts " << amount[0][i] << " " << amount[1][i] << " " << amount[2][i]
                    << " " << amount[3][i] << " limit " << limit << " output " << x;
        }
    }
}

TEST(TotalOutputLimit, ReciprocalTablesAreTheNearestQuotients) {
    // Entry j is 4080 / sum in 1/256 units for a sum of (j + 1) x 512; entry 3 is 510. Three full
    // colours add up to 12240, just below the 12288 of entry 23.
    for (int j = 3; j < 24; ++j)
        EXPECT_EQ(g_TORLimitLut1[j], std::lround(4080.0 * 256 / ((j + 1) * 512))) << j;
    // The finer table steps by 256 and ends at a sum of 2048; its entry 3, for a sum of 1024, is
    // 1020.
    for (int j = 1; j < 8; ++j)
        EXPECT_EQ(g_TORLimitLut2[j], std::lround(4080.0 * 256 / ((j + 1) * 256))) << j;
    // The zero entries matter too: interpolation for a sum of 2040 starts from entry 2, so another
    // value there would change the results expected above.
    for (int j : {0, 1, 2, 24}) EXPECT_EQ(g_TORLimitLut1[j], 0) << j;
    for (int j = 8; j < 25; ++j) EXPECT_EQ(g_TORLimitLut2[j], 0) << j;
}

}  // namespace
