// The host filter's interpolation data against a pixel-by-pixel reference.
#include "platform/hostfilter/interp_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Pixel x of a plane line of `bits` bits per pixel.
unsigned Pixel(const uint8_t *line, int x, int bits) {
    const int bit = x * bits;
    return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

TEST(HostFilterInterpFlags, EachPlaneSetsItsBitWhereItHasInk) {
    struct Case {
        int width, bits, lines;
    } cases[] = {{1, 1, 1}, {5, 1, 3}, {17, 2, 4}, {33, 4, 2}, {8200, 2, 2}, {9001, 4, 1}};
    const uint8_t planeBit[4] = {1, 2, 4, 8};  // C, M, Y, K as they arrive
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " px at " << c.bits << " bits");
        const size_t planeBytes = (static_cast<size_t>(c.width) * c.bits + 7) / 8 + 3;
        Bytes raster(4 * planeBytes * c.lines);
        uint32_t seed = 11;
        for (size_t i = 0; i < raster.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            // Long empty stretches, some full ones, and single pixels between them: pixels of
            // the lowest bits only, and (in 2- and 4-bit planes) of the highest bits only.
            const int zone = static_cast<int>(i / 37 % 5);
            const auto random = static_cast<uint8_t>(seed >> 16);
            raster[i] = zone == 0   ? 0
                        : zone == 1 ? 0xFF
                        : zone == 2 ? random & 0x41
                        : zone == 3 ? random & 0x82
                                    : 0;
        }
        // Padding after the last pixel is never ink.
        for (int y = 0; y < c.lines; ++y) {
            for (int p = 0; p < 4; ++p) {
                uint8_t *line = raster.data() + (static_cast<size_t>(y) * 4 + p) * planeBytes;
                const int used = c.width * c.bits;
                if (used % 8 != 0) line[used / 8] |= static_cast<uint8_t>(0xFF >> (used % 8));
                for (size_t b = (used + 7) / 8; b < planeBytes; ++b) line[b] = 0xFF;
            }
        }
        const size_t flagBytes = zv::hostfilter::InterpLineBytes(c.width);
        Bytes flags(flagBytes * c.lines, 0xEE);
        ASSERT_TRUE(
            zv::hostfilter::BuildInterpFlags(raster, c.width, c.bits, planeBytes, c.lines, flags));
        for (int y = 0; y < c.lines; ++y) {
            for (size_t x = 0; x < flagBytes * 2; ++x) {
                unsigned want = 0;
                for (int p = 0; p < 4 && x < static_cast<size_t>(c.width); ++p) {
                    const uint8_t *line =
                        raster.data() + (static_cast<size_t>(y) * 4 + p) * planeBytes;
                    if (Pixel(line, static_cast<int>(x), c.bits) != 0) want |= planeBit[p];
                }
                const uint8_t byte = flags[y * flagBytes + x / 2];
                const unsigned got = x % 2 == 0 ? byte >> 4 : byte & 15u;
                ASSERT_EQ(got, want) << "line " << y << " pixel " << x;
            }
        }
    }
}

// The flags of every pixel of `lines` lines against the rule: a plane's bit where its pixel is
// not zero; nibbles past the last pixel stay clear.
void ExpectFlagsFollowTheRule(const Bytes &raster, int width, int bits, size_t planeBytes,
                              int lines) {
    const uint8_t planeBit[4] = {1, 2, 4, 8};
    const size_t flagBytes = zv::hostfilter::InterpLineBytes(width);
    Bytes flags(flagBytes * lines, 0xEE);
    ASSERT_TRUE(zv::hostfilter::BuildInterpFlags(raster, width, bits, planeBytes, lines, flags));
    for (int y = 0; y < lines; ++y) {
        for (size_t x = 0; x < flagBytes * 2; ++x) {
            unsigned want = 0;
            for (int p = 0; p < 4 && x < static_cast<size_t>(width); ++p) {
                const uint8_t *line = raster.data() + (static_cast<size_t>(y) * 4 + p) * planeBytes;
                if (Pixel(line, static_cast<int>(x), bits) != 0) want |= planeBit[p];
            }
            const uint8_t byte = flags[y * flagBytes + x / 2];
            const unsigned got = x % 2 == 0 ? byte >> 4 : byte & 15u;
            ASSERT_EQ(got, want) << "line " << y << " pixel " << x;
        }
    }
}

// Blank lines, full lines and single inked pixels at the edges of the words a blank stretch is
// passed by, for widths on and off byte and word bounds, with padding after the last pixel
// that is all ink (never to be read as pixels).
TEST(HostFilterInterpFlags, BlankFullAndLonePixelLinesFollowTheRule) {
    enum Fill { kBlank, kFull, kLone };
    struct Case {
        int width, bits;
        Fill fill;
    } cases[] = {{64, 1, kBlank},  {65, 1, kFull},  {127, 1, kLone},  {4961, 1, kLone},
                 {4961, 1, kFull}, {32, 2, kBlank}, {33, 2, kLone},   {1001, 2, kFull},
                 {16, 4, kLone},   {17, 4, kFull},  {2003, 4, kLone}, {4960, 4, kBlank},
                 {7, 1, kLone},    {3, 2, kFull},   {1, 4, kLone}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " px at " << c.bits << " bits, fill " << c.fill);
        const size_t used = (static_cast<size_t>(c.width) * c.bits + 7) / 8;
        const size_t planeBytes = used + 9;
        // Each line's four planes; the lone pixel moves from plane to plane and across the line.
        const int positions[] = {0, 7, 8, 63, 64, 65, c.width - 1, c.width / 2};
        const int lines = c.fill == kLone ? static_cast<int>(std::size(positions)) : 3;
        Bytes raster(4 * planeBytes * lines, 0);
        for (int y = 0; y < lines; ++y) {
            for (int p = 0; p < 4; ++p) {
                uint8_t *line = raster.data() + (static_cast<size_t>(y) * 4 + p) * planeBytes;
                if (c.fill == kFull) std::fill(line, line + used, 0xFF);
                if (c.fill == kLone && p == y % 4 && positions[y] >= 0 && positions[y] < c.width) {
                    const int bit = positions[y] * c.bits;
                    line[bit / 8] |= static_cast<uint8_t>(1u << (8 - c.bits - bit % 8));
                }
                const int usedBits = c.width * c.bits;
                if (usedBits % 8 != 0)
                    line[usedBits / 8] |= static_cast<uint8_t>(0xFF >> (usedBits % 8));
                std::fill(line + used, line + planeBytes, 0xFF);
            }
        }
        ExpectFlagsFollowTheRule(raster, c.width, c.bits, planeBytes, lines);
    }
}

TEST(HostFilterInterpFlags, ShortBuffersAndUnknownDepthsAreRefused) {
    Bytes raster(4 * 2 * 3), flags(5 * 3);
    EXPECT_TRUE(zv::hostfilter::BuildInterpFlags(raster, 10, 1, 2, 3, flags));
    EXPECT_FALSE(zv::hostfilter::BuildInterpFlags(raster, 10, 1, 2, 4, flags));  // raster short
    EXPECT_FALSE(zv::hostfilter::BuildInterpFlags(raster, 10, 2, 2, 3, flags));  // plane short
    EXPECT_FALSE(zv::hostfilter::BuildInterpFlags(raster, 10, 8, 2, 3, flags));
    Bytes fewFlags(5 * 2);
    EXPECT_FALSE(zv::hostfilter::BuildInterpFlags(raster, 10, 1, 2, 3, fewFlags));
}

}  // namespace
