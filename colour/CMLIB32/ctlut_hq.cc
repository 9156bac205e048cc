// High-quality look-up kernels of colour-table types 6 to 10: the byte kernels' conversion up to
// the last table, whose whole 16-bit entry is kept, behind the record's high-quality caches.
#include <array>
#include <cstdint>

#include "colour/CMLIB32/ctlut.h"
#include "colour/CMLIB32/ctlut_core.h"

namespace zv::ctlut {
namespace {

// Channel values in the order C, M, Y, K.
using Cmyk = std::array<uint32_t, 4>;

// Turns table order into result order by swapping the two outer colour inks: {10, 20, 30, 40} read
// as Y, M, C, K becomes {30, 20, 10, 40}. Black stays last in both.
Cmyk FromYmck(const std::array<uint32_t, 4> &v) {
    return {v[2], v[1], v[0], v[3]};
}

// The conversion of one colour for a record, kind and keep-gray row; the tables are found once.
template <int kType, class Rec>
auto ConverterHq(Rec &rec, int keepGray, int object) {
    // Each branch returns a lambda that holds its table pointers, so a line kernel builds it once
    // and calls it for the pixels missing from the cache. Node tables are not copied and must
    // outlive the lambda. Type 9 needs no node table, only the record's user calibration rows.
    if constexpr (kType == 9) {
        return [u = UserRowsOf(rec.userCalibInfo, object)](uint8_t r, uint8_t g, uint8_t b) {
            return Type9(r, g, b, u.rows, u.inBits, u.outBits, 16);
        };
    } else {
        const LUTPARAMHQ &lut = rec.lutparamHQ[object];
        // Only a keepGray of exactly 1 reads the second node table. The cache row is picked with
        // the same number, so colours converted with and without grey kept do not share entries.
        const void *nodes = keepGray == 1 ? lut.lpLut2 : lut.lpLut1;
        uint16_t *const *calib = rec.lpdt_CalOutputTABLE3[object];
        if constexpr (kType == 10) {
            return [nodes, t = Type10TablesOf(rec, object)](uint8_t r, uint8_t g, uint8_t b) {
                return Type10Chain(Interpolate<7>(nodes, r, g, b), t);
            };
        } else if constexpr (kType == 8) {
            // Calibration rows lie in the order Y, M, C, K, so cyan comes from row 2 and yellow
            // from row 0. The calibrated entry is the final value here, with no Dmax or gamma step
            // after it.
            return [nodes, calib](uint8_t r, uint8_t g, uint8_t b) {
                const Sums j = Interpolate<8>(nodes, r, g, b);
                return Cmyk{calib[2][j.c], calib[1][j.m], calib[0][j.y], calib[3][j.k]};
            };
        } else {
            uint16_t *const *addDmax = rec.lpwAddDmaxTable[object];
            const DmaxTables tables{{calib[0], calib[1], calib[2], calib[3]},
                                    {addDmax[0], addDmax[1], addDmax[2]},
                                    rec.TonerClipInfo};
            // The status is worked out once and reused for all pixels. Calibration with Dmax runs
            // in Y, M, C, K order, gamma comes next, and FromYmck reorders last to match the cache
            // entry.
            return [nodes, tables, status = AddDmaxStatusOf(rec, keepGray, object),
                    gamma = static_cast<const uint16_t *>(rec.lpDitherGamma[object])](
                       uint8_t r, uint8_t g, uint8_t b) {
                return FromYmck(Gamma(
                    CalibrateDmax(Interpolate<kType>(nodes, r, g, b), status, tables), gamma));
            };
        }
    }
}

// The high-quality cache: a missing cache block converts every colour anew.
template <class Convert>
Cmyk ConvertOneHq(lpcolcache_t2 cache, uint8_t r, uint8_t g, uint8_t b, const Convert &convert) {
    if (!cache) return convert(r, g, b);
    // Red is the low byte: r 0x12, g 0x34, b 0x56 give the tag 0x563412. The top byte stays zero,
    // so a tag is at most 0xFFFFFF.
    const uint32_t tag = r | uint32_t{g} << 8 | uint32_t{b} << 16;
    COLCACHE_T2 &entry = cache[CacheSlot(tag)];
    // The whole colour is compared because different colours can fall on one slot; a newcomer
    // replaces the old entry. A hit skips the conversion, so cached values stay in use even if the
    // tables behind them change.
    if (entry.dwcolor != tag) {
        const Cmyk v = convert(r, g, b);
        entry = {tag, v[0], v[1], v[2], v[3]};
    }
    return {entry.dwC, entry.dwM, entry.dwY, entry.dwK};
}

// Converts one colour and hands the result to pointers that run K, Y, M, C while the values run C,
// M, Y, K. Inputs are cut to their low 8 bits, so 0x1FF counts as 0xFF. keepGray must be 0 or 1,
// as it indexes the two cache rows.
template <int kType, class Rec>
int OneColourHq(Rec *rec, uint32_t r, uint32_t g, uint32_t b, uint32_t *k, uint32_t *y, uint32_t *m,
                uint32_t *c, int keepGray, int object) {
    const Cmyk v =
        ConvertOneHq(rec->lutparamHQ[object].lpdt_ColorCache[keepGray], static_cast<uint8_t>(r),
                     static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                     ConverterHq<kType>(*rec, keepGray, object));
    *c = v[0];
    *m = v[1];
    *y = v[2];
    *k = v[3];
    return 1;
}

// Type 10 has its own line loop in Type10Line, but on the same cache row as its single-colour
// kernel. The callback stores pixel i at dst + 4 * i, reversed into K, Y, M, C as RunLineHq does.
ZV_CTLUT_VECTOR_CLONES void Type10LineHq(COLCACHE_T2 *row, const void *nodes,
                                         const Type10Tables &tables, const uint8_t *src,
                                         uint16_t *dst, int count, int order) {
    Type10Line(row, nodes, tables, src, count, order, [dst](int i, const Type10Values &v) {
        uint16_t *out = dst + 4 * i;
        out[0] = v[3];
        out[1] = v[2];
        out[2] = v[1];
        out[3] = v[0];
    });
}

// Runs a line through a high-quality cache row, converting misses with `convert(r, g, b)`.
template <class Convert>
void RunLineHq(lpcolcache_t2 cache, const uint8_t *src, uint16_t *dst, int count, int order,
               const Convert &convert) {
    // Order 0 is R, G, B in three bytes; order 1 is B, G, R plus a fourth byte that is stepped
    // over; other values are B, G, R in three. Green sits at index 1 in all of them.
    const int step = order == 1 ? 4 : 3;
    const int ri = order == 0 ? 0 : 2;
    const int bi = 2 - ri;
    // A pixel equal to the one before it takes that pixel's values, which the cache now holds.
    uint32_t previous = 0xFFFFFFFF;
    // The start value above has a non-zero top byte, which no 24-bit pixel can match, so the first
    // pixel is always converted and these zeros are not written out.
    Cmyk v{};
    for (int i = 0; i < count; ++i, src += step, dst += 4) {
        const uint32_t rgb = src[ri] | uint32_t{src[1]} << 8 | uint32_t{src[bi]} << 16;
        if (rgb != previous) {
            v = ConvertOneHq(cache, src[ri], src[1], src[bi], convert);
            previous = rgb;
        }
        dst[0] = static_cast<uint16_t>(v[3]);
        dst[1] = static_cast<uint16_t>(v[2]);
        dst[2] = static_cast<uint16_t>(v[1]);
        dst[3] = static_cast<uint16_t>(v[0]);
    }
}

template <int kType, class Rec>
void OneLineHq(Rec *rec, const uint8_t *src, uint16_t *dst, int count, int order, int keepGray,
               int object) {
    if constexpr (kType == 10) {
        const LUTPARAMHQ &lut = rec->lutparamHQ[object];
        Type10LineHq(lut.lpdt_ColorCache[keepGray], keepGray == 1 ? lut.lpLut2 : lut.lpLut1,
                     Type10TablesOf(*rec, object), src, dst, count, order);
        return;
    }
    const lpcolcache_t2 cache = rec->lutparamHQ[object].lpdt_ColorCache[keepGray];
    if constexpr (kType == 9) {
        const UserRows u = UserRowsOf(rec->userCalibInfo, object);
        // Longer lines with a working calibration use tables prepared for the whole line in place
        // of the per-colour conversion. Both ways fill the same cache, which short lines and
        // single colours read too, so they must give equal values for a colour.
        if (count >= kType9TableLine && Type9Calibrates(u.rows, u.inBits, u.outBits)) {
            const Type9LineTables<uint16_t> tables(u.rows, u.inBits, u.outBits);
            RunLineHq(cache, src, dst, count, order, tables);
            return;
        }
    }
    RunLineHq(cache, src, dst, count, order, ConverterHq<kType>(*rec, keepGray, object));
}

}  // namespace
}  // namespace zv::ctlut

