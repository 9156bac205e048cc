// Grid lookup, tetrahedral interpolation and the calibration steps that the look-up kernels of
// every colour-table type share: the byte kernels of types 1 to 10 and their high-quality twins.
#ifndef ZV_COLOUR_CMLIB32_CTLUT_CORE_H
#define ZV_COLOUR_CMLIB32_CTLUT_CORE_H

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "colour/CMLIB32/ct_records.h"
#include "colour/CMLIB32/ctconv_tor.h"

namespace zv::ctlut {

// Index tables stand in for the divisions of the grid lookup, which would otherwise run on
// every pixel that misses the cache.
inline constexpr auto MakeTable(auto count, auto rule) {
    std::array<uint8_t, decltype(count)::value> table{};
    for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(rule(i));
    return table;
}
template <unsigned N>
using Count = std::integral_constant<std::size_t, N>;

inline constexpr auto dt_Lut17Up4TBL = MakeTable(Count<256>{}, [](unsigned i) { return i / 17; });
inline constexpr auto dt_Lut17Low5TBL = MakeTable(Count<256>{}, [](unsigned i) { return i % 17; });
inline constexpr auto dt_Lut17add1TBL =
    MakeTable(Count<16>{}, [](unsigned i) { return i + 1 < 15 ? i + 1 : 15; });
inline constexpr auto dt_Lut32TBL =
    MakeTable(Count<256>{}, [](unsigned i) { return i * 248 / 255; });
inline constexpr auto dt_Lut8Up5TBL = MakeTable(Count<249>{}, [](unsigned i) { return i / 8; });
inline constexpr auto dt_Lut8Low3TBL = MakeTable(Count<249>{}, [](unsigned i) { return i % 8; });
inline constexpr auto dt_Lut8add1TBL =
    MakeTable(Count<32>{}, [](unsigned i) { return i + 1 < 31 ? i + 1 : 31; });

inline constexpr uint32_t kLastIndex = CT_TABLE_ENTRIES - 1;

// Line kernels whose passes the compiler makes vector code of are built twice on x86-64, for
// AVX2 (eight lanes, with 32-bit multiplies and minimums) and for the SSE2 baseline; the loader
// picks the one the processor runs. Their passes are inlined into both builds. Defining
// ZV_CTLUT_VECTOR_CLONES empty when compiling builds the baseline alone, to test it on any machine.
#ifndef ZV_CTLUT_VECTOR_CLONES
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define ZV_CTLUT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#endif
#ifndef ZV_CTLUT_VECTOR_CLONES
#define ZV_CTLUT_VECTOR_CLONES
#endif

// The steps of a conversion are small and run for every colour that misses a cache; as calls
// they would pass the tetrahedron and the sums through memory.
#define ZV_CTLUT_STEP [[gnu::always_inline]] inline

// One grid entry per axis value, so that each axis costs one load: the lower node's offset along
// the axis (bits 0-14), the offset from it to the upper node (bits 15-25) and the fraction (bits
// 26-30). Offsets count nodes; the three lower offsets add up without a carry (at most 32767).
inline constexpr uint32_t kOffsetBits = 15, kStepBits = 11;
inline constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1, kStepMask = (1u << kStepBits) - 1;

template <bool kGrid32>
constexpr std::array<uint32_t, 256> MakeAxis(uint32_t stride) {
    std::array<uint32_t, 256> axis{};
    for (unsigned v = 0; v < axis.size(); ++v) {
        uint32_t lower, upper, fraction;
        if constexpr (kGrid32) {
            const uint8_t w = dt_Lut32TBL[v];
            lower = dt_Lut8Up5TBL[w];
            upper = dt_Lut8add1TBL[lower];
            fraction = dt_Lut8Low3TBL[w];
        } else {
            lower = dt_Lut17Up4TBL[v];
            upper = dt_Lut17add1TBL[lower];
            fraction = dt_Lut17Low5TBL[v];
        }
        axis[v] = lower * stride | (upper - lower) * stride << kOffsetBits |
                  fraction << (kOffsetBits + kStepBits);
    }
    return axis;
}

template <bool kGrid32>
struct Grid {
    static constexpr uint32_t kSide = kGrid32 ? 32 : 16;
    static constexpr uint32_t kN = kGrid32 ? 8 : 17;  // sum of the four weights
    static constexpr std::array<uint32_t, 256> x = MakeAxis<kGrid32>(1);
    static constexpr std::array<uint32_t, 256> y = MakeAxis<kGrid32>(kSide);
    static constexpr std::array<uint32_t, 256> z = MakeAxis<kGrid32>(kSide * kSide);
};

// Four nodes (numbers in the table) and weights of one colour's tetrahedron.
struct Tetra {
    uint32_t node[4];
    uint32_t weight[4];
};

// Larger and smaller of two keys below 2^31 by arithmetic: left to itself the compiler may
// compare with a branch, which random colours mispredict half the time.
ZV_CTLUT_STEP uint32_t Larger(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return a - (d & (0u - (d >> 31)));
}
ZV_CTLUT_STEP uint32_t Smaller(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return b + (d & (0u - (d >> 31)));
}

// The tetrahedron walks the axes from the largest fraction to the smallest. Sorting the three
// (fraction, step) keys with min and max picks it without a branch. Axes with equal fractions may
// come in either order: the node between them then takes weight 0, so the sum is the one the
// case table gives.
template <bool kGrid32>
ZV_CTLUT_STEP Tetra TetraOf(uint32_t x, uint32_t y, uint32_t z) {
    using G = Grid<kGrid32>;
    const uint32_t kx = x >> kOffsetBits, ky = y >> kOffsetBits, kz = z >> kOffsetBits;
    const uint32_t first = Larger(Larger(kx, ky), kz);
    const uint32_t third = Smaller(Smaller(kx, ky), kz);
    const uint32_t all = kx + ky + kz;
    const uint32_t second = all - first - third;
    // The last node is the far corner whatever the order (the steps add up below 2048), so the
    // nodes need not wait for one another.
    const uint32_t p0 = (x & kOffsetMask) + (y & kOffsetMask) + (z & kOffsetMask);
    const uint32_t p3 = p0 + (all & kStepMask);
    const uint32_t f1 = first >> kStepBits, f2 = second >> kStepBits, f3 = third >> kStepBits;
    return {{p0, p0 + (first & kStepMask), p3 - (third & kStepMask), p3},
            {G::kN - f1, f1 - f2, f2 - f3, f3}};
}

template <bool kGrid32>
ZV_CTLUT_STEP Tetra Interpolation(uint8_t r, uint8_t g, uint8_t b) {
    using G = Grid<kGrid32>;
    return TetraOf<kGrid32>(G::x[r], G::y[g], G::z[b]);
}

// Weighted sums S of the four channels in the order C, M, Y, K.
struct Sums {
    uint32_t c, m, y, k;
};

// An 8-bit node C, M, Y, K as the 16-bit lanes C, Y, M, K of one word: a weighted sum of four
// such words (at most 17 x 255 per lane) sums all four channels without a carry between lanes.
ZV_CTLUT_STEP uint64_t Lanes8(const uint8_t *node) {
    uint32_t v;
    std::memcpy(&v, node, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return (v & 0x00FF00FFu) | uint64_t{v & 0xFF00FF00u} << 24;
}

ZV_CTLUT_STEP Sums Sum8(const void *lut, const Tetra &t) {
    const auto *nodes = static_cast<const uint8_t *>(lut);
    uint64_t s = 0;
    for (int i = 0; i < 4; ++i) s += t.weight[i] * Lanes8(nodes + 4 * size_t{t.node[i]});
    return {uint32_t(s & 0xFFFF), uint32_t(s >> 32 & 0xFFFF), uint32_t(s >> 16 & 0xFFFF),
            uint32_t(s >> 48)};
}

// 16-bit nodes hold Y, K, C, M; as 32-bit lanes (Y, C) and (K, M) a weighted sum stays below
// 17 x 65535 per lane.
ZV_CTLUT_STEP Sums Sum16(const void *lut, const Tetra &t) {
    const auto *nodes = static_cast<const uint16_t *>(lut);
    constexpr uint64_t kLow = 0x0000FFFF0000FFFFu;
    uint64_t yc = 0, km = 0;
    for (int i = 0; i < 4; ++i) {
        const uint16_t *node = nodes + 4 * size_t{t.node[i]};
        uint64_t v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, node, 8);
        } else {
            v = node[0] | uint64_t{node[1]} << 16 | uint64_t{node[2]} << 32 |
                uint64_t{node[3]} << 48;
        }
        yc += t.weight[i] * (v & kLow);
        km += t.weight[i] * (v >> 16 & kLow);
    }
    return {uint32_t(yc >> 32), uint32_t(km >> 32), uint32_t(yc), uint32_t(km)};
}

