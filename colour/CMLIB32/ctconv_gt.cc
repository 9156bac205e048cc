// RGB to one black byte under the three grey weightings.
#include <cstdint>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"

namespace zv::ctconv {
namespace {

// Turns RGB into one black byte by forming a weighted grey in integer arithmetic and taking it
// from 255. Each weighting is a struct with a static Black function that the two templates take as
// a type, so the one-colour and line forms share the same arithmetic. The macro at the end gives
// each weighting its C names; the record and the last argument only fill the signature and are not
// read.
struct NtscTems {
    // The weights add up to 100, so white comes out as 0. Division drops the fraction: pure red is
    // 7650 / 100 = 76, black 179.
    static uint8_t Black(Rgb p) { return 255 - (30 * p.r + 59 * p.g + 11 * p.b) / 100; }
};
struct Srgb {
    static uint8_t Black(Rgb p) { return 255 - (21 * p.r + 72 * p.g + 7 * p.b) / 100; }
};
struct NtscPcl {
    // Sixteenths let a shift replace the division: pure red is 1275 >> 4 = 79, black 176.
    static uint8_t Black(Rgb p) { return 255 - ((5 * p.r + 9 * p.g + 2 * p.b) >> 4); }
};

template <class W>
uint8_t OneValue(uint32_t rgb) {
    return W::Black({static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                     static_cast<uint8_t>(rgb >> 16)});
}

template <class W>
void OneLine(const uint8_t *source, uint8_t *destination, int pixels, int order) {
    ForEachPixel(source, pixels, order, [&](Rgb p, int i) { destination[i] = W::Black(p); });
}

}  // namespace
}  // namespace zv::ctconv

#define ZV_GT_DEFINE(NAME, W)                                                                    \
    uint8_t gt1C_##NAME(uint32_t rgb) {                                                          \
        return zv::ctconv::OneValue<zv::ctconv::W>(rgb);                                         \
    }                                                                                            \
    void gt1R_##NAME(CTPARAMEX *, uint8_t *source, uint8_t *destination, int iMiddlepixels,      \
                     int iOrder, int) {                                                          \
        zv::ctconv::OneLine<zv::ctconv::W>(source, destination, iMiddlepixels, iOrder);          \
    }                                                                                            \
    void gt1R_##NAME##_2(CTPARAMEX2 *, uint8_t *source, uint8_t *destination, int iMiddlepixels, \
                         int iOrder, int) {                                                      \
        zv::ctconv::OneLine<zv::ctconv::W>(source, destination, iMiddlepixels, iOrder);          \
    }

ZV_GT_DEFINE(NTSC_TEMS, NtscTems)
ZV_GT_DEFINE(sRGB, Srgb)
ZV_GT_DEFINE(NTSC_PCL, NtscPcl)