using namespace zv::ctlut;

// Gives a type its two exported kernels, with the signatures that Kernels in ctobj.cc stores as
// pointers. A changed parameter must be changed there too.
#define ZV_CTLUT_HQ_DEFINE(NAME, N, REC)                                                        \
    int ct1C_LUT_##NAME(REC *rec, uint32_t r, uint32_t g, uint32_t b, uint32_t *k, uint32_t *y, \
                        uint32_t *m, uint32_t *c, int keepGray, int object) {                   \
        return OneColourHq<N>(rec, r, g, b, k, y, m, c, keepGray, object);                      \
    }                                                                                           \
    void ct1R_LUT_##NAME(REC *rec, uint8_t *src, uint16_t *dst, int count, int order,           \
                         int keepGray, int object) {                                            \
        OneLineHq<N>(rec, src, dst, count, order, keepGray, object);                            \
    }

// Types 9 and 10 exist for CTPARAMEX2 alone; the _2 names mark that record where both versions
// have the type.
ZV_CTLUT_HQ_DEFINE(Type6HQ, 6, CTPARAMEX)
ZV_CTLUT_HQ_DEFINE(Type7HQ, 7, CTPARAMEX)
ZV_CTLUT_HQ_DEFINE(Type8HQ, 8, CTPARAMEX)
ZV_CTLUT_HQ_DEFINE(Type6HQ_2, 6, CTPARAMEX2)
ZV_CTLUT_HQ_DEFINE(Type7HQ_2, 7, CTPARAMEX2)
ZV_CTLUT_HQ_DEFINE(Type8HQ_2, 8, CTPARAMEX2)
ZV_CTLUT_HQ_DEFINE(Type9HQ, 9, CTPARAMEX2)
ZV_CTLUT_HQ_DEFINE(Type10HQ, 10, CTPARAMEX2)