inline constexpr uint32_t Pack(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    return c | m << 8 | y << 16 | k << 24;
}

// Node values above 0xFF00 would index past the calibration row; they are held at its end.
inline constexpr uint32_t Bound(uint32_t index, uint32_t last = kLastIndex) {
    return index < last ? index : last;
}

// A weighted sum of 8-bit nodes as a 12-bit value: 3855 / 4096 stands for 16 / 17, with rounding;
// type 8 keeps a quarter of the scale.
template <uint32_t kScale = 4096>
ZV_CTLUT_STEP uint32_t Sixteen17ths(uint32_t sum) {
    return (sum * 3855 + 2048) / kScale;
}

// The interpolated channel results of a type: output values (types 1, 2) or calibration
// indexes (types 3 to 5).
template <int kType>
ZV_CTLUT_STEP Sums Interpolate(const void *lut, uint8_t r, uint8_t g, uint8_t b) {
    if constexpr (kType == 1 || kType == 2) {
        const Sums s = Sum8(lut, Interpolation<false>(r, g, b));
        return {s.c / 17, s.m / 17, s.y / 17, s.k / 17};
    } else if constexpr (kType == 3) {
        const Sums s = Sum16(lut, Interpolation<false>(r, g, b));
        return {Bound(s.c / 272), Bound(s.m / 272), Bound(s.y / 272), Bound(s.k / 272)};
    } else if constexpr (kType == 4) {
        const Sums s = Sum16(lut, Interpolation<true>(r, g, b));
        return {Bound(s.c / 128), Bound(s.m / 128), Bound(s.y / 128), Bound(s.k / 128)};
    } else if constexpr (kType == 6) {
        const Sums s = Sum8(lut, Interpolation<true>(r, g, b));
        return {2 * s.c, 2 * s.m, 2 * s.y, 2 * s.k};
    } else {
        constexpr uint32_t kScale = kType == 8 ? 16384 : 4096;
        const Sums s = Sum8(lut, Interpolation<false>(r, g, b));
        return {Sixteen17ths<kScale>(s.c), Sixteen17ths<kScale>(s.m), Sixteen17ths<kScale>(s.y),
                Sixteen17ths<kScale>(s.k)};
    }
}

