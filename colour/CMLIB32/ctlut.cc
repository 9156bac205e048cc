// Tetrahedral look-up kernels of colour-table types 1 to 5. One grid lookup, one interpolation
// and one colour cache serve the five types; a small traits type per family supplies the node
// format, the grid and the step from the weighted sum to the output.
#include "colour/CMLIB32/ctlut.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "colour/CMLIB32/ctlut_core.h"

namespace {

using namespace zv::ctlut;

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
        const auto *gamma = static_cast<const uint8_t *>(rec.lpDitherGamma[object]);
        uint16_t *const *calib = rec.lpdt_CalOutputTABLE3[object];
        uint16_t *const *addDmax = rec.lpwAddDmaxTable[object];
        const DmaxTables tables{{calib[0], calib[1], calib[2], calib[3]},
                                {addDmax[0], addDmax[1], addDmax[2]},
                                rec.TonerClipInfo};
        const uint8_t *const rows[4] = {gamma, gamma + CT_TABLE_ENTRIES,
                                        gamma + 2 * CT_TABLE_ENTRIES, gamma + 3 * CT_TABLE_ENTRIES};
        return FinishDmax(Interpolate<kType>(keepGray == 1 ? lut.lpLut2 : lut.lpLut1, r, g, b),
                          AddDmaxStatusOf(rec, keepGray, object), tables, rows);
    } else {
        const Sums v = Interpolate<kType>(keepGray == 1 ? lut.lpLut2 : lut.lpLut1, r, g, b);
        const auto &cal = rec.dt_CalOutputTABLE2[object];
        return Calibrate(v, cal[0], cal[1], cal[2], cal[3]);
    }
}

// Looks the colour up in a cache row; on a miss `miss()` converts it and the slot takes it.
template <class Miss>
uint32_t Cached(colcache_t *row, uint32_t rgb, Miss &&miss) {
    colcache_t &entry = row[CacheSlot(rgb)];
    if (entry.dwcolor == rgb) return Pack(entry.c, entry.m, entry.y, entry.k);
    const uint32_t cmyk = miss();
    entry = {rgb, static_cast<uint8_t>(cmyk), static_cast<uint8_t>(cmyk >> 8),
             static_cast<uint8_t>(cmyk >> 16), static_cast<uint8_t>(cmyk >> 24)};
    return cmyk;
}

// The conversion of a cache miss for one record, kind and keep-gray row. Types 9 and 10 find
// their tables once here rather than on every miss.
template <int kType, int kCad, class Rec>
auto MissOf(Rec &rec, int keepGray, int object) {
    if constexpr (kType == 9) {
        return [u = UserRowsOf(rec.userCalibInfo, object)](uint32_t rgb) {
            const auto v = Type9(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, u.rows,
                                 u.inBits, u.outBits, 8);
            return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
        };
    } else if constexpr (kType == 10) {
        const LUTPARAM &lut = rec.lutparam[object];
        return [nodes = keepGray == 1 ? lut.lpLut2 : lut.lpLut1,
                t = Type10TablesOf(rec, object)](uint32_t rgb) {
            const auto v = Type10Chain(
                Interpolate<7>(nodes, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), t);
            return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
        };
    } else {
        return [&rec, keepGray, object](uint32_t rgb) {
            return ConvertMiss<kType, kCad>(rec, rgb, keepGray, object);
        };
    }
}

template <int kType, int kCad = 0, class Rec>
uint32_t ConvertOne(Rec &rec, uint32_t rgb, int keepGray, int object) {
    // Type 8 tags by the colour alone, so the unused high byte never causes a miss.
    if constexpr (kType == 8) rgb &= 0xFFFFFF;
    const auto miss = MissOf<kType, kCad>(rec, keepGray, object);
    return Cached(rec.lutparam[object].dt_ColorCache[keepGray], rgb, [&] { return miss(rgb); });
}

// Runs a line through a cache row, converting misses with `miss(rgb)`.
template <class Miss>
void RunLine(colcache_t *row, const uint8_t *src, uint8_t *dst, int count, int order,
             const Miss &miss) {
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
            cmyk = Cached(row, rgb, [&] { return miss(rgb); });
            previous = rgb;
        }
        // Memory order K, Y, M, C: the packed value's bytes reversed.
        const uint8_t out[4] = {static_cast<uint8_t>(cmyk >> 24), static_cast<uint8_t>(cmyk >> 16),
                                static_cast<uint8_t>(cmyk >> 8), static_cast<uint8_t>(cmyk)};
        std::memcpy(dst, out, 4);
    }
}

// Lines at least this long convert type 9 through byte tables of each channel made for the line.
constexpr int kType9TableLine = 512;