namespace {

// Works from bare tables with no record and no cache. Tables and outputs both run Y, M, C, K, so
// FromYmck is not needed, and each channel has its own gamma row. Output and gamma pointers are
// all dereferenced and must not be null.
template <int kType>
void Lut67Hq(void *lut, uint8_t r, uint8_t g, uint8_t b, uint32_t *y, uint32_t *m, uint32_t *c,
             uint32_t *k, uint16_t *calibY, uint16_t *calibM, uint16_t *calibC, uint16_t *calibK,
             uint32_t status, uint16_t *addY, uint16_t *addM, uint16_t *addC, uint16_t *gammaY,
             uint16_t *gammaM, uint16_t *gammaC, uint16_t *gammaK, TONERCLIPINFO clip) {
    const auto v = CalibrateDmax(Interpolate<kType>(lut, r, g, b), status,
                                 {{calibY, calibM, calibC, calibK}, {addY, addM, addC}, clip});
    *y = gammaY[Bound(v[0])];
    *m = gammaM[Bound(v[1])];
    *c = gammaC[Bound(v[2])];
    *k = gammaK[Bound(v[3])];
}

}  // namespace

extern "C" {

#define ZV_CTLUT_HQ67_DEFINE(N)                                                                   \
    void ct_LUT##N##HQ(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY,          \
                       uint32_t *lpdwM, uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY,     \
                       uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,                \
                       uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,      \
                       uint16_t *lpAddDmaxC, uint16_t *lpDitherGammaY, uint16_t *lpDitherGammaM,  \
                       uint16_t *lpDitherGammaC, uint16_t *lpDitherGammaK,                        \
                       TONERCLIPINFO TonerClipInfo) {                                             \
        Lut67Hq<N>(lpLut, r8, g8, b8, lpdwY, lpdwM, lpdwC, lpdwK, lpCalibY, lpCalibM, lpCalibC,   \
                   lpCalibK, dwAddDmaxStatus, lpAddDmaxY, lpAddDmaxM, lpAddDmaxC, lpDitherGammaY, \
                   lpDitherGammaM, lpDitherGammaC, lpDitherGammaK, TonerClipInfo);                \
    }