// Additional-Dmax ratio by total ink, entry i = floor(101 i / 6129).
inline constexpr auto MakeAddRatioTbl() {
    std::array<uint16_t, 6129> table{};
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(101 * i / 6129);
    return table;
}
inline constexpr auto AddRatioTbl = MakeAddRatioTbl();

enum AddDmaxStatus : uint32_t { kNoAddDmax = 1, kAddDmaxDense = 2 };

// The tables after the interpolation of types 6 and 7, rows in the order Y, M, C, K.
struct DmaxTables {
    const uint16_t *calib[4];
    const uint16_t *addDmax[3];  // no K row
    TONERCLIPINFO clip;
};

// Calibrated values Y, M, C, K of types 6 and 7 with the additional Dmax, before the dither gamma.
ZV_CTLUT_STEP std::array<uint32_t, 4> CalibrateDmax(const Sums &in, uint32_t status,
                                                    const DmaxTables &t) {
    uint32_t i[4] = {
        std::min<uint32_t>(in.y, t.clip.wTonerClipY), std::min<uint32_t>(in.m, t.clip.wTonerClipM),
        std::min<uint32_t>(in.c, t.clip.wTonerClipC), std::min<uint32_t>(in.k, t.clip.wTonerClipK)};
    std::array<uint32_t, 4> v;
    for (int x = 0; x < 4; ++x) v[x] = t.calib[x][Bound(i[x])];
    // The status is the same for a whole line, so this branch is predicted.
    if (status == kNoAddDmax) return v;
    const uint32_t total = i[0] + i[1] + i[2] + i[3];
    const bool add =
        status != kAddDmaxDense || (total <= 6127 && (i[0] > 3072 || i[1] > 3072 || i[2] > 3072));
    if (add) {
        // Totals past the ratio table (reachable only with a status other than 1 or 2) read
        // its last entry.
        const uint32_t ratio =
            total <= 4080 ? 256 : AddRatioTbl[Bound(total - 3536, AddRatioTbl.size() - 1)] >> 4;
        for (int x = 0; x < 3; ++x) {
            if (i[x] >= 3072) v[x] = (v[x] + ratio * t.addDmax[x][i[x] - 3072] / 256) & 0xFFFF;
        }
    }
    return v;
}

