// Tetrahedral look-up kernels of colour-table types 1 to 5. One grid lookup, one interpolation
// and one colour cache serve the five types; a small traits type per family supplies the node
// format, the grid and the step from the weighted sum to the output.
#include "colour/CMLIB32/ctlut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Index tables stand in for the divisions of the grid lookup, which would otherwise run on
// every pixel that misses the cache.
constexpr auto MakeTable(auto count, auto rule) {
    std::array<uint8_t, decltype(count)::value> table{};
    for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(rule(i));
    return table;
}
template <unsigned N>
using Count = std::integral_constant<std::size_t, N>;

constexpr auto dt_Lut17Up4TBL = MakeTable(Count<256>{}, [](unsigned i) { return i / 17; });
constexpr auto dt_Lut17Low5TBL = MakeTable(Count<256>{}, [](unsigned i) { return i % 17; });
constexpr auto dt_Lut17add1TBL =
    MakeTable(Count<16>{}, [](unsigned i) { return i + 1 < 15 ? i + 1 : 15; });
constexpr auto dt_Lut32TBL = MakeTable(Count<256>{}, [](unsigned i) { return i * 248 / 255; });
constexpr auto dt_Lut8Up5TBL = MakeTable(Count<249>{}, [](unsigned i) { return i / 8; });
constexpr auto dt_Lut8Low3TBL = MakeTable(Count<249>{}, [](unsigned i) { return i % 8; });
constexpr auto dt_Lut8add1TBL =
    MakeTable(Count<32>{}, [](unsigned i) { return i + 1 < 31 ? i + 1 : 31; });

constexpr uint32_t kLastIndex = CT_TABLE_ENTRIES - 1;

struct Axis {
    uint32_t lower;  // node offset of the lower node
    uint32_t upper;  // node offset of the upper node
    uint32_t fraction;
};

template <bool kGrid32>
Axis LookUp(uint8_t v, uint32_t stride) {
    if constexpr (kGrid32) {
        const uint8_t w = dt_Lut32TBL[v];
        const uint8_t n = dt_Lut8Up5TBL[w];
        return {n * stride, dt_Lut8add1TBL[n] * stride, dt_Lut8Low3TBL[w]};
    } else {
        const uint8_t n = dt_Lut17Up4TBL[v];
        return {n * stride, dt_Lut17add1TBL[n] * stride, dt_Lut17Low5TBL[v]};
    }
}

// Four nodes and weights of one colour's tetrahedron.
struct Tetra {
    uint32_t node[4];
    uint32_t weight[4];
};

// Axis orders (largest fraction first) of the six tetrahedra, indexed by fx >= fy, fy >= fz and
// fz >= fx; ties take the greater-or-equal side of each test. Choosing by table keeps random
// colours free of mispredicted branches.
struct Order {
    uint8_t first, second, third;
};
constexpr Order kOrders[8] = {
    {2, 1, 0}, {2, 1, 0},  // fx < fy, fy < fz
    {1, 0, 2}, {1, 2, 0},  // fx < fy, fy >= fz: fz < fx, fz >= fx
    {0, 2, 1}, {2, 0, 1},  // fx >= fy, fy < fz: fz < fx, fz >= fx
    {0, 1, 2}, {0, 1, 2},  // fx >= fy, fy >= fz
};

template <bool kGrid32>
Tetra Interpolation(uint8_t r, uint8_t g, uint8_t b) {
    constexpr uint32_t kSide = kGrid32 ? 32 : 16;
    constexpr uint32_t kN = kGrid32 ? 8 : 17;
    const Axis x = LookUp<kGrid32>(r, 1);
    const Axis y = LookUp<kGrid32>(g, kSide);
    const Axis z = LookUp<kGrid32>(b, kSide * kSide);
    const uint32_t f[3] = {x.fraction, y.fraction, z.fraction};
    const uint32_t step[3] = {x.upper - x.lower, y.upper - y.lower, z.upper - z.lower};
    const Order o = kOrders[(f[0] >= f[1]) << 2 | (f[1] >= f[2]) << 1 | (f[2] >= f[0])];
    const uint32_t p000 = x.lower + y.lower + z.lower;
    const uint32_t p1 = p000 + step[o.first];
    const uint32_t p2 = p1 + step[o.second];
    return {{p000, p1, p2, p2 + step[o.third]},
            {kN - f[o.first], f[o.first] - f[o.second], f[o.second] - f[o.third], f[o.third]}};
}

