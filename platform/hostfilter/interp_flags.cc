#include "platform/hostfilter/interp_flags.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zv::hostfilter {
namespace {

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

// For every ink byte (eight pixels, the first in bit 7), its four flag bytes with bit 1 in the
// nibble of each inked pixel, as one word in memory order: a plane's flags are this word shifted
// by the plane's place, which never carries out of a nibble.
constexpr std::array<uint32_t, 256> FlagWordTable() {
    std::array<uint32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint8_t flags[4] = {};
        for (int pair = 0; pair < 4; ++pair) {
            if (byte & (0x80u >> (2 * pair))) flags[pair] |= 0x10;
            if (byte & (0x40u >> (2 * pair))) flags[pair] |= 0x01;
        }
        table[byte] = std::bit_cast<uint32_t>(flags);
    }
    return table;
}

constexpr std::array<uint32_t, 256> kFlagWord = FlagWordTable();

// The ink byte of pixels 8 i .. 8 i + 7 of a plane line of `Bits` bits per pixel.
template <int Bits>
inline uint8_t InkByte(const uint8_t *plane, size_t i) {
    if constexpr (Bits == 1) {
        return plane[i];
    } else if constexpr (Bits == 2) {
        return static_cast<uint8_t>(kInk2[plane[2 * i]] << 4 | kInk2[plane[2 * i + 1]]);
    } else {
        const uint8_t *p = plane + 4 * i;
        return static_cast<uint8_t>(kInk4[p[0]] << 6 | kInk4[p[1]] << 4 | kInk4[p[2]] << 2 |
                                    kInk4[p[3]]);
    }
}

// The four flag bytes of ink byte `i` of each plane, as one word; 0 where no plane has ink.
inline uint32_t FlagWord(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    return kFlagWord[c] | kFlagWord[m] << 1 | kFlagWord[y] << 2 | kFlagWord[k] << 3;
}

inline uint64_t LoadWord(const uint8_t *at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The flags of `count` plane bytes of 2-bit pixels from `at` (four pixels, two flag bytes each):
// a pixel has ink where either of its bits is set. The rule is written byte by byte without
// tables, a loop the compiler makes vector code of.
void FlagBytesOf2Bit(const uint8_t *__restrict c, const uint8_t *__restrict m,
                     const uint8_t *__restrict y, const uint8_t *__restrict k, size_t count,
                     uint8_t *__restrict flags) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t planes[4] = {c[i], m[i], y[i], k[i]};
        unsigned first = 0, second = 0;
        for (unsigned p = 0; p < 4; ++p) {
            // Bits 6, 4, 2, 0: ink of pixels 0 to 3.
            const unsigned ink = (planes[p] | planes[p] >> 1) & 0x55u;
            first |= ((ink >> 2 & 0x10u) | (ink >> 4 & 0x01u)) << p;
            second |= ((ink << 2 & 0x10u) | (ink & 0x01u)) << p;
        }
        flags[2 * i] = static_cast<uint8_t>(first);
        flags[2 * i + 1] = static_cast<uint8_t>(second);
    }
}

// The flags of one line, every byte of `flags` written. Blank stretches of all four planes are
// passed eight plane bytes at a time, so empty lines and margins cost a load, a test and the
// stores of their zero flags per word.
template <int Bits>
void FlagLine(const uint8_t *line, size_t planeBytes, int width, uint8_t *flags, size_t flagBytes) {
    const uint8_t *c = line;
    const uint8_t *m = line + planeBytes;
    const uint8_t *y = line + 2 * planeBytes;
    const uint8_t *k = line + 3 * planeBytes;
    const size_t whole = static_cast<size_t>(width) / 8;  // ink bytes of eight real pixels
    const size_t wordInk = 8 / Bits;                      // ink bytes per eight plane bytes
    size_t i = 0;
    while (i < whole) {
        if (i + wordInk <= whole) {
            const size_t at = i * Bits;
            if ((LoadWord(c + at) | LoadWord(m + at) | LoadWord(y + at) | LoadWord(k + at)) == 0) {
                std::memset(flags + 4 * i, 0, 4 * wordInk);
                i += wordInk;
                continue;
            }
        }
        if constexpr (Bits == 2) {
            // Long inked stretches (photo planes): up to 64 plane bytes by the vector rule; a
            // lone inked word (text) costs less through the tables.
            size_t end = i + wordInk;
            while (end + wordInk <= whole && end - i < 32) {
                const size_t at = end * Bits;
                if ((LoadWord(c + at) | LoadWord(m + at) | LoadWord(y + at) | LoadWord(k + at)) ==
                    0)
                    break;
                end += wordInk;
            }
            if (end - i > wordInk) {
                const size_t at = i * Bits;
                FlagBytesOf2Bit(c + at, m + at, y + at, k + at, (end - i) * Bits, flags + 4 * i);
                i = end;
                continue;
            }
        }
        for (const size_t end = std::min(whole, i + wordInk); i < end; ++i) {
            const uint32_t word = FlagWord(InkByte<Bits>(c, i), InkByte<Bits>(m, i),
                                           InkByte<Bits>(y, i), InkByte<Bits>(k, i));
            std::memcpy(flags + 4 * i, &word, sizeof word);
        }
    }
    const int rest = width % 8;
    if (rest == 0) return;
    // The last, partial ink byte: bytes past the line's last pixel are not read, padding bits
    // are not ink, and only the flag bytes the line has are written.
    const size_t planeUsed = (static_cast<size_t>(width) * Bits + 7) / 8;
    uint8_t ink[4];
    for (int p = 0; p < 4; ++p) {
        const uint8_t *plane = line + p * planeBytes;
        uint8_t value = 0;
        for (int b = 0; b < Bits; ++b) {
            const size_t at = whole * Bits + b;
            value = static_cast<uint8_t>(value << (8 / Bits));
            if (at < planeUsed) {
                const uint8_t byte = plane[at];
                value |= Bits == 1 ? byte : Bits == 2 ? kInk2[byte] : kInk4[byte];
            }
        }
        ink[p] = static_cast<uint8_t>(value & (0xFF00u >> rest));
    }
    const uint32_t word = FlagWord(ink[0], ink[1], ink[2], ink[3]);
    std::memcpy(flags + 4 * whole, &word, std::min<size_t>(4, flagBytes - 4 * whole));
}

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
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *line = raster.data() + y * 4 * planeBytes;
        uint8_t *flags = out.data() + y * flagBytes;
        switch (bitsPerPixel) {
            case 1: FlagLine<1>(line, planeBytes, width, flags, flagBytes); break;
            case 2: FlagLine<2>(line, planeBytes, width, flags, flagBytes); break;
            default: FlagLine<4>(line, planeBytes, width, flags, flagBytes); break;
        }
    }
    return true;
}

}  // namespace zv::hostfilter