// The dither-gamma step over rows of 4081 entries (bytes, or 16-bit values in high quality); a
// calibrated value past the end of a row reads its last entry.
template <class Entry>
inline std::array<uint32_t, 4> Gamma(const std::array<uint32_t, 4> &v, const Entry *block) {
    return {block[Bound(v[0])], block[CT_TABLE_ENTRIES + Bound(v[1])],
            block[2 * CT_TABLE_ENTRIES + Bound(v[2])], block[3 * CT_TABLE_ENTRIES + Bound(v[3])]};
}

ZV_CTLUT_STEP uint32_t FinishDmax(const Sums &in, uint32_t status, const DmaxTables &t,
                                  const uint8_t *const gamma[4]) {
    const std::array<uint32_t, 4> v = CalibrateDmax(in, status, t);
    return Pack(gamma[2][Bound(v[2])], gamma[1][Bound(v[1])], gamma[0][Bound(v[0])],
                gamma[3][Bound(v[3])]);
}

// The additional-Dmax status of a record's type-6 and type-7 kernels.
template <class Rec>
inline uint32_t AddDmaxStatusOf(const Rec &rec, int keepGray, int object) {
    if (rec.lpwAddDmaxTable[0][0] != nullptr &&
        (keepGray == 1 || (object == 0 && (rec.ucp.mode & 0x40) != 0)))
        return kAddDmaxDense;
    return kNoAddDmax;
}

// The slot of a colour in the 893-slot caches: 2 B + R + G / 2.
inline uint32_t CacheSlot(uint32_t rgb) {
    return 2 * ((rgb >> 16) & 0xFF) + (rgb & 0xFF) + ((rgb >> 9) & 0x7F);
}

inline Sums Quarter(const Sums &j, uint16_t *const calib[4]) {
    return {calib[2][j.c] / 4u, calib[1][j.m] / 4u, calib[0][j.y] / 4u, calib[3][j.k] / 4u};
}

// Type 9: the complement with full grey replacement, then, when the four user calibration rows are
// given, each value through its row. `outBase` is the output width (8 for the byte kernels, 16
// for the high-quality ones); values are C, M, Y, K. Depths outside 1 to 16 bits in or 1 to 31
// out cannot form an index or a shift inside the rows and leave the values uncalibrated.
inline bool Type9Calibrates(const uint16_t *const rows[4], uint32_t inBits, uint32_t outBits) {
    return rows[0] && rows[1] && rows[2] && rows[3] && inBits >= 1 && inBits <= 16 &&
           outBits >= 1 && outBits <= 31;
}

// One channel value through its row, when Type9Calibrates said the rows and depths serve.
inline uint32_t Type9Channel(uint32_t v, const uint16_t *row, uint32_t inBits, uint32_t outBits,
                             uint32_t outBase) {
    const uint32_t index = inBits >= 8 ? v << (inBits - 8) : v >> (8 - inBits);
    const uint32_t entry = row[index];
    return outBits >= outBase ? entry >> (outBits - outBase) : entry;
}