// Weighted sums S of the four channels in the order C, M, Y, K.
struct Sums {
    uint32_t c, m, y, k;
};

// Sums over nodes of four values, with the position of C, M, Y and K within a node.
template <class Value, int kC, int kM, int kY, int kK>
Sums Sum(const void *lut, const Tetra &t) {
    const auto *nodes = static_cast<const Value *>(lut);
    Sums s{};
    for (int i = 0; i < 4; ++i) {
        const Value *node = nodes + 4 * t.node[i];
        s.c += t.weight[i] * node[kC];
        s.m += t.weight[i] * node[kM];
        s.y += t.weight[i] * node[kY];
        s.k += t.weight[i] * node[kK];
    }
    return s;
}
constexpr auto Sum8 = Sum<uint8_t, 0, 1, 2, 3>;
constexpr auto Sum16 = Sum<uint16_t, 2, 3, 0, 1>;  // 16-bit nodes hold Y, K, C, M

constexpr uint32_t Pack(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    return c | m << 8 | y << 16 | k << 24;
}

// Node values above 0xFF00 would index past the calibration row; they are held at its end.
constexpr uint32_t Bound(uint32_t index, uint32_t last = kLastIndex) {
    return index < last ? index : last;
}

// The interpolated channel results of a type: output values (types 1, 2) or calibration
// indexes (types 3 to 5).
template <int kType>
Sums Interpolate(const void *lut, uint8_t r, uint8_t g, uint8_t b) {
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
        // 3855 / 4096 stands for 16 / 17, with rounding; type 8 keeps a quarter of the scale.
        constexpr uint32_t kScale = kType == 8 ? 16384 : 4096;
        const Sums s = Sum8(lut, Interpolation<false>(r, g, b));
        const auto round = [](uint32_t v) { return (v * 3855 + 2048) / kScale; };
        return {round(s.c), round(s.m), round(s.y), round(s.k)};
    }
}

// Additional-Dmax ratio by total ink, entry i = floor(101 i / 6129).
constexpr auto MakeAddRatioTbl() {
    std::array<uint16_t, 6129> table{};
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(101 * i / 6129);
    return table;
}
constexpr auto AddRatioTbl = MakeAddRatioTbl();

enum AddDmaxStatus : uint32_t { kNoAddDmax = 1, kAddDmaxDense = 2 };

// The tables after the interpolation of types 6 and 7, rows in the order Y, M, C, K.
struct DmaxTables {
    const uint16_t *calib[4];
    const uint16_t *addDmax[3];  // no K row
    const uint8_t *gamma[4];
    TONERCLIPINFO clip;
};

uint32_t FinishDmax(const Sums &in, uint32_t status, const DmaxTables &t) {
    uint32_t i[4] = {
        std::min<uint32_t>(in.y, t.clip.wTonerClipY), std::min<uint32_t>(in.m, t.clip.wTonerClipM),
        std::min<uint32_t>(in.c, t.clip.wTonerClipC), std::min<uint32_t>(in.k, t.clip.wTonerClipK)};
    const uint32_t total = i[0] + i[1] + i[2] + i[3];
    bool add = status != kNoAddDmax;
    if (status == kAddDmaxDense) add = total <= 6127 && (i[0] > 3072 || i[1] > 3072 || i[2] > 3072);
    uint32_t v[4];
    for (int x = 0; x < 4; ++x) v[x] = t.calib[x][Bound(i[x])];
    if (add) {
        // Totals past the ratio table (reachable only with a status other than 1 or 2) read
        // its last entry.
        const uint32_t ratio =
            total <= 4080 ? 256 : AddRatioTbl[Bound(total - 3536, AddRatioTbl.size() - 1)] >> 4;
        for (int x = 0; x < 3; ++x) {
            if (i[x] >= 3072) v[x] = (v[x] + ratio * t.addDmax[x][i[x] - 3072] / 256) & 0xFFFF;
        }
    }
    // A calibrated value past the end of the dither-gamma row reads its last entry.
    return Pack(t.gamma[2][Bound(v[2])], t.gamma[1][Bound(v[1])], t.gamma[0][Bound(v[0])],
                t.gamma[3][Bound(v[3])]);
}

