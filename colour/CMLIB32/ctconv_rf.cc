// Masking-equation conversion: densities from a logarithm table, each output a fixed linear mix of
// the densities plus a curve in their minimum, behind a last-colour cache per keep-gray flag.
#include <algorithm>
#include <array>
#include <cstdint>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"

namespace zv::ctconv {
namespace {

#include "colour/CMLIB32/data/rf_tables.inc"

// Linear weights in eighths, rows M, C, Y, K, columns the G, R and B densities.
constexpr int kEighths[4][3] = {
    {330, -150, 12},
    {-99, 360, -24},
    {-124, -19, 354},
    {-43, -15, -23},
};

constexpr int FloorDiv8(int v) {
    return v >= 0 ? v / 8 : -((-v + 7) / 8);
}

// MskA[X][j][d]: 32 times each term's contribution, so the sum of four shifted right by 5 is the
// output; the curve term carries the half unit of that shift.
constexpr auto BuildMskA() {
    std::array<std::array<std::array<int16_t, 256>, 4>, 4> t{};
    for (int x = 0; x < 4; ++x) {
        for (int d = 0; d < 256; ++d) {
            for (int j = 0; j < 3; ++j)
                t[x][j][d] = static_cast<int16_t>(FloorDiv8(kEighths[x][j] * d));
            t[x][3][d] = static_cast<int16_t>(32 * kMinDensityCurve[x][d] + 16);
        }
    }
    return t;
}

constexpr auto kMskA = BuildMskA();

uint32_t Clip8(int32_t v) {
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
}

// The line packing K | Y << 8 | M << 16 | C << 24 of one colour.
uint32_t Masking(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t dr = kLogTable[r], dg = kLogTable[g], db = kLogTable[b];
    const uint32_t dmin = std::min({dr, dg, db});
    uint32_t v[4];
    for (int x = 0; x < 4; ++x) {
        const int32_t s = kMskA[x][0][dg] + kMskA[x][1][dr] + kMskA[x][2][db] + kMskA[x][3][dmin];
        v[x] = Clip8(s >> 5);
    }
    return v[3] | v[2] << 8 | v[0] << 16 | v[1] << 24;
}

uint32_t Convert(uint32_t rgb, bool keepGray) {
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    if (keepGray && r == g && g == b) return kMode2Table[255 - r];
    return Masking(r, g, b);
}

uint32_t Reverse(uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// A record that no module filled starts with a zero entry, which would answer black with zeros;
// a real result for black is never zero, so that entry counts as empty.
bool Holds(const RFPARAM &cache, int flag) {
    return cache.dwCashRGB[flag] != 0 || cache.dwCashCMYK[flag] != 0;
}

template <class Rec>
uint32_t OneColour(Rec *rec, uint32_t rgb, int keepGray, int object) {
    RFPARAM &cache = rec->rfparam[object];
    const int flag = keepGray ? 1 : 0;
    rgb &= 0xFFFFFF;
    if (!Holds(cache, flag) || cache.dwCashRGB[flag] != rgb) {
        cache.dwCashCMYK[flag] = Convert(rgb, flag != 0);
        cache.dwCashRGB[flag] = rgb;
    }
    return Reverse(cache.dwCashCMYK[flag]);
}

template <class Rec>
void OneLine(Rec *rec, const uint8_t *source, uint8_t *destination, int pixels, int order,
             int keepGray, int object) {
    if (pixels <= 0) return;
    RFPARAM &cache = rec->rfparam[object];
    const int flag = keepGray ? 1 : 0;
    bool valid = Holds(cache, flag);
    uint32_t last = cache.dwCashRGB[flag];
    uint32_t out = cache.dwCashCMYK[flag];
    ForEachPixel(source, pixels, order, [&](Rgb p, int i) {
        const uint32_t rgb = PackRgb(p);
        if (!valid || rgb != last) {
            out = Convert(rgb, flag != 0);
            last = rgb;
            valid = true;
        }
        uint8_t *d = destination + 4 * i;
        d[0] = static_cast<uint8_t>(out);
        d[1] = static_cast<uint8_t>(out >> 8);
        d[2] = static_cast<uint8_t>(out >> 16);
        d[3] = static_cast<uint8_t>(out >> 24);
    });
    cache.dwCashRGB[flag] = last;
    cache.dwCashCMYK[flag] = out;
}

}  // namespace
}  // namespace zv::ctconv

#define ZV_RF_DEFINE(SUFFIX, REC)                                                               \
    uint32_t ct1C_RF##SUFFIX(REC *record, uint32_t rgb, int iKeepGray, int object) {            \
        return zv::ctconv::OneColour(record, rgb, iKeepGray, object);                           \
    }                                                                                           \
    void ct1R_RF##SUFFIX(REC *record, uint8_t *source, uint8_t *destination, int iMiddlepixels, \
                         int iOrder, int iKeepGray, int object) {                               \
        zv::ctconv::OneLine(record, source, destination, iMiddlepixels, iOrder, iKeepGray,      \
                            object);                                                            \
    }

ZV_RF_DEFINE(, CTPARAMEX)
ZV_RF_DEFINE(_2, CTPARAMEX2)

uint32_t ct_RF(RGB8COLOR *color) {
    if (!color) return 0;
    return zv::ctconv::Masking(color->r, color->g, color->b);
}