inline std::array<uint32_t, 4> Type9(uint8_t r, uint8_t g, uint8_t b, const uint16_t *const rows[4],
                                     uint32_t inBits, uint32_t outBits, uint32_t outBase) {
    const uint32_t c0 = 255u - r, m0 = 255u - g, y0 = 255u - b;
    const uint32_t k = std::min({c0, m0, y0});
    std::array<uint32_t, 4> v = {c0 - k, m0 - k, y0 - k, k};
    if (!Type9Calibrates(rows, inBits, outBits)) return v;
    for (int x = 0; x < 4; ++x) v[x] = Type9Channel(v[x], rows[x], inBits, outBits, outBase);
    return v;
}

// Type 9 for a line: each channel's result depends on its own 8-bit value only, so tables of the
// four channels, made once for a line at least kType9TableLine long, leave a miss one read per
// channel. `Out` holds the output width's values (8 bits for the byte kernels, 16 for the
// high-quality ones), when Type9Calibrates said the rows and depths serve.
inline constexpr int kType9TableLine = 512;

template <class Out>
struct Type9LineTables {
    std::array<std::array<Out, 256>, 4> table;

    Type9LineTables(const uint16_t *const rows[4], uint32_t inBits, uint32_t outBits) {
        for (int x = 0; x < 4; ++x)
            for (uint32_t v = 0; v < 256; ++v)
                table[x][v] =
                    static_cast<Out>(Type9Channel(v, rows[x], inBits, outBits, 8 * sizeof(Out)));
    }
    // Values C, M, Y, K.
    std::array<uint32_t, 4> operator()(uint32_t r, uint32_t g, uint32_t b) const {
        const uint32_t c0 = 255u - r, m0 = 255u - g, y0 = 255u - b;
        const uint32_t k = std::min(c0, std::min(m0, y0));
        return {table[0][c0 - k], table[1][m0 - k], table[2][y0 - k], table[3][k]};
    }
};

// The first user calibration table of an object's kind, or null.
inline const uint16_t *UserCalibTable(const USERCALIBINFO &info, int object) {
    if (!info.lpUserCalibTable) return nullptr;
    for (uint64_t k = 0; k < info.dwCalibrationTableNum; ++k) {
        const USERCALIBTBL &row = info.lpUserCalibTable[k];
        if ((row.dwObjectID & 3u) == (static_cast<uint32_t>(object) & 3u))
            return static_cast<const uint16_t *>(row.lpCalibrationTable);
    }
    return nullptr;
}

// The four rows of one user calibration table, or none.
struct UserRows {
    const uint16_t *rows[4] = {};
    uint32_t inBits = 0, outBits = 0;
};

inline UserRows UserRowsOf(const USERCALIBINFO &info, int object) {
    UserRows u;
    const uint16_t *table = UserCalibTable(info, object);
    if (!table || info.dwInputCalibrationDepth < 1 || info.dwInputCalibrationDepth > 16) return u;
    const uint32_t n = 1u << info.dwInputCalibrationDepth;
    for (uint32_t x = 0; x < 4; ++x) u.rows[x] = table + x * n;
    u.inBits = info.dwInputCalibrationDepth;
    u.outBits = info.dwOutputCalibrationDepth;
    return u;
}

// The chain of type 10 after the interpolation: rows C, M, Y, K of every curve.
struct Type10Tables {
    const uint16_t *cbc[4];
    const uint16_t *dhalf[4];
    const uint16_t *corvit[4];
    const uint16_t *deflt[4];
    uint32_t limit;
    uint32_t *pre[4];
    uint32_t *post[4];
};

// The whole Default entries C, M, Y, K. Every value that indexes the next table is held at 4080,
// so curves from a module read nothing outside their rows.
inline std::array<uint32_t, 4> Type10Chain(const Sums &in, const Type10Tables &t) {
    const uint32_t i[4] = {in.c, in.m, in.y, in.k};
    uint32_t bv[4];
    for (int x = 0; x < 4; ++x) bv[x] = Bound(t.cbc[x][Bound(i[x])]);
    uint32_t tv[4];
    zv::ctconv::LimitTotalOutput(bv, tv, t.limit, t.pre, t.post);
    std::array<uint32_t, 4> out;
    for (int x = 0; x < 4; ++x) {
        const uint32_t d = Bound(t.dhalf[x][Bound(tv[x])]);
        const uint32_t p = Bound(t.corvit[x][d]);
        out[x] = t.deflt[x][p];
    }
    return out;
}

