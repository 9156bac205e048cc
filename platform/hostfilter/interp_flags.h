// The interpolation data the host filter hands registration correction with every band: one
// nibble per pixel, the first pixel in the high nibble, with bit 8 for black, 4 yellow, 2 magenta
// and 1 cyan. A colour's bit is set where its plane has ink, so the printer blends the steps
// between shifted blocks wherever that colour prints.
#ifndef ZV_PLATFORM_HOSTFILTER_INTERP_FLAGS_H
#define ZV_PLATFORM_HOSTFILTER_INTERP_FLAGS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::hostfilter {

// Bytes of one line of interpolation data for `width` pixels.
constexpr size_t InterpLineBytes(int width) {
    return (static_cast<size_t>(width) + 1) / 2;
}

// Fills `out` with the flags of `lines` lines of banded CMYK raster: each line holds the C, M, Y
// and K planes one after another, each `planeBytes` bytes of `bitsPerPixel` (1, 2 or 4) bits.
// False, with nothing written, when a span is too short for the geometry.
bool BuildInterpFlags(std::span<const uint8_t> raster, int width, int bitsPerPixel,
                      size_t planeBytes, int lines, std::span<uint8_t> out);

}  // namespace zv::hostfilter

#endif
