#include "pagedata/kernels/page_transform.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zv::pagedata {
namespace {

// Byte mirror that reverses the order of the pixels of `depth` bits within a byte.
constexpr std::array<std::uint8_t, 256> makeMirror(int depth) {
    std::array<std::uint8_t, 256> t{};
    const int pixels = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (unsigned v = 0; v < 256; ++v) {
        unsigned out = 0;
        for (int p = 0; p < pixels; ++p) {
            const unsigned px = (v >> (p * depth)) & mask;
            out |= px << ((pixels - 1 - p) * depth);
        }
        t[v] = static_cast<std::uint8_t>(out);
    }
    return t;
}

constexpr auto kMirror1 = makeMirror(1);
constexpr auto kMirror2 = makeMirror(2);
constexpr auto kMirror4 = makeMirror(4);

// The mirror for the page's depth; bit reversal for 1 bit and any depth without a table.
const std::array<std::uint8_t, 256> &mirrorFor(int depth) {
    if (depth == 2) return kMirror2;
    if (depth == 4) return kMirror4;
    return kMirror1;
}

// Largest gutter in dots: far beyond any sheet, small enough that the bit arithmetic below
// cannot overflow.
constexpr double kMaxShiftDots = 1 << 20;

// The gutter in dots for a resolution and a shift in millimetres, capped to +-kMaxShiftDots.
int shiftDots(int resolution, int millimetres) {
    const double dots = static_cast<double>(resolution) * millimetres / 25.4;
    return static_cast<int>(std::clamp(dots, -kMaxShiftDots, kMaxShiftDots));
}

// A shift in bits as whole bytes, rounded to the nearest byte; negative amounts count as 0.
std::size_t bitsToBytes(int bits) {
    return bits <= 0 ? 0 : static_cast<std::size_t>((bits + 4) / 8);
}

}  // namespace

PageShift computeGutter(const GutterInput &in) {
    PageShift s;
    if (!in.deviceFlag) return s;
    const int shift = shiftDots(in.resolution, in.bindEdgeShiftMm);
    const bool backOfDuplex = in.duplex && in.pageCounter % 2 == 0;
    // The alignment padding at the right of each line, which turns up at the left when rotated.
    const int padding = (in.rasterWidth - in.pageWidth) * in.depth;
    const int shiftBits = shift * in.depth;
    const bool mode129 = in.processingMode == 129;
    switch (in.bindEdge) {
        case 0:
            s.dstLeftOffsetBits = shiftBits;
            if (backOfDuplex) {
                s.rotate = true;
                if (shiftBits < padding) {
                    s.srcLeftSkipBits = padding - shiftBits;
                    s.dstLeftOffsetBits = 0;
                } else {
                    s.dstLeftOffsetBits = shiftBits - padding;
                }
            }
            break;
        case 1:
            s.srcLeftSkipBits = shiftBits;
            if (backOfDuplex) {
                s.srcLeftSkipBits += padding;
                s.rotate = true;
            }
            break;
        case 2:
            if (backOfDuplex) {
                s.srcTopSkipLines = shift;
            } else {
                s.dstTopOffsetLines = mode129 ? (shift / 3) * 2 : shift;
            }
            break;
        case 3:
            if (backOfDuplex) {
                s.dstTopOffsetLines = shift;
            } else {
                s.srcTopSkipLines = mode129 ? (shift / 3) * 2 : shift;
            }
            break;
        default: break;
    }
    return s;
}

bool movePage(std::span<const std::uint8_t> src, std::size_t srcLineBytes, std::size_t lines,
              std::span<std::uint8_t> dst, std::size_t dstLineBytes, const PageShift &shift,
              int depth) {
    if (srcLineBytes == 0 || dstLineBytes < srcLineBytes) return false;
    if (src.size() / srcLineBytes < lines || dst.size() / dstLineBytes < lines) return false;
    std::fill_n(dst.begin(), lines * dstLineBytes, std::uint8_t{0});

    const std::size_t L = srcLineBytes;
    const std::size_t S = bitsToBytes(shift.srcLeftSkipBits);
    const std::size_t D = bitsToBytes(shift.dstLeftOffsetBits);
    // A gutter as wide as the line leaves the page blank rather than copying a negative length.
    if (S >= L || D >= L - S) return true;
    const std::size_t count = L - S - D;

    if (!shift.rotate) {
        const std::size_t top = static_cast<std::size_t>(std::max(shift.srcTopSkipLines, 0));
        const std::size_t off = static_cast<std::size_t>(std::max(shift.dstTopOffsetLines, 0));
        if (top >= lines || off >= lines - top) return true;
        const std::size_t n = lines - top - off;
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(dst.data() + (off + i) * dstLineBytes + D, src.data() + (top + i) * L + S,
                        count);
        }
        return true;
    }

    // Source line r, bytes D .. L-S-1, lands mirrored in line lines-1-r, bytes L-1-S down to D.
    const auto &mirror = mirrorFor(depth);
    for (std::size_t r = 0; r < lines; ++r) {
        const std::uint8_t *s = src.data() + r * L + D;
        std::uint8_t *d = dst.data() + (lines - 1 - r) * dstLineBytes + (L - 1 - S);
        for (std::size_t c = 0; c < count; ++c) *(d - c) = mirror[s[c]];
    }
    return true;
}

}  // namespace zv::pagedata