// Type 10 folded for a long line. Before the limit each channel's chain (CBC, then its pre curve)
// and after it (post curve, Dhalf, Corvit, Default) depends on that channel's value alone, so
// tables of both halves, made once per line, leave a miss two look-ups per channel instead of six
// dependent ones.
struct Type10Folded {
    uint32_t amount[4][CT_TABLE_ENTRIES];  // pre-curve amount by interpolated value
    uint16_t out[4][CT_TABLE_ENTRIES];     // whole Default entry by post-curve index

    void Fold(const Type10Tables &t) {
        for (int x = 0; x < 4; ++x) {
            for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i) {
                amount[x][i] = t.pre[x][Bound(t.cbc[x][i])];
                const uint32_t d = Bound(t.dhalf[x][Bound(t.post[x][i])]);
                out[x][i] = t.deflt[x][Bound(t.corvit[x][d])];
            }
        }
    }
};

// The folded tables of `t`, kept on the calling thread from line to line together with copies
// of the rows they were made from: while the rows hold what they held, a line compares them
// instead of folding again, which on a page of long lines took a fifth of the time. Null when
// the memory for them cannot be had; the line then reads the tables themselves.
const Type10Folded *Type10FoldedFor(const Type10Tables &t);

// The chains of type 10 either side of the limit, read from the tables themselves or from tables
// folded for the line: amount(x, value) gives channel x's pre-curve amount for an interpolated
// value, out(x, index) its Default entry for a post-curve index.
struct Type10Steps {
    const Type10Tables &t;
    uint32_t amount(int x, uint32_t v) const { return t.pre[x][Bound(t.cbc[x][v])]; }
    uint32_t out(int x, uint32_t i) const {
        return t.deflt[x][Bound(t.corvit[x][Bound(t.dhalf[x][Bound(t.post[x][i])])])];
    }
};
struct Type10FoldedSteps {
    const Type10Folded &f;
    uint32_t amount(int x, uint32_t v) const { return f.amount[x][v]; }
    uint32_t out(int x, uint32_t i) const { return f.out[x][i]; }
};

// Values C, M, Y, K of a type-10 line's pixel. Conversions give whole Default entries, which have
// 16 bits, and a line writes no value wider (a cache hit of the high-quality kernels included),
// so a pixel's values move as one 8-byte word.
using Type10Values = std::array<uint16_t, 4>;