template <class Rec>
void ConvertLine10(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                   int object) {
    LUTPARAM &lut = rec.lutparam[object];
    Type10Line(lut.dt_ColorCache[keepGray], keepGray == 1 ? lut.lpLut2 : lut.lpLut1,
               Type10TablesOf(rec, object), src, count, order,
               [dst](int i, const std::array<uint32_t, 4> &v) {
                   const uint8_t out[4] = {static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[2]),
                                           static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[0])};
                   std::memcpy(dst + 4 * i, out, 4);
               });
}

template <int kType, int kCad = 0, class Rec>
void ConvertLine(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                 int object) {
    if constexpr (kType == 10) {
        ConvertLine10(rec, src, dst, count, order, keepGray, object);
        return;
    }
    colcache_t *row = rec.lutparam[object].dt_ColorCache[keepGray];
    if constexpr (kType == 9) {
        // Each channel's result depends on its own 8-bit value only.
        const UserRows u = UserRowsOf(rec.userCalibInfo, object);
        if (count >= kType9TableLine && Type9Calibrates(u.rows, u.inBits, u.outBits)) {
            std::array<std::array<uint8_t, 256>, 4> table;
            for (int x = 0; x < 4; ++x)
                for (uint32_t v = 0; v < 256; ++v)
                    table[x][v] =
                        static_cast<uint8_t>(Type9Channel(v, u.rows[x], u.inBits, u.outBits, 8));
            RunLine(row, src, dst, count, order, [&table](uint32_t rgb) {
                const uint32_t c0 = 255u - (rgb & 0xFF), m0 = 255u - ((rgb >> 8) & 0xFF),
                               y0 = 255u - (rgb >> 16);
                const uint32_t k = std::min({c0, m0, y0});
                return Pack(table[0][c0 - k], table[1][m0 - k], table[2][y0 - k], table[3][k]);
            });
            return;
        }
    }
    RunLine(row, src, dst, count, order, MissOf<kType, kCad>(rec, keepGray, object));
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

uint32_t ct1C_LUT_Type9(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {
    return ConvertOne<9>(*rec, rgb, keepGray, object);
}
void ct1R_LUT_Type9(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                    int object) {
    ConvertLine<9>(*rec, src, dst, count, order, keepGray, object);
}
uint32_t ct1C_LUT_Type10(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {
    return ConvertOne<10>(*rec, rgb, keepGray, object);
}
void ct1R_LUT_Type10(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order,
                     int keepGray, int object) {
    ConvertLine<10>(*rec, src, dst, count, order, keepGray, object);
}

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
    const uint8_t *const gamma[4] = {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC,
                                     lpDitherGammaK};
    return FinishDmax(Interpolate<6>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       TonerClipInfo},
                      gamma);
}

uint32_t ct_LUT7(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    const uint8_t *const gamma[4] = {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC,
                                     lpDitherGammaK};
    return FinishDmax(Interpolate<7>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       TonerClipInfo},
                      gamma);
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

extern "C" {

void ct_LUT9(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM, uint32_t *lpdwY,
             uint32_t *lpdwK, uint16_t *lpCalibC, uint16_t *lpCalibM, uint16_t *lpCalibY,
             uint16_t *lpCalibK, uint32_t calibInBit, uint32_t calibOutBit) {
    const uint16_t *const rows[4] = {lpCalibC, lpCalibM, lpCalibY, lpCalibK};
    const auto v = Type9(r8, g8, b8, rows, calibInBit, calibOutBit, 8);
    *lpdwC = v[0];
    *lpdwM = v[1];
    *lpdwY = v[2];
    *lpdwK = v[3];
}

uint32_t ct_LUT10(uint8_t r8, uint8_t g8, uint8_t b8, void *lpLut, uint16_t *lpCbcC,
                  uint16_t *lpCbcM, uint16_t *lpCbcY, uint16_t *lpCbcK, uint16_t *lpDhalfC,
                  uint16_t *lpDhalfM, uint16_t *lpDhalfY, uint16_t *lpDhalfK, uint16_t *lpCorvitC,
                  uint16_t *lpCorvitM, uint16_t *lpCorvitY, uint16_t *lpCorvitK,
                  uint16_t *lpDefaultC, uint16_t *lpDefaultM, uint16_t *lpDefaultY,
                  uint16_t *lpDefaultK, uint32_t dwTORLimit, uint32_t **lpdwPreLut,
                  uint32_t **lpdwPostLut) {
    // The high-quality primitive runs the same chain and keeps the whole Default entries.
    uint32_t v[4];
    ct_LUT10HQ(r8, g8, b8, &v[0], &v[1], &v[2], &v[3], lpLut, lpCbcC, lpCbcM, lpCbcY, lpCbcK,
               lpDhalfC, lpDhalfM, lpDhalfY, lpDhalfK, lpCorvitC, lpCorvitM, lpCorvitY, lpCorvitK,
               lpDefaultC, lpDefaultM, lpDefaultY, lpDefaultK, dwTORLimit, lpdwPreLut, lpdwPostLut);
    return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
}

}  // extern "C"
