// Helpers shared by the colour-table converters.
#ifndef ZV_COLOUR_CMLIB32_CTCONV_COMMON_H
#define ZV_COLOUR_CMLIB32_CTCONV_COMMON_H

#include <cstdint>

namespace zv::ctconv {

// Last index of the 12-bit calibration and curve tables.
inline constexpr uint32_t kTop12 = 4080;

// Table entries come from data files, so one above the table's end is held at its last entry.
inline uint32_t Clamp12(uint32_t v) {
    return v > kTop12 ? kTop12 : v;
}

// Scales a value of `from` bits to `to` bits; a bit count from a colour module that no shift could
// honour is held to a range that keeps the shift defined.
inline uint32_t ScaleBits(uint32_t v, int from, int32_t to) {
    if (to < 0) to = 0;
    if (to > 24) to = 24;
    return to <= from ? v >> (from - to) : v << (to - from);
}

// One source pixel under the line order: 0 is R, G, B; 1 is B, G, R and a spare byte; any other
// order is B, G, R.
struct Rgb {
    uint8_t r, g, b;
};

inline int PixelBytes(int order) {
    return order == 1 ? 4 : 3;
}

template <bool kRgbOrder>
inline Rgb ReadPixel(const uint8_t *p) {
    if constexpr (kRgbOrder) {
        return {p[0], p[1], p[2]};
    } else {
        return {p[2], p[1], p[0]};
    }
}

inline uint32_t PackRgb(Rgb p) {
    return p.r | uint32_t{p.g} << 8 | uint32_t{p.b} << 16;
}

// Runs `body(pixel, index)` over a line in the given order, choosing the pixel reader once.
template <class Body>
inline void ForEachPixel(const uint8_t *source, int pixels, int order, Body &&body) {
    if (pixels <= 0) return;
    if (order == 0) {
        for (int i = 0; i < pixels; ++i) body(ReadPixel<true>(source + 3 * i), i);
    } else if (order == 1) {
        for (int i = 0; i < pixels; ++i) body(ReadPixel<false>(source + 4 * i), i);
    } else {
        for (int i = 0; i < pixels; ++i) body(ReadPixel<false>(source + 3 * i), i);
    }
}

}  // namespace zv::ctconv

#endif  // ZV_COLOUR_CMLIB32_CTCONV_COMMON_H