// Type 10 for n colours (at most zv::ctconv::kLimitBatch): out[i] = Type10Chain of colour i. The
// steps run as passes over all the colours, table reads apart from arithmetic, so that the
// compiler makes vector code of the arithmetic and the reads of different colours overlap
// instead of waiting on one colour's chain.
template <class Steps>
[[gnu::always_inline]] inline void Type10Batch(const void *lut, const Steps &steps, uint32_t limit,
                                               const uint32_t *rgb, int n, Type10Values *out) {
    using G = Grid<false>;
    constexpr int kMax = zv::ctconv::kLimitBatch;
    const auto *nodes = static_cast<const uint8_t *>(lut);
    uint32_t axis[3][kMax];
    for (int i = 0; i < n; ++i) {
        axis[0][i] = G::x[rgb[i] & 0xFF];
        axis[1][i] = G::y[(rgb[i] >> 8) & 0xFF];
        axis[2][i] = G::z[rgb[i] >> 16];
    }
    // The tetrahedron of each colour: four nodes and their weights. A weight (at most 17) times
    // a node byte, and the sum of four such products, stay below 2^16, so the sums run in 16-bit
    // lanes: with SSE2 alone eight lanes a multiply, where 32-bit lanes would need two multiplies
    // and shuffles for four.
    uint32_t node[4][kMax];
    uint16_t weight[4][2 * kMax];
    for (int i = 0; i < n; ++i) {
        const Tetra t = TetraOf<false>(axis[0][i], axis[1][i], axis[2][i]);
        for (int j = 0; j < 4; ++j) {
            node[j][i] = t.node[j];
            weight[j][2 * i] = weight[j][2 * i + 1] = static_cast<uint16_t>(t.weight[j]);
        }
    }
    // Node words as pairs of 16-bit halves: the low bytes of a pair are C and Y, the high M and K.
    uint16_t half[4][2 * kMax];
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < n; ++i) {
            const uint8_t *word = nodes + 4 * size_t{node[j][i]};
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&half[j][2 * i], word, 4);
            } else {
                half[j][2 * i] = static_cast<uint16_t>(word[0] | word[1] << 8);
                half[j][2 * i + 1] = static_cast<uint16_t>(word[2] | word[3] << 8);
            }
        }
    }
    // Interpolate<7>: the weighted sums, lanes C, Y of a colour in cy and M, K in mk, then
    // Sixteen17ths in 16 bits: (s 3855 + 2048) / 2^12 is (s 61680 + 2^15) / 2^16, the high half of
    // the product plus the rounding bit of its low half.
    uint16_t cy[2 * kMax], mk[2 * kMax];
    for (int i = 0; i < 2 * n; ++i) {
        uint16_t low = 0, high = 0;
        for (int j = 0; j < 4; ++j) {
            low = static_cast<uint16_t>(low + weight[j][i] * (half[j][i] & 0xFF));
            high = static_cast<uint16_t>(high + weight[j][i] * (half[j][i] >> 8));
        }
        cy[i] = static_cast<uint16_t>((uint32_t{low} * 61680u + 32768u) >> 16);
        mk[i] = static_cast<uint16_t>((uint32_t{high} * 61680u + 32768u) >> 16);
    }
    // Channel x of colour i is lane 2 i + x / 2 of cy (x even) or mk (x odd). The weights add up
    // to 17, so no sum passes 17 x 255 and no value 4080: each indexes its row as it is.
    int32_t amount[4][kMax];
    uint32_t any = 0;
    for (int x = 0; x < 4; ++x) {
        const uint16_t *lanes = (x % 2 == 0 ? cy : mk) + x / 2;
        for (int i = 0; i < n; ++i) {
            const uint32_t a = steps.amount(x, lanes[2 * i]);
            any |= a;
            amount[x][i] = static_cast<int32_t>(a);
        }
    }
    uint32_t index[4][kMax];
    if (zv::ctconv::Amounts12(any)) {
        zv::ctconv::LimitBatch12(n, amount, limit, index);
    } else {
        for (int i = 0; i < n; ++i) {
            uint32_t v[4];
            zv::ctconv::LimitAmounts(amount[0][i], amount[1][i], amount[2][i], amount[3][i], limit,
                                     v);
            for (int x = 0; x < 4; ++x) index[x][i] = v[x];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int x = 0; x < 4; ++x) out[i][x] = static_cast<uint16_t>(steps.out(x, index[x][i]));
}

// Lines at least this long convert type 10 through folded tables; making them costs about as
// much as this many misses through the chains, comparing the rows of kept ones less.
inline constexpr int kType10FoldLine = 1024;

// Cache entries of both precisions as the type-10 line sees them: values C, M, Y, K.
inline Type10Values EntryValues(const colcache_t &e) {
    return {e.c, e.m, e.y, e.k};
}
inline Type10Values EntryValues(const COLCACHE_T2 &e) {
    return {static_cast<uint16_t>(e.dwC), static_cast<uint16_t>(e.dwM),
            static_cast<uint16_t>(e.dwY), static_cast<uint16_t>(e.dwK)};
}
// A byte entry keeps the low bytes, as the byte kernels output them.
inline void StoreEntry(colcache_t &e, uint32_t rgb, const Type10Values &v) {
    e = {rgb, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
         static_cast<uint8_t>(v[3])};
}
inline void StoreEntry(COLCACHE_T2 &e, uint32_t rgb, const Type10Values &v) {
    e = {rgb, v[0], v[1], v[2], v[3]};
}

