// The host filter's interpolation data against a pixel-by-pixel reference.
#include "platform/hostfilter/interp_flags.h"

#include <gtest/gtest.h>

#include <cstdint>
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
            // Long empty stretches, some full ones, and single pixels between them.
            const int zone = static_cast<int>(i / 37 % 4);
            raster[i] = zone == 0 ? 0 : zone == 1 ? 0xFF : static_cast<uint8_t>(seed >> 16) & 0x41;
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