Sums Quarter(const Sums &j, uint16_t *const calib[4]) {
    return {calib[2][j.c] / 4u, calib[1][j.m] / 4u, calib[0][j.y] / 4u, calib[3][j.k] / 4u};
}

uint32_t Calibrate(const Sums &v, const uint8_t *y, const uint8_t *m, const uint8_t *c,
                   const uint8_t *k) {
    return Pack(c[v.c], m[v.m], y[v.y], k[v.k]);
}

// Fixed codes of the eight pure colours, K Y M C from the high byte, indexed by which of R, G and
// B are full. The two kinds differ only in the second toner of the two-toner colours.
constexpr uint32_t dwCADKYMC[8] = {0xFF000000, 0x00CCFF00, 0x00CC00FF, 0x00FF0000,
                                   0x0000CCFF, 0x0000FF00, 0x000000FF, 0x00000000};
constexpr uint32_t dwCADKYMC_Type2[8] = {0xFF000000, 0x00B3FF00, 0x00B300FF, 0x00FF0000,
                                         0x0000B3FF, 0x0000FF00, 0x000000FF, 0x00000000};

uint32_t FixedCode(const uint32_t (&codes)[8], uint8_t r, uint8_t g, uint8_t b, const uint8_t *y,
                   const uint8_t *m, const uint8_t *c, const uint8_t *k) {
    const uint32_t code = codes[(r & 1) | (g & 2) | (b & 4)];
    return Calibrate({16 * (code & 0xFF), 16 * ((code >> 8) & 0xFF), 16 * ((code >> 16) & 0xFF),
                      16 * (code >> 24)},
                     y, m, c, k);
}

constexpr const uint32_t (&Codes(int cad))[8] {
    return cad == 2 ? dwCADKYMC_Type2 : dwCADKYMC;
}

// kCad 0 is the plain conversion; 1 and 2 print the pure colours with the fixed codes of that kind.
template <int kType, int kCad = 0, class Rec>
uint32_t ConvertMiss(Rec &rec, uint32_t rgb, int keepGray, int object) {
    const LUTPARAM &lut = rec.lutparam[object];
    const uint8_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    if constexpr (kCad != 0) {
        if (IsCADRGB(r, g, b)) {
            const auto &cal = rec.dt_CalOutputTABLE2[object];
            return FixedCode(Codes(kCad), r, g, b, cal[0], cal[1], cal[2], cal[3]);
        }
    }
    if constexpr (kType == 1 || kType == 2) {
        Sums v;
        if (kType == 1 && keepGray == 1 && r == g && g == b) {
            v = {0, 0, 0, static_cast<const uint8_t *>(lut.lpLut2)[255 - r]};
        } else {
            const void *nodes = (kType == 2 && keepGray == 1) ? lut.lpLut2 : lut.lpLut1;
            v = Interpolate<kType>(nodes, r, g, b);
        }
        const auto &cal = rec.dt_CalOutputTABLE;
        return Calibrate(v, cal[0], cal[1], cal[2], cal[3]);
    } else if constexpr (kType == 8) {
        const Sums v = Quarter(Interpolate<8>(keepGray == 1 ? lut.lpLut2 : lut.lpLut1, r, g, b),
                               rec.lpdt_CalOutputTABLE3[object]);
        return Pack(v.c & 0xFF, v.m & 0xFF, v.y & 0xFF, v.k & 0xFF);
    } else if constexpr (kType >= 6) {
        uint32_t status = kNoAddDmax;
        if (rec.lpwAddDmaxTable[0][0] != nullptr &&
            (keepGray == 1 || (object == 0 && (rec.ucp.mode & 0x40) != 0)))
            status = kAddDmaxDense;
        const auto *gamma = static_cast<const uint8_t *>(rec.lpDitherGamma[object]);
        uint16_t *const *calib = rec.lpdt_CalOutputTABLE3[object];
        uint16_t *const *addDmax = rec.lpwAddDmaxTable[object];
        const DmaxTables tables{{calib[0], calib[1], calib[2], calib[3]},
                                {addDmax[0], addDmax[1], addDmax[2]},
                                {gamma, gamma + CT_TABLE_ENTRIES, gamma + 2 * CT_TABLE_ENTRIES,
                                 gamma + 3 * CT_TABLE_ENTRIES},
                                rec.TonerClipInfo};
        return FinishDmax(Interpolate<kType>(keepGray == 1 ? lut.lpLut2 : lut.lpLut1, r, g, b),
                          status, tables);
    } else {
        const Sums v = Interpolate<kType>(keepGray == 1 ? lut.lpLut2 : lut.lpLut1, r, g, b);
        const auto &cal = rec.dt_CalOutputTABLE2[object];
        return Calibrate(v, cal[0], cal[1], cal[2], cal[3]);
    }
}

