#include "platform/hostfilter/interp_flags.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zv::hostfilter {
namespace {

// The flag bit of each arriving plane: C, M, Y, K.
constexpr uint8_t kPlaneBits[4] = {1, 2, 4, 8};

// One bit per pixel of a plane byte, most significant first: set where the pixel is not zero.
template <int Bits>
constexpr std::array<uint8_t, 256> InkTable() {
    std::array<uint8_t, 256> table{};
    constexpr int pixels = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint8_t ink = 0;
        for (int p = 0; p < pixels; ++p) {
            if ((byte >> (8 - Bits * (p + 1)) & mask) != 0)
                ink |= static_cast<uint8_t>(1u << (pixels - 1 - p));
        }
        table[byte] = ink;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kInk2 = InkTable<2>();
constexpr std::array<uint8_t, 256> kInk4 = InkTable<4>();

void FoldPixels(const uint8_t *plane, int width, int bits, size_t inkBytes, uint8_t *ink);

// The ink of one plane line as a one-bit map, eight pixels a byte, the first pixel in bit 7.
void InkLine(const uint8_t *plane, int width, int bits, uint8_t *ink) {
    const size_t inkBytes = (static_cast<size_t>(width) + 7) / 8;
    if (bits == 1) {
        std::memcpy(ink, plane, inkBytes);
    } else {
        FoldPixels(plane, width, bits, inkBytes, ink);
    }
    // Padding bits after the last pixel are not ink.
    if (width % 8 != 0) ink[inkBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
}

// Folds pixels of 2 or 4 bits into one ink bit each.
void FoldPixels(const uint8_t *plane, int width, int bits, size_t inkBytes, uint8_t *ink) {
    // 2 bits: two plane bytes make one ink byte; 4 bits: four.
    const int perInk = bits;
    const std::array<uint8_t, 256> &table = bits == 2 ? kInk2 : kInk4;
    const int shift = 8 / bits;
    const size_t planeBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    for (size_t i = 0; i < inkBytes; ++i) {
        uint8_t value = 0;
        for (int k = 0; k < perInk; ++k) {
            const size_t at = i * perInk + k;
            value = static_cast<uint8_t>(value << shift);
            if (at < planeBytes) value |= table[plane[at]];
        }
        ink[i] = value;
    }
}

// For every ink byte, the four flag bytes of its eight pixels with the plane's bit in the nibble
// of each inked pixel.
constexpr std::array<std::array<uint8_t, 4>, 256> SpreadTable(uint8_t bit) {
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (int pair = 0; pair < 4; ++pair) {
            uint8_t out = 0;
            if (byte & (0x80u >> (2 * pair))) out |= static_cast<uint8_t>(bit << 4);
            if (byte & (0x40u >> (2 * pair))) out |= bit;
            table[byte][pair] = out;
        }
    }
    return table;
}

constexpr std::array<std::array<uint8_t, 4>, 256> kSpread[4] = {
    SpreadTable(kPlaneBits[0]), SpreadTable(kPlaneBits[1]), SpreadTable(kPlaneBits[2]),
    SpreadTable(kPlaneBits[3])};

}  // namespace

bool BuildInterpFlags(std::span<const uint8_t> raster, int width, int bitsPerPixel,
                      size_t planeBytes, int lines, std::span<uint8_t> out) {
    if (width < 1 || lines < 0 || (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4))
        return false;
    const size_t needPlane = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
    const size_t flagBytes = InterpLineBytes(width);
    const size_t rows = static_cast<size_t>(lines);
    if (planeBytes < needPlane || raster.size() / 4 / planeBytes < rows ||
        out.size() / flagBytes < rows)
        return false;
    const size_t inkBytes = (static_cast<size_t>(width) + 7) / 8;
    uint8_t inkBuffer[4][1024];
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *line = raster.data() + y * 4 * planeBytes;
        uint8_t *flags = out.data() + y * flagBytes;
        std::memset(flags, 0, flagBytes);
        // Chunks of up to 8192 pixels keep the ink maps on the stack.
        for (size_t from = 0; from < inkBytes; from += sizeof inkBuffer[0]) {
            const size_t count = std::min(sizeof inkBuffer[0], inkBytes - from);
            const int chunkWidth = static_cast<int>(std::min<size_t>(count * 8, width - from * 8));
            for (int p = 0; p < 4; ++p) {
                InkLine(line + p * planeBytes + from * bitsPerPixel, chunkWidth, bitsPerPixel,
                        inkBuffer[p]);
            }
            for (size_t i = 0; i < count; ++i) {
                uint8_t *at = flags + (from + i) * 4;
                const size_t room = std::min<size_t>(4, flagBytes - (from + i) * 4);
                for (int p = 0; p < 4; ++p) {
                    const uint8_t ink = inkBuffer[p][i];
                    if (ink == 0) continue;
                    for (size_t k = 0; k < room; ++k) at[k] |= kSpread[p][ink][k];
                }
            }
        }
    }
    return true;
}

}  // namespace zv::hostfilter
