// Tetrahedral look-up kernels of colour-table types 1 to 5. One grid lookup, one interpolation
// and one colour cache serve the five types; a small traits type per family supplies the node
// format, the grid and the step from the weighted sum to the output.
#include "colour/CMLIB32/ctlut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>

namespace {

// The steps of a conversion are small and run for every pixel that misses the cache; as calls
// they would pass the tetrahedron and the sums through memory.
#define ZV_STEP [[gnu::always_inline]] inline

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

// One grid entry per axis value, so that each axis costs one load: the lower node's offset along
// the axis (bits 0-14), the offset from it to the upper node (bits 15-25) and the fraction (bits
// 26-30). Offsets count nodes; the three lower offsets add up without a carry (at most 32767).
constexpr uint32_t kOffsetBits = 15, kStepBits = 11;
constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1, kStepMask = (1u << kStepBits) - 1;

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
ZV_STEP uint32_t Larger(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return a - (d & (0u - (d >> 31)));
}
ZV_STEP uint32_t Smaller(uint32_t a, uint32_t b) {
    const uint32_t d = a - b;
    return b + (d & (0u - (d >> 31)));
}

// The tetrahedron walks the axes from the largest fraction to the smallest. Sorting the three
// (fraction, step) keys with min and max picks it without a branch, which random colours would
// mispredict. Axes with equal fractions may come in either order: the node between them then
// takes weight 0, so the sum is the one the case table gives.
template <bool kGrid32>
ZV_STEP Tetra Interpolation(uint8_t r, uint8_t g, uint8_t b) {
    using G = Grid<kGrid32>;
    const uint32_t x = G::x[r], y = G::y[g], z = G::z[b];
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

// Weighted sums S of the four channels in the order C, M, Y, K.
struct Sums {
    uint32_t c, m, y, k;
};

// An 8-bit node C, M, Y, K as the 16-bit lanes C, Y, M, K of one word: a weighted sum of four
// such words (at most 17 x 255 per lane) sums all four channels without a carry between lanes.
ZV_STEP uint64_t Lanes8(const uint8_t *node) {
    uint32_t v;
    std::memcpy(&v, node, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return (v & 0x00FF00FFu) | uint64_t{v & 0xFF00FF00u} << 24;
}

ZV_STEP Sums Sum8(const void *lut, const Tetra &t) {
    const auto *nodes = static_cast<const uint8_t *>(lut);
    uint64_t s = 0;
    for (int i = 0; i < 4; ++i) s += t.weight[i] * Lanes8(nodes + 4 * size_t{t.node[i]});
    return {uint32_t(s & 0xFFFF), uint32_t(s >> 32 & 0xFFFF), uint32_t(s >> 16 & 0xFFFF),
            uint32_t(s >> 48)};
}

// 16-bit nodes hold Y, K, C, M; as 32-bit lanes (Y, C) and (K, M) a weighted sum stays below
// 17 x 65535 per lane.
ZV_STEP Sums Sum16(const void *lut, const Tetra &t) {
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

constexpr uint32_t Pack(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    return c | m << 8 | y << 16 | k << 24;
}

// Node values above 0xFF00 would index past the calibration row; they are held at its end.
constexpr uint32_t Bound(uint32_t index, uint32_t last = kLastIndex) {
    return index < last ? index : last;
}

// The interpolated channel results of a type: output values (types 1, 2) or calibration
// indexes (types 3 to 8).
template <int kType>
ZV_STEP Sums Interpolate(const void *lut, uint8_t r, uint8_t g, uint8_t b) {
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
    // Intermediates never pass 4080, so a clip above it clips nothing and is held there; the
    // clipped values then index the calibration rows as they are.
    uint32_t clip[4];
    DmaxTables() = default;
    DmaxTables(const uint16_t *const (&c)[4], const uint16_t *const (&a)[3],
               const uint8_t *const (&g)[4], const TONERCLIPINFO &t)
        : calib{c[0], c[1], c[2], c[3]},
          addDmax{a[0], a[1], a[2]},
          gamma{g[0], g[1], g[2], g[3]},
          clip{Bound(t.wTonerClipY), Bound(t.wTonerClipM), Bound(t.wTonerClipC),
               Bound(t.wTonerClipK)} {}
};

ZV_STEP uint32_t FinishDmax(const Sums &in, uint32_t status, const DmaxTables &t) {
    const uint32_t i[4] = {std::min(in.y, t.clip[0]), std::min(in.m, t.clip[1]),
                           std::min(in.c, t.clip[2]), std::min(in.k, t.clip[3])};
    uint32_t v[4];
    for (int x = 0; x < 4; ++x) v[x] = t.calib[x][i[x]];
    // The status is the same for a whole line, so this branch is predicted.
    if (status != kNoAddDmax) {
        const uint32_t total = i[0] + i[1] + i[2] + i[3];
        const bool add = status != kAddDmaxDense ||
                         (total <= 6127 && std::max(std::max(i[0], i[1]), i[2]) > 3072);
        if (add) {
            // Totals past the ratio table (reachable only with a status other than 1 or 2) read
            // its last entry.
            const uint32_t ratio =
                total <= 4080 ? 256 : AddRatioTbl[Bound(total - 3536, AddRatioTbl.size() - 1)] >> 4;
            for (int x = 0; x < 3; ++x) {
                if (i[x] >= 3072) v[x] = (v[x] + ratio * t.addDmax[x][i[x] - 3072] / 256) & 0xFFFF;
            }
        }
    }
    // A calibrated value past the end of the dither-gamma row reads its last entry.
    return Pack(t.gamma[2][Bound(v[2])], t.gamma[1][Bound(v[1])], t.gamma[0][Bound(v[0])],
                t.gamma[3][Bound(v[3])]);
}

ZV_STEP Sums Quarter(const Sums &j, const uint16_t *const calib[4]) {
    return {calib[2][j.c] / 4u, calib[1][j.m] / 4u, calib[0][j.y] / 4u, calib[3][j.k] / 4u};
}

ZV_STEP uint32_t Calibrate(const Sums &v, const uint8_t *y, const uint8_t *m, const uint8_t *c,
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

// The conversion of one colour that missed the cache, with every table it reads taken from the
// record once, when a line or a colour starts. kCad 0 is the plain conversion; 1 and 2 print the
// pure colours with the fixed codes of that kind.
template <int kType, int kCad = 0>
class Converter {
public:
    template <class Rec>
    Converter(Rec &rec, int keepGray, int object) : keepGray_(keepGray == 1) {
        const LUTPARAM &lut = rec.lutparam[object];
        // Type 1 keeps its table for every colour and takes grey from the second one.
        nodes_ = (kType != 1 && keepGray_) ? lut.lpLut2 : lut.lpLut1;
        grey_ = static_cast<const uint8_t *>(lut.lpLut2);
        if constexpr (kType <= 2) {
            for (int x = 0; x < 4; ++x) cal_[x] = rec.dt_CalOutputTABLE[x];
        } else if constexpr (kType <= 5) {
            for (int x = 0; x < 4; ++x) cal_[x] = rec.dt_CalOutputTABLE2[object][x];
        } else if constexpr (kType == 8) {
            for (int x = 0; x < 4; ++x) calib_[x] = rec.lpdt_CalOutputTABLE3[object][x];
        } else {
            uint16_t *const *calib = rec.lpdt_CalOutputTABLE3[object];
            uint16_t *const *add = rec.lpwAddDmaxTable[object];
            const auto *gamma = static_cast<const uint8_t *>(rec.lpDitherGamma[object]);
            dmax_ = DmaxTables({calib[0], calib[1], calib[2], calib[3]}, {add[0], add[1], add[2]},
                               {gamma, gamma + CT_TABLE_ENTRIES, gamma + 2 * CT_TABLE_ENTRIES,
                                gamma + 3 * CT_TABLE_ENTRIES},
                               rec.TonerClipInfo);
            if (rec.lpwAddDmaxTable[0][0] != nullptr &&
                (keepGray_ || (object == 0 && (rec.ucp.mode & 0x40) != 0)))
                status_ = kAddDmaxDense;
        }
    }

    ZV_STEP uint32_t operator()(uint32_t rgb) const {
        const uint8_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
        if constexpr (kCad != 0) {
            if (IsCADRGB(r, g, b))
                return FixedCode(Codes(kCad), r, g, b, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
        if constexpr (kType == 1) {
            if (keepGray_ && r == g && g == b)
                return Calibrate({0, 0, 0, grey_[255 - r]}, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
        const Sums v = Interpolate<kType>(nodes_, r, g, b);
        if constexpr (kType == 8) {
            const Sums q = Quarter(v, calib_);
            return Pack(q.c & 0xFF, q.m & 0xFF, q.y & 0xFF, q.k & 0xFF);
        } else if constexpr (kType == 6 || kType == 7) {
            return FinishDmax(v, status_, dmax_);
        } else {
            return Calibrate(v, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
    }

private:
    bool keepGray_;
    const void *nodes_;
    const uint8_t *grey_;
    const uint8_t *cal_[4] = {};     // 8-bit calibration rows Y, M, C, K (types 1 to 5)
    const uint16_t *calib_[4] = {};  // 16-bit calibration rows Y, M, C, K (type 8)
    uint32_t status_ = kNoAddDmax;   // types 6 and 7
    DmaxTables dmax_{};
};

// The colour cache slot of a colour and keep-gray row. A slot is one 8-byte word, the colour in
// the low half and C, M, Y, K from the low byte of the high half, read and written whole.
static_assert(sizeof(colcache_t) == 8 && offsetof(colcache_t, c) == 4);
constexpr bool kWordCache = std::endian::native == std::endian::little;

ZV_STEP colcache_t &Slot(colcache_t *row, uint32_t rgb) {
    return row[2 * ((rgb >> 16) & 0xFF) + (rgb & 0xFF) + ((rgb >> 9) & 0x7F)];
}

ZV_STEP bool ReadSlot(const colcache_t &entry, uint32_t rgb, uint32_t &cmyk) {
    if constexpr (kWordCache) {
        uint64_t word;
        std::memcpy(&word, &entry, 8);
        cmyk = uint32_t(word >> 32);
        return uint32_t(word) == rgb;
    } else {
        cmyk = Pack(entry.c, entry.m, entry.y, entry.k);
        return entry.dwcolor == rgb;
    }
}

ZV_STEP void WriteSlot(colcache_t &entry, uint32_t rgb, uint32_t cmyk) {
    if constexpr (kWordCache) {
        const uint64_t word = rgb | uint64_t{cmyk} << 32;
        std::memcpy(&entry, &word, 8);
    } else {
        entry = {rgb, uint8_t(cmyk), uint8_t(cmyk >> 8), uint8_t(cmyk >> 16), uint8_t(cmyk >> 24)};
    }
}

template <int kType, int kCad = 0, class Rec>
uint32_t ConvertOne(Rec &rec, uint32_t rgb, int keepGray, int object) {
    // Type 8 tags by the colour alone, so the unused high byte never causes a miss.
    if constexpr (kType == 8) rgb &= 0xFFFFFF;
    colcache_t &entry = Slot(rec.lutparam[object].dt_ColorCache[keepGray], rgb);
    uint32_t cmyk;
    if (ReadSlot(entry, rgb, cmyk)) return cmyk;
    cmyk = Converter<kType, kCad>(rec, keepGray, object)(rgb);
    WriteSlot(entry, rgb, cmyk);
    return cmyk;
}

// A pixel of 3 or 4 bytes as one word, low byte first.
ZV_STEP uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// Output bytes K, Y, M, C.
ZV_STEP void PutKYMC(uint8_t *dst, uint32_t cmyk) {
    if constexpr (std::endian::native == std::endian::little) cmyk = __builtin_bswap32(cmyk);
    std::memcpy(dst, &cmyk, 4);
}

// Source pixels: R G B, B G R, or B G R and an unused byte.
enum class Layout { kRgb, kBgr, kBgrx };

template <Layout kLayout, class Convert>
void ConvertPixels(const Convert &convert, colcache_t *row, const uint8_t *src, uint8_t *dst,
                   int count) {
    constexpr int kStep = kLayout == Layout::kBgrx ? 4 : 3;
    // A pixel equal to the one before it would hit the entry that pixel just left in the cache;
    // reusing its result skips the lookup in runs of one colour. No colour has bits above 23, so
    // the first pixel never matches.
    uint32_t previous = 0xFFFFFFFF;
    uint32_t cmyk = 0;
    for (int i = 0; i < count; ++i, src += kStep, dst += 4) {
        // Each pixel is read as one word, except the last 3-byte pixel, whose word would end past
        // the line.
        uint32_t rgb;
        if (kStep == 4 || i + 1 < count) {
            const uint32_t word = Word(src);
            rgb = kLayout == Layout::kRgb ? word & 0xFFFFFF : __builtin_bswap32(word) >> 8;
        } else if (kLayout == Layout::kRgb) {
            rgb = src[0] | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
        } else {
            rgb = src[2] | uint32_t{src[1]} << 8 | uint32_t{src[0]} << 16;
        }
        if (rgb != previous) {
            colcache_t &entry = Slot(row, rgb);
            if (!ReadSlot(entry, rgb, cmyk)) {
                cmyk = convert(rgb);
                WriteSlot(entry, rgb, cmyk);
            }
            previous = rgb;
        }
        PutKYMC(dst, cmyk);
    }
}

template <int kType, int kCad = 0, class Rec>
void ConvertLine(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                 int object) {
    const Converter<kType, kCad> convert(rec, keepGray, object);
    colcache_t *row = rec.lutparam[object].dt_ColorCache[keepGray];
    if (order == 0) {
        ConvertPixels<Layout::kRgb>(convert, row, src, dst, count);
    } else if (order == 1) {
        ConvertPixels<Layout::kBgrx>(convert, row, src, dst, count);
    } else {
        ConvertPixels<Layout::kBgr>(convert, row, src, dst, count);
    }
}

template <int kType, int kCad>
uint32_t CadPrimitive(void *lut, uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *m,
                      uint8_t *c, uint8_t *k) {
    if (IsCADRGB(r, g, b)) return FixedCode(Codes(kCad), r, g, b, y, m, c, k);
    return Calibrate(Interpolate<kType>(lut, r, g, b), y, m, c, k);
}

}  // namespace

#undef ZV_STEP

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
    return FinishDmax(
        Interpolate<6>(lpLut, r8, g8, b8), dwAddDmaxStatus,
        DmaxTables({lpCalibY, lpCalibM, lpCalibC, lpCalibK}, {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                   {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC, lpDitherGammaK},
                   TonerClipInfo));
}

uint32_t ct_LUT7(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    return FinishDmax(
        Interpolate<7>(lpLut, r8, g8, b8), dwAddDmaxStatus,
        DmaxTables({lpCalibY, lpCalibM, lpCalibC, lpCalibK}, {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                   {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC, lpDitherGammaK},
                   TonerClipInfo));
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