template <int kType, int kCad = 0, class Rec>
uint32_t ConvertOne(Rec &rec, uint32_t rgb, int keepGray, int object) {
    // Type 8 tags by the colour alone, so the unused high byte never causes a miss.
    if constexpr (kType == 8) rgb &= 0xFFFFFF;
    const uint32_t slot = 2 * ((rgb >> 16) & 0xFF) + (rgb & 0xFF) + ((rgb >> 9) & 0x7F);
    colcache_t &entry = rec.lutparam[object].dt_ColorCache[keepGray][slot];
    if (entry.dwcolor == rgb) return Pack(entry.c, entry.m, entry.y, entry.k);
    const uint32_t cmyk = ConvertMiss<kType, kCad>(rec, rgb, keepGray, object);
    entry.dwcolor = rgb;
    entry.c = cmyk & 0xFF;
    entry.m = (cmyk >> 8) & 0xFF;
    entry.y = (cmyk >> 16) & 0xFF;
    entry.k = cmyk >> 24;
    return cmyk;
}

template <int kType, int kCad = 0, class Rec>
void ConvertLine(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                 int object) {
    const int step = order == 1 ? 4 : 3;
    const int ri = order == 0 ? 0 : 2;
    const int bi = 2 - ri;
    // A pixel equal to the one before it would hit the entry that pixel just left in the cache;
    // reusing its result skips the lookup in runs of one colour. No colour has bits above 23, so
    // the first pixel never matches.
    uint32_t previous = 0xFFFFFFFF;
    uint32_t cmyk = 0;
    for (int i = 0; i < count; ++i, src += step, dst += 4) {
        const uint32_t rgb = src[ri] | uint32_t{src[1]} << 8 | uint32_t{src[bi]} << 16;
        if (rgb != previous) {
            cmyk = ConvertOne<kType, kCad>(rec, rgb, keepGray, object);
            previous = rgb;
        }
        dst[0] = cmyk >> 24;
        dst[1] = (cmyk >> 16) & 0xFF;
        dst[2] = (cmyk >> 8) & 0xFF;
        dst[3] = cmyk & 0xFF;
    }
}

template <int kType, int kCad>
uint32_t CadPrimitive(void *lut, uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *m,
                      uint8_t *c, uint8_t *k) {
    if (IsCADRGB(r, g, b)) return FixedCode(Codes(kCad), r, g, b, y, m, c, k);
    return Calibrate(Interpolate<kType>(lut, r, g, b), y, m, c, k);
}

}  // namespace

#define ZV_CTLUT_DEFINE_CAD(N, CAD, SUFFIX)                                                        \
    uint32_t ct1C_LUT_Type##N##SUFFIX(CTPARAMEX *rec, uint32_t rgb, int keepGray, int object) {    \
        return ConvertOne<N, CAD>(*rec, rgb, keepGray, object);                                    \
    }                                                                                              \
    void ct1R_LUT_Type##N##SUFFIX(CTPARAMEX *rec, uint8_t *src, uint8_t *dst, int count,           \
                                  int order, int keepGray, int object) {                           \
        ConvertLine<N, CAD>(*rec, src, dst, count, order, keepGray, object);                       \
    }                                                                                              \
    uint32_t ct1C_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *rec, uint32_t rgb, int keepGray,             \
                                          int object) {                                            \
        return ConvertOne<N, CAD>(*rec, rgb, keepGray, object);                                    \
    }                                                                                              \
    void ct1R_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count,      \
                                      int order, int keepGray, int object) {                       \
        ConvertLine<N, CAD>(*rec, src, dst, count, order, keepGray, object);                       \
    }                                                                                              \
    uint32_t ct_LUT##N##SUFFIX(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, \
                               uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {          \
        return CadPrimitive<N, CAD>(lpLut, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);    \
    }