ZV_CTLUT_HQ67_DEFINE(6)
ZV_CTLUT_HQ67_DEFINE(7)

void ct_LUT8HQ(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY, uint32_t *lpdwM,
               uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY, uint16_t *lpCalibM,
               uint16_t *lpCalibC, uint16_t *lpCalibK) {
    const Sums j = Interpolate<8>(lpLut, r8, g8, b8);
    *lpdwY = lpCalibY[j.y];
    *lpdwM = lpCalibM[j.m];
    *lpdwC = lpCalibC[j.c];
    *lpdwK = lpCalibK[j.k];
}

void ct_LUT9HQ(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM,
               uint32_t *lpdwY, uint32_t *lpdwK, uint16_t *lpCalibC, uint16_t *lpCalibM,
               uint16_t *lpCalibY, uint16_t *lpCalibK, uint32_t calibInBit, uint32_t calibOutBit) {
    // Rows go in C, M, Y, K order here, unlike the Y, M, C, K arguments of ct_LUT8HQ, and the
    // results come back in the order of the rows.
    const uint16_t *const rows[4] = {lpCalibC, lpCalibM, lpCalibY, lpCalibK};
    const auto v = Type9(r8, g8, b8, rows, calibInBit, calibOutBit, 16);
    *lpdwC = v[0];
    *lpdwM = v[1];
    *lpdwY = v[2];
    *lpdwK = v[3];
}

void ct_LUT10HQ(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM,
                uint32_t *lpdwY, uint32_t *lpdwK, void *lpLut, uint16_t *lpCbcC, uint16_t *lpCbcM,
                uint16_t *lpCbcY, uint16_t *lpCbcK, uint16_t *lpDhalfC, uint16_t *lpDhalfM,
                uint16_t *lpDhalfY, uint16_t *lpDhalfK, uint16_t *lpCorvitC, uint16_t *lpCorvitM,
                uint16_t *lpCorvitY, uint16_t *lpCorvitK, uint16_t *lpDefaultC,
                uint16_t *lpDefaultM, uint16_t *lpDefaultY, uint16_t *lpDefaultK,
                uint32_t dwTORLimit, uint32_t **lpdwPreLut, uint32_t **lpdwPostLut) {
    // Packs the loose pointers in the order of the struct's fields. Both pointer arrays are read
    // here for four rows each, so neither may be null or shorter.
    const Type10Tables t{{lpCbcC, lpCbcM, lpCbcY, lpCbcK},
                         {lpDhalfC, lpDhalfM, lpDhalfY, lpDhalfK},
                         {lpCorvitC, lpCorvitM, lpCorvitY, lpCorvitK},
                         {lpDefaultC, lpDefaultM, lpDefaultY, lpDefaultK},
                         dwTORLimit,
                         {lpdwPreLut[0], lpdwPreLut[1], lpdwPreLut[2], lpdwPreLut[3]},
                         {lpdwPostLut[0], lpdwPostLut[1], lpdwPostLut[2], lpdwPostLut[3]}};
    const auto v = Type10Chain(Interpolate<7>(lpLut, r8, g8, b8), t);
    *lpdwC = v[0];
    *lpdwM = v[1];
    *lpdwY = v[2];
    *lpdwK = v[3];
}

}  // extern "C"