// A type-10 line in stretches: the cache row (or none) is read and filled in pixel order exactly
// as one pixel at a time would, but the colours a stretch misses are converted together
// (Type10Batch). `write(i, values)` receives pixel i's values C, M, Y, K.
template <class Entry, class Write>
[[gnu::always_inline]] inline void Type10Line(Entry *row, const void *nodes,
                                              const Type10Tables &tables, const uint8_t *src,
                                              int count, int order, const Write &write) {
    constexpr int kStretch = zv::ctconv::kLimitBatch;
    const int step = order == 1 ? 4 : 3;
    const int ri = order == 0 ? 0 : 2;
    const int bi = 2 - ri;
    // The miss whose result a slot waits for within the stretch, or -1.
    int16_t pending[CT_CACHE_SLOTS];
    std::fill(std::begin(pending), std::end(pending), int16_t{-1});
    Type10Values value[kStretch];
    int16_t from[kStretch];
    uint32_t missRgb[kStretch];
    uint16_t missSlot[kStretch];
    Type10Values missOut[kStretch];
    const Type10Folded *folded = count >= kType10FoldLine ? Type10FoldedFor(tables) : nullptr;
    for (int first = 0; first < count; first += kStretch) {
        const int n = std::min(kStretch, count - first);
        int misses = 0;
        for (int i = 0; i < n; ++i, src += step) {
            const uint32_t rgb = src[ri] | uint32_t{src[1]} << 8 | uint32_t{src[bi]} << 16;
            const uint32_t slot = CacheSlot(rgb);
            if (row && row[slot].dwcolor == rgb) {
                from[i] = pending[slot];
                if (from[i] < 0) value[i] = EntryValues(row[slot]);
                continue;
            }
            // The slot takes the colour now and its values once the stretch is converted.
            if (row) {
                row[slot].dwcolor = rgb;
                pending[slot] = static_cast<int16_t>(misses);
            }
            missRgb[misses] = rgb;
            missSlot[misses] = static_cast<uint16_t>(slot);
            from[i] = static_cast<int16_t>(misses++);
        }
        if (folded)
            Type10Batch(nodes, Type10FoldedSteps{*folded}, tables.limit, missRgb, misses, missOut);
        else
            Type10Batch(nodes, Type10Steps{tables}, tables.limit, missRgb, misses, missOut);
        if (row) {
            // A later miss of the same slot writes after this one, as it would have.
            for (int m = 0; m < misses; ++m) {
                StoreEntry(row[missSlot[m]], missRgb[m], missOut[m]);
                pending[missSlot[m]] = -1;
            }
        }
        for (int i = 0; i < n; ++i) write(first + i, from[i] >= 0 ? missOut[from[i]] : value[i]);
    }
}

// A record's type-10 tables for one object kind; rows are 4081 entries apart in each block.
template <class Rec>
inline Type10Tables Type10TablesOf(const Rec &rec, int object) {
    Type10Tables t{};
    const uint16_t *cbc = rec.lpCBCLUT[object];
    const GAMMALUTPARAM &g = rec.gammalutparam[object];
    for (int x = 0; x < 4; ++x) {
        t.cbc[x] = cbc + x * CT_TABLE_ENTRIES;
        t.dhalf[x] = g.lpDhalfLUT + x * CT_TABLE_ENTRIES;
        t.corvit[x] = g.lpCorvitLUT + x * CT_TABLE_ENTRIES;
        t.deflt[x] = g.lpDefaultLUT + x * CT_TABLE_ENTRIES;
    }
    TORPARAM *tor = rec.ctParamMain.lpTORParam;
    t.limit = tor->dwTORLimit;
    for (int x = 0; x < 4; ++x) {
        t.pre[x] = tor->dwTORPreLut[x];
        t.post[x] = tor->dwTORPostLut[x];
    }
    return t;
}

}  // namespace zv::ctlut

#undef ZV_CTLUT_STEP

#endif  // ZV_COLOUR_CMLIB32_CTLUT_CORE_H