#define ZV_CTLUT_DEFINE(N)                                                                       \
    uint32_t ct1C_LUT_Type##N(CTPARAMEX *rec, uint32_t rgb, int keepGray, int object) {          \
        return ConvertOne<N>(*rec, rgb, keepGray, object);                                       \
    }                                                                                            \
    void ct1R_LUT_Type##N(CTPARAMEX *rec, uint8_t *src, uint8_t *dst, int count, int order,      \
                          int keepGray, int object) {                                            \
        ConvertLine<N>(*rec, src, dst, count, order, keepGray, object);                          \
    }                                                                                            \
    uint32_t ct1C_LUT_Type##N##_2(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {     \
        return ConvertOne<N>(*rec, rgb, keepGray, object);                                       \
    }                                                                                            \
    void ct1R_LUT_Type##N##_2(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order, \
                              int keepGray, int object) {                                        \
        ConvertLine<N>(*rec, src, dst, count, order, keepGray, object);                          \
    }

extern "C" {

int IsCADRGB(uint8_t r8, uint8_t g8, uint8_t b8) {
    const auto pure = [](uint8_t v) { return v == 0 || v == 255; };
    return pure(r8) && pure(g8) && pure(b8) ? 1 : 0;
}

uint32_t ct_CAD(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return FixedCode(dwCADKYMC, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_CAD_Type2(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                      uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return FixedCode(dwCADKYMC_Type2, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

ZV_CTLUT_DEFINE_CAD(3, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(4, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(5, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(3, 2, _CAD_Type2)
ZV_CTLUT_DEFINE_CAD(4, 2, _CAD_Type2)
ZV_CTLUT_DEFINE_CAD(5, 2, _CAD_Type2)

ZV_CTLUT_DEFINE(1)
ZV_CTLUT_DEFINE(2)
ZV_CTLUT_DEFINE(3)
ZV_CTLUT_DEFINE(4)
ZV_CTLUT_DEFINE(5)
ZV_CTLUT_DEFINE(6)
ZV_CTLUT_DEFINE(7)
ZV_CTLUT_DEFINE(8)

void ct_LUT(void *lpLut, RGB8COLOR *lprgb, CMYK8COLOR *lpcmyk) {
    const Sums v = Interpolate<1>(lpLut, lprgb->r, lprgb->g, lprgb->b);
    *lpcmyk = {static_cast<uint8_t>(v.c), static_cast<uint8_t>(v.m), static_cast<uint8_t>(v.y),
               static_cast<uint8_t>(v.k)};
}

uint32_t ct_LUT2(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8) {
    const Sums v = Interpolate<2>(lpLut, r8, g8, b8);
    return Pack(v.c, v.m, v.y, v.k);
}

uint32_t ct_LUT3(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<3>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_LUT4(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<4>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_LUT5(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<5>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_LUT6(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    return FinishDmax(Interpolate<6>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC, lpDitherGammaK},
                       TonerClipInfo});
}

uint32_t ct_LUT7(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    return FinishDmax(Interpolate<7>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC, lpDitherGammaK},
                       TonerClipInfo});
}

void ct_LUT8(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY, uint32_t *lpdwM,
             uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY, uint16_t *lpCalibM,
             uint16_t *lpCalibC, uint16_t *lpCalibK) {
    uint16_t *const calib[4] = {lpCalibY, lpCalibM, lpCalibC, lpCalibK};
    const Sums v = Quarter(Interpolate<8>(lpLut, r8, g8, b8), calib);
    *lpdwY = v.y;
    *lpdwM = v.m;
    *lpdwC = v.c;
    *lpdwK = v.k;
}

}  // extern "C"
